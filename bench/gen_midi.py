#!/usr/bin/env python3
"""Writes the benchmark's MIDI performances into bench/ (deterministic).

  pedalled.mid   60 s: a melody over broken chords, the sustain pedal changed
                 with every chord, as a pianist plays a slow ballad.
  arpeggios.mid  60 s: faster arpeggios over both hands with longer pedals,
                 a denser texture.

Standard MIDI files, format 0, one channel, no program change (the General
MIDI default, program 0). Run: python3 bench/gen_midi.py [OUT_DIR]
"""
import os
import random
import struct
import sys

TICKS = 480  # per quarter note


def var_len(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def write_midi(path, tempo_bpm, events):
    """events: (tick, order, bytes); order puts offs before ons at equal ticks."""
    track = bytearray()
    track += var_len(0) + b"\xff\x51\x03" + struct.pack(">I", round(60_000_000 / tempo_bpm))[1:]
    last = 0
    for tick, _, data in sorted(events, key=lambda e: (e[0], e[1])):
        track += var_len(tick - last) + data
        last = tick
    track += var_len(0) + b"\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


def note(events, start, length, pitch, velocity):
    events.append((start, 1, bytes([0x90, pitch, velocity])))
    events.append((start + length, 0, bytes([0x80, pitch, 0])))


def pedal(events, down_tick, up_tick):
    events.append((down_tick, 2, bytes([0xB0, 64, 127])))
    events.append((up_tick, 0, bytes([0xB0, 64, 0])))


# I - vi - IV - V and friends in C major, as (root, third, fifth, seventh).
PROGRESSION = [
    (48, 52, 55, 59), (45, 48, 52, 55), (41, 45, 48, 52), (43, 47, 50, 53),
    (48, 52, 55, 58), (41, 45, 48, 51), (38, 41, 45, 48), (43, 47, 50, 55),
]
SCALE = [0, 2, 4, 5, 7, 9, 11]


def melody_pitch(rng, previous):
    step = rng.choice([-2, -1, -1, 1, 1, 2, 0, 3, -3])
    degree = max(0, min(13, previous + step))
    return degree, 72 + 12 * (degree // 7) + SCALE[degree % 7] - 12


def pedalled(rng):
    """Ballad at 72 bpm: one chord per bar, eighth-note broken chord, melody."""
    bpm, events = 72, []
    bar = 4 * TICKS
    bars = int(60 * bpm / 60 / 4)  # 60 s
    degree = 7
    for b in range(bars):
        chord = PROGRESSION[b % len(PROGRESSION)]
        start = b * bar
        pedal(events, start + 30, start + bar - 10)
        note(events, start, bar - 40, chord[0] - 12, 70 + rng.randint(-6, 6))
        pattern = [0, 2, 1, 3, 2, 1, 3, 2]
        for i, p in enumerate(pattern):
            note(events, start + i * TICKS // 2, TICKS // 2 - 20, chord[p], 52 + rng.randint(-8, 8))
        t = start
        while t < start + bar:
            length = rng.choice([TICKS // 2, TICKS, TICKS, TICKS * 3 // 2])
            length = min(length, start + bar - t)
            degree, pitch = melody_pitch(rng, degree)
            note(events, t, length - 30, pitch, 72 + rng.randint(-12, 14))
            t += length
    return bpm, events


def arpeggios(rng):
    """Faster texture at 96 bpm: sixteenth-note arpeggios over two octaves,
    a bass octave, a melody in octaves, the pedal held for two bars."""
    bpm, events = 96, []
    bar = 4 * TICKS
    bars = int(60 * bpm / 60 / 4)
    degree = 9
    for b in range(bars):
        chord = PROGRESSION[(b // 2) % len(PROGRESSION)]
        start = b * bar
        if b % 2 == 0:
            pedal(events, start + 20, start + 2 * bar - 10)
        note(events, start, bar, chord[0] - 12, 80 + rng.randint(-5, 5))
        note(events, start, bar, chord[0] - 24, 70 + rng.randint(-5, 5))
        tones = [chord[i] + 12 * o for o in (0, 1) for i in range(4)]
        shape = tones + tones[-2:0:-1]
        for i in range(16):
            p = shape[i % len(shape)]
            note(events, start + i * TICKS // 4, TICKS // 4, p, 48 + rng.randint(-10, 14))
        for beat in range(4):
            if rng.random() < 0.8:
                degree, pitch = melody_pitch(rng, degree)
                v = 80 + rng.randint(-10, 15)
                note(events, start + beat * TICKS, TICKS - 40, pitch + 12, v)
                note(events, start + beat * TICKS, TICKS - 40, pitch, v - 15)
    return bpm, events


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, make, seed in (("pedalled.mid", pedalled, 1), ("arpeggios.mid", arpeggios, 2)):
        bpm, events = make(random.Random(seed))
        write_midi(os.path.join(out, name), bpm, events)


if __name__ == "__main__":
    main()
