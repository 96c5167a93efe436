#!/usr/bin/env python3
"""Writes the engine's generated tuning tables.

    python3 tools/gen_tables.py [output-dir]     (default: engine/ next to this tool)

Outputs, all regenerated from the rules below and never edited by hand:
  KorvoTables.cpp   Korvo's per-key, glock and resonator tables (final values)
  LineTables.cpp    the attack lines kLineR, kLineT60, kLineDb
  CabinetTable.cpp  kCab48, the cabinet impulse response at 48 kHz

Conventions: k is the key index 0..72 (MIDI note k + 28). Tables are mostly
given as a few anchor keys with interpolation between them; a small,
seeded ripple gives neighbouring keys the slight unevenness of a voiced
instrument without moving any anchor. Every value is rounded to float
before it is printed, and the script checks the properties the engine and
its tests rely on before writing anything.
"""

import math
import os
import struct
import sys
import zlib

NUM_KEYS = 73
GLOCK_PARTIALS = 6
BANK_SIZE = 32
NUM_LINES = 24
LINE_VEL_POINTS = 8
CAB_LENGTH = 1024
KEYS = range(NUM_KEYS)

# kLineVel of ConstTables.cpp: the strike velocities of kLineDb.
LINE_VEL = [0.315, 0.4409, 0.5039, 0.5669, 0.6299, 0.6929, 0.8189, 1.0]

# Korvo scalars that the reference key depends on (see Voicing.cpp).
KORVO_SWING_AMP = (12.0, 3.1, 0.06)
KORVO_LEVEL_CURVE_DB = (-23.0, -13.0, 16.0)


# ---------------------------------------------------------------- helpers

def f32(v):
    """The value as the engine stores it (32-bit float)."""
    return struct.unpack("<f", struct.pack("<f", v))[0]


def fmt(v):
    """Shortest decimal that reads back as the same float, with an f suffix."""
    x = f32(v)
    if x == 0.0:
        return "0.0f"
    for digits in range(1, 10):
        s = "%.*g" % (digits, x)
        if f32(float(s)) == x:
            break
    return repr(float(s)) + "f"  # positional where Python prints it so


def round_sig(v, digits=3):
    """Rounded to a number of significant digits (how the line data is kept)."""
    if v == 0:
        return 0.0
    return round(v, digits - 1 - int(math.floor(math.log10(abs(v)))))


def interp(anchors, k, geometric=False):
    """Piecewise interpolation over {key: value} anchors, flat beyond the ends."""
    keys = sorted(anchors)
    if k <= keys[0]:
        return anchors[keys[0]]
    if k >= keys[-1]:
        return anchors[keys[-1]]
    if k in anchors:
        return anchors[k]
    hi = next(i for i in keys if i > k)
    lo = max(i for i in keys if i < k)
    t = (k - lo) / (hi - lo)
    a, b = anchors[lo], anchors[hi]
    return a * (b / a) ** t if geometric else a + (b - a) * t


class Rng:
    """Deterministic pseudo-random source: 32-bit LCG seeded by a name."""

    def __init__(self, name):
        self.state = zlib.crc32(name.encode()) or 1

    def unit(self):
        """Next value in [-1, 1)."""
        self.state = (self.state * 1664525 + 1013904223) % 2**32
        return self.state / 2**31 - 1.0


def rippled(name, anchors, amount, keys=KEYS, geometric=False):
    """Anchor interpolation plus a seeded ripple of +-amount on keys between anchors."""
    rng = Rng(name)
    out = {}
    for k in keys:
        r = rng.unit()
        v = interp(anchors, k, geometric)
        out[k] = v if k in anchors else v + amount * r
    return out


def per_key(values, default=0.0):
    """A 73-entry list from {key: value}, default elsewhere."""
    return [values.get(k, default) for k in KEYS]


def note_hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


# ---------------------------------------------------------------- reference key
# Key 32 (note 60) is Korvo's reference key: its attack trim, level trim and
# tink level are solved so that a calibration with every parameter at 0 and
# no key tuning gives these values.

REF_KEY = 32
REF_ATTACK = 2.38054      # attack amplitude At (= refAmp)
REF_KEY_LEVEL = 0.060732  # key level Lk
REF_TINK = 0.000215484    # tink level


def ref_position():
    x = REF_KEY / 72.0
    return x, (2.0 * x if x < 0.5 else 2.0 * x - 1.0)


def ref_swing_amp():
    """anchor3 of Korvo's swingAmp at the reference key, from the float scalars."""
    a = [f32(v) for v in KORVO_SWING_AMP]
    x, u = ref_position()
    return a[0] * (a[1] / a[0]) ** u if x < 0.5 else a[1] * (a[2] / a[1]) ** u


def ref_level_curve():
    """lin3 of Korvo's levelCurveDb at the reference key."""
    a = [f32(v) for v in KORVO_LEVEL_CURVE_DB]
    x, u = ref_position()
    return a[0] + (a[1] - a[0]) * u if x < 0.5 else a[1] + (a[2] - a[1]) * u


def ref_trim_amp():
    return 20.0 * math.log10(REF_ATTACK / ref_swing_amp())


def ref_trim_db():
    # Lk = 0.5 * min(At, 1) * Lv, and At is above 1 here.
    voice_level = REF_KEY_LEVEL / (0.5 * min(REF_ATTACK, 1.0))
    return 20.0 * math.log10(voice_level) - ref_level_curve()


def ref_tink_db():
    return 20.0 * math.log10(REF_TINK / REF_KEY_LEVEL)


# ---------------------------------------------------------------- Korvo key tables

def trim_amp():
    """Attack trim (dB): a gentle dip through the middle of the keyboard."""
    a = {0: -1.0, 10: 0.8, 20: -0.6, REF_KEY: ref_trim_amp(), 36: -2.8, 46: -4.6, 58: -3.2, 66: -2.4, 72: -1.7}
    v = rippled("trimAmp", a, 0.5)
    return per_key({k: (x if k in a else round(x, 2)) for k, x in v.items()})


def trim_db():
    """Level trim (dB): the bass a little forward, the treble held back."""
    a = {0: -0.3, 12: 1.5, 24: -2.0, REF_KEY: ref_trim_db(), 36: -4.0, 48: -6.0, 60: -6.8, 66: -6.4, 72: -5.6}
    v = rippled("trimDb", a, 0.4)
    return per_key({k: (x if k in a else round(x, 2)) for k, x in v.items()})


NO_BELL = -60.0
BELL_LOW = range(40, 55)    # first bell group
BELL_HIGH = range(58, 73)   # second bell group; 55..57 have none


def trim_bell():
    """Bell level (dB) on the two bell groups; -60 (no bell) elsewhere."""
    low = {40: -12.5, 44: -16.17, 48: -13.8, 52: -14.98, 54: -12.0}
    high = {58: 2.0, 64: 12.0, 72: 28.0}
    v = {k: round(interp(low, k), 2) for k in BELL_LOW}
    v.update({k: round(interp(high, k), 2) for k in BELL_HIGH})
    return per_key(v, NO_BELL)


def trim_bell_t():
    """Bell decay trim (octaves), shortest at the ends of each group."""
    low = {32: -3.4, 36: -3.0, 40: -2.2, 44: -1.137, 48: -0.4, 52: 0.263, 54: 0.1}
    high = {58: -1.0, 64: -2.0, 72: -3.0}
    v = {k: round(interp(low, k), 3) for k in range(32, 55)}
    v.update({k: round(interp(high, k), 3) for k in BELL_HIGH})
    return per_key(v)


CLANG_DIP_KEYS = range(53, 57)  # clang held back 20 dB where the low bell group ends
CLANG_DIP_DB = 20.0


def trim_clang():
    """Clang trim (dB): strongest around key 52, fading out in the top octave."""
    a = {0: -7.0, 12: -3.5, 24: -6.0, 36: -5.2, 44: 0.0, 52: 4.3, 58: -6.0, 64: -18.0, 72: -40.0}
    v = rippled("trimClang", a, 0.5)
    out = {k: round(x, 1) if k not in a else x for k, x in v.items()}
    for k in CLANG_DIP_KEYS:
        out[k] = round(out[k] - CLANG_DIP_DB, 1)
    return per_key(out)


def trim_clang_p():
    """Clang velocity-power offset on keys 0..56."""
    a = {0: 0.6, 18: 0.4, 36: 0.2, 44: 0.4, 52: 0.6, 56: 0.5}
    return per_key({k: round(interp(a, k), 2) for k in range(0, 57)})


# The reference key (note 60) carries a share of 0.2: with it the reference
# strike settles the hammer velocity scale at 3251.63.
REFERENCE_KEY_SHARE = 0.2


def trim_share():
    """Tone-bar share offsets on scattered keys 0..60: about a third of them, 0.05..0.4."""
    rng = Rng("trimShare")
    v = {}
    for k in range(0, 61):
        pick, amount = rng.unit(), rng.unit()
        if pick < -1.0 / 3.0:
            v[k] = round(0.225 + 0.175 * amount, 2)
    v[REF_KEY] = REFERENCE_KEY_SHARE
    return per_key(v)


def tick_fit():
    """Tick level (dB): quiet in the low bass, loudest around key 20."""
    a = {0: -8.8, 8: 6.0, 20: 18.6, 28: 16.0, 36: 14.4, 48: 12.5, 60: 10.8, 72: 9.4}
    v = rippled("tickFit", a, 0.8)
    return per_key({k: (x if k in a else round(x, 1)) for k, x in v.items()})


# Final bell ratios of the low bell group, per group of keys.
BELL_RATIO_GROUPS = [(range(40, 43), 7.124), (range(43, 49), 6.933), (range(49, 52), 6.927), (range(52, 55), 6.669)]


def bell_ratio_key():
    return per_key({k: r for keys, r in BELL_RATIO_GROUPS for k in keys})


def bell_vel():
    """Bell velocity exponents (stored 7.17 and 6.45 times larger than used)."""
    lo = per_key({k: 5.0 for k in range(52, 55)})
    hi = per_key({**{k: 5.0 for k in range(40, 52)}, **{k: 26.0 for k in range(52, 55)}})
    return lo, hi


TINK_LOW = range(24, 29)
TINK_MID = range(32, 40)
TINK_LEVEL_KEYS = list(TINK_LOW) + list(range(32, 49))


def tink_ratio_key():
    """Tink ratio, rising evenly from 20.47 to 20.53 (keys 24..28) and 18.64 to 18.65 (keys 32..39)."""
    v = {k: round(20.47 + 0.06 * (k - 24) / 4, 4) for k in TINK_LOW}
    v.update({k: round(18.64 + 0.01 * (k - 32) / 7, 4) for k in TINK_MID})
    return per_key(v)


def tink_db_key():
    """Tink level (dB); keys 40..48 keep a level for a tink switched on by the key tuning."""
    a = {24: -53.6, 28: -51.0, REF_KEY: ref_tink_db(), 36: -49.3, 40: -52.0, 44: -55.0, 48: -58.7}
    return per_key({k: (interp(a, k) if k in a else round(interp(a, k), 1)) for k in TINK_LEVEL_KEYS})


def tink_t60_key():
    a = {24: 0.7, 36: 0.38, 48: 0.13}
    return per_key({k: round_sig(interp(a, k, geometric=True)) for k in TINK_LEVEL_KEYS})


def tink_floor_key():
    return per_key({k: 1.0 for k in list(range(24, 27)) + list(range(40, 49))})


# Glock partials of key 37 (note 65); keys 38..62 follow the rules in glock().
GLOCK_KEYS = range(37, 63)
GLOCK37_HZ = [1602.2, 1824.5, 1944.6, 2292.2, 2619.3, 2994.9]
GLOCK37_DB = [-16.5, -20.2, -19.5, -18.6, -22.5, -24.8]
GLOCK37_T60 = [0.1, 0.5, 0.5, 0.1, 0.2, 0.2]
GLOCK_MIN_T60 = 0.05


def glock():
    """Per-key glock partials.

    Going up from key 37 the partials rise half an octave per octave, lose
    0.25 dB per key and ring an octave shorter every 18 keys (never under
    50 ms); each partial gets a seeded detune of up to 1.2 % and a level
    spread of up to 1 dB.
    """
    hz = [[0.0] * GLOCK_PARTIALS for _ in KEYS]
    db = [[0.0] * GLOCK_PARTIALS for _ in KEYS]
    t60 = [[0.0] * GLOCK_PARTIALS for _ in KEYS]
    rng = Rng("glock")
    for k in GLOCK_KEYS:
        d = k - 37
        for p in range(GLOCK_PARTIALS):
            detune, spread = (rng.unit(), rng.unit()) if d else (0.0, 0.0)
            hz[k][p] = round(GLOCK37_HZ[p] * 2.0 ** (d / 24.0) * (1.0 + 0.012 * detune), 1)
            db[k][p] = round(GLOCK37_DB[p] - 0.25 * d + spread, 1)
            t60[k][p] = max(GLOCK_MIN_T60, round_sig(GLOCK37_T60[p] * 2.0 ** (-d / 18.0)))
    return hz, db, t60


def glock_pow_key():
    """Glock velocity exponent, falling linearly from 5.61 (key 37) to 3.9 (key 62)."""
    return per_key({k: round(5.61 + (3.9 - 5.61) * (k - 37) / 25.0, 3) for k in GLOCK_KEYS})


def drop_small(values, below):
    """Trims too small to hear are left out (stored as 0)."""
    return {k: (0.0 if abs(v) < below else v) for k, v in values.items()}


def hammer_db_key():
    """Hammer velocity trim (dB), within +-4.8; trims under 0.3 dB are dropped."""
    a = {0: -3.0, 10: -1.0, 20: 2.5, 30: 4.8, 40: 1.0, 50: -2.0, 56: -4.8, 64: -1.5, 72: -3.0}
    v = rippled("hammerDbKey", a, 0.6)
    v = {k: (x if k in a else round(min(4.8, max(-4.8, x)), 2)) for k, x in v.items()}
    return per_key(drop_small(v, 0.3))


def swing_pow_key():
    """Strike amplitude exponent, 0.706..1.204."""
    a = {0: 0.85, 14: 0.706, 28: 0.95, 40: 1.204, 52: 1.05, 62: 0.9, 72: 1.15}
    v = rippled("swingPowKey", a, 0.03)
    return per_key({k: (x if k in a else round(min(1.204, max(0.706, x)), 3)) for k, x in v.items()})


def sym_key():
    """Pickup symmetry offset, -0.157..0.174; offsets under 0.01 are dropped."""
    a = {0: 0.05, 12: -0.157, 24: 0.0, 36: 0.174, 48: 0.06, 60: -0.08, 72: 0.02}
    v = rippled("symKey", a, 0.03)
    v = {k: (x if k in a else round(min(0.174, max(-0.157, x)), 3)) for k, x in v.items()}
    return per_key(drop_small(v, 0.01))


# Attack-line level trims (dB) of the keys whose lines were voiced by ear.
LINES_DB_KEY = {38: -6.5, 39: -19.9, 43: 4.2, 45: 10.5, 46: 7.8, 47: 3.1, 49: -2.4, 50: 1.6, 51: -8.3, 52: -12.7}

AIR_SILENT = -200.0
AIR_LAST_KEY = 49  # no air from key 50 up


def air_db_key():
    """Air level (dB): weakest around key 36, silent from key 50 up."""
    a = {0: -77.6, 12: -84.0, 24: -89.5, 36: -92.4, 44: -88.0, AIR_LAST_KEY: -82.2}
    v = rippled("airDbKey", a, 0.8, keys=range(0, AIR_LAST_KEY + 1))
    return per_key({k: (x if k in a else round(x, 1)) for k, x in v.items()}, AIR_SILENT)


def bank():
    """Hammer-noise resonators.

    Frequencies spread geometrically from 40.3 to 1365.2 Hz with a seeded
    jitter of up to 3 % of a step; levels dip by up to 8 dB in the middle of
    the bank (+-1.5 dB spread) between -13.4 and -13.1 dB at the ends;
    decay times fall geometrically from 1.263 to 0.6 s (+-10 %).
    """
    first, last = (40.3, -13.4, 1.263), (1365.2, -13.1, 0.6)
    rng = Rng("bank")
    hz, db, t60 = [], [], []
    n = BANK_SIZE - 1
    step = (last[0] / first[0]) ** (1.0 / n)
    for i in range(BANK_SIZE):
        jitter, spread, vary = rng.unit(), rng.unit(), rng.unit()
        if i in (0, n):
            end = first if i == 0 else last
            hz.append(end[0])
            db.append(end[1])
            t60.append(end[2])
            continue
        hz.append(round(first[0] * step ** (i + 0.03 * jitter), 1))
        db.append(round(first[1] + (last[1] - first[1]) * i / n - 8.0 * math.sin(math.pi * i / n) + 1.5 * spread, 1))
        t60.append(round(first[2] * (last[2] / first[2]) ** (i / n) * (1.0 + 0.1 * vary), 3))
    return hz, db, t60


THUD_DB = -17.7


def thud_db_key():
    """Hammer-noise level: -17.7 dB up to key 35, then lowered by 5 dB at key 36
    growing by 10/6 dB a key to 15 dB at key 42, 20 dB at key 43, 15 dB above."""
    def lowered(k):
        if k < 36:
            return 0.0
        if k <= 42:
            return 5.0 + (k - 36) * 10.0 / 6.0
        return 20.0 if k == 43 else 15.0
    return [THUD_DB - lowered(k) for k in KEYS]


# ---------------------------------------------------------------- attack lines
# Each of the 24 line slots is one resonance of the instrument, present on a
# span of keys. Its ratio to the key's pitch, its decay time and its level
# at the hardest strike are given at anchor keys (interpolated geometrically,
# geometrically and linearly). A line's level falls by `range` dB from the
# hardest strike (velocity 1) to the softest tabulated one, in proportion to
# log velocity; a line with onset o stays silent below velocity point o.
# Anchors outside a slot's span only shape it. Ratios and decay times keep
# three significant digits, levels two decimals.

LINE_SLOTS = [
    # span      ratio anchors                  T60 anchors (s)                      top level anchors (dB)            range onset
    ((6, 72),  {0: 3.6, 36: 0.474, 72: 0.2},   {0: 0.03, 36: 0.0214, 72: 0.02},     {0: 14.0, 36: 1.7, 72: -6.0},     30.0, 0),
    ((4, 72),  {0: 5.2, 36: 0.95, 72: 0.5},    {0: 0.05, 36: 0.031, 72: 0.022},     {0: 12.0, 36: 3.2, 72: -4.0},     30.0, 0),
    ((10, 66), {0: 6.4, 36: 1.52, 72: 0.78},   {0: 0.09, 36: 0.064, 72: 0.045},     {0: 8.0, 36: -4.1, 72: -10.0},    32.0, 0),
    ((18, 56), {0: 8.1, 36: 2.3, 72: 1.05},    {0: 0.12, 36: 0.085, 72: 0.05},      {0: 6.0, 36: -2.0, 72: -12.0},    40.0, 1),
    ((14, 50), {0: 9.0, 36: 2.9, 72: 1.3},     {0: 0.2, 36: 0.16, 72: 0.1},         {0: 4.0, 36: -5.5, 72: -14.0},    34.0, 0),
    ((0, 52),  {0: 14.8, 36: 3.4, 72: 1.6},    {0: 0.0241, 36: 0.028, 72: 0.03},    {0: 22.0, 36: 6.0, 72: -8.0},     36.0, 0),
    ((24, 64), {0: 12.0, 36: 4.1, 72: 2.0},    {0: 0.35, 36: 0.27, 72: 0.2},        {0: 2.0, 36: -6.8, 72: -16.0},    42.0, 1),
    ((0, 48),  {0: 3.89, 36: 0.52, 72: 0.2},   {0: 0.02, 36: 0.024, 72: 0.03},      {0: 35.16, 36: 12.0, 72: 0.0},    45.0, 1),
    ((0, 50),  {0: 16.3, 36: 11.2, 72: 5.8},   {0: 0.139, 36: 0.11, 72: 0.08},      {0: 18.0, 36: 2.5, 72: -10.0},    38.0, 0),
    ((0, 42),  {0: 11.6, 36: 1.9, 72: 0.9},    {0: 0.02, 36: 0.026, 72: 0.03},      {0: 24.0, 36: 8.0, 72: -6.0},     44.0, 1),
    ((28, 60), {0: 10.5, 36: 5.3, 72: 2.6},    {0: 0.6, 36: 0.45, 72: 0.3},         {0: -2.0, 36: -9.0, 72: -18.0},   46.0, 2),
    ((18, 50), {0: 13.4, 36: 6.2, 72: 3.0},    {0: 0.9, 36: 0.7, 72: 0.45},         {0: -4.0, 36: -10.5, 72: -20.0},  36.0, 0),
    ((26, 56), {0: 15.5, 36: 7.4, 72: 3.5},    {0: 1.3, 36: 1.0, 72: 0.6},          {0: -6.0, 36: -11.0, 72: -22.0},  38.0, 0),
    ((32, 52), {0: 17.0, 36: 8.3, 72: 4.0},    {0: 0.25, 36: 0.2, 72: 0.15},        {0: -3.0, 36: -8.5, 72: -18.0},   48.0, 2),
    ((22, 44), {0: 18.5, 36: 9.1, 72: 4.6},    {0: 1.8, 36: 1.4, 72: 0.9},          {0: -8.0, 36: -13.0, 72: -24.0},  34.0, 0),
    ((36, 58), {0: 20.0, 36: 10.2, 72: 5.0},   {0: 2.4, 36: 1.9, 72: 1.2},          {0: -10.0, 36: -14.5, 72: -26.0}, 35.0, 0),
    ((0, 40),  {0: 13.0, 36: 6.8, 72: 3.3},    {0: 3.74, 36: 3.32, 72: 2.5},        {0: 10.0, 36: -7.5, 72: -20.0},   36.0, 0),
    ((0, 38),  {0: 11.0, 36: 4.6, 72: 2.2},    {0: 4.0, 36: 2.9, 72: 2.0},          {0: 8.0, 36: -6.5, 72: -20.0},    33.0, 0),
    ((0, 30),  {0: 19.0, 36: 8.8, 72: 4.2},    {0: 0.952, 36: 0.8, 72: 0.6},        {0: 6.0, 36: -9.0, 72: -20.0},    38.0, 0),
    ((0, 26),  {0: 20.0, 36: 9.6, 72: 4.6},    {0: 1.0, 36: 0.85, 72: 0.6},         {0: 5.0, 36: -10.0, 72: -20.0},   38.0, 0),
    ((12, 34), {12: 31.5, 34: 9.8},            {0: 0.5, 36: 0.4, 72: 0.3},          {0: 0.0, 36: -10.0, 72: -20.0},   40.0, 1),
    ((40, 72), {36: 3.0, 72: 1.5},             {0: 0.08, 36: 0.06, 72: 0.04},       {36: -6.0, 72: -14.0},            40.0, 1),
    ((46, 72), {36: 4.4, 72: 2.1},             {0: 0.5, 36: 0.35, 72: 0.22},        {36: -8.0, 72: -16.0},            40.0, 1),
    ((52, 72), {36: 5.6, 72: 2.9},             {0: 0.9, 36: 0.6, 72: 0.4},          {36: -9.0, 72: -18.0},            40.0, 1),
]

LINE_SILENT = -120.0


def lines():
    ratio = [[0.0] * NUM_LINES for _ in KEYS]
    t60 = [[0.0] * NUM_LINES for _ in KEYS]
    db = [[[LINE_SILENT] * LINE_VEL_POINTS for _ in range(NUM_LINES)] for _ in KEYS]
    vel = [f32(v) for v in LINE_VEL]
    softest = math.log(vel[0])
    for j, ((first, last), r, t, top, fall, onset) in enumerate(LINE_SLOTS):
        for k in range(first, last + 1):
            ratio[k][j] = round_sig(interp(r, k, geometric=True))
            t60[k][j] = round_sig(interp(t, k, geometric=True))
            loud = interp(top, k)
            for v in range(onset, LINE_VEL_POINTS):
                db[k][j][v] = round(loud - fall * math.log(vel[v]) / softest, 2)
    return ratio, t60, db


# ---------------------------------------------------------------- cabinet
# The response starts with its measured first eight samples; the rest is a
# slow negative lobe (exponential, 12-sample time constant) plus a damped
# ring at 2.6 kHz (15-sample time constant), both starting at sample 8, and a
# raised-cosine fade over the second half that ends in an exact 0. The two
# amplitudes are solved so that the sum and the energy of the whole response
# come out at their targets.

CAB_HEAD = [0.0566, 0.1839, 0.3052, 0.3367, 0.2835, 0.1871, 0.0690, -0.0468]
CAB_SUM = 0.6506
CAB_ENERGY = 0.4636
CAB_LOBE_TAU = 12.0
CAB_RING_HZ = 2600.0
CAB_RING_TAU = 15.0
CAB_FADE_START = CAB_LENGTH // 2


def cabinet():
    start = len(CAB_HEAD)

    def fade(n):
        if n < CAB_FADE_START:
            return 1.0
        return 0.5 + 0.5 * math.cos(math.pi * (n - CAB_FADE_START) / (CAB_LENGTH - 1 - CAB_FADE_START))

    lobe = [math.exp(-(n - start) / CAB_LOBE_TAU) * fade(n) for n in range(start, CAB_LENGTH)]
    ring = [math.exp(-(n - start) / CAB_RING_TAU) * math.sin(2 * math.pi * CAB_RING_HZ * (n - start) / 48000.0)
            * fade(n) for n in range(start, CAB_LENGTH)]

    # Tail amplitudes a (lobe) and b (ring): a*S1 + b*S2 = sum, a^2*E11 + 2ab*E12 + b^2*E22 = energy.
    head = [f32(v) for v in CAB_HEAD]
    tail_sum = CAB_SUM - sum(head)
    tail_energy = CAB_ENERGY - sum(v * v for v in head)
    s1, s2 = sum(lobe), sum(ring)
    e11 = sum(v * v for v in lobe)
    e12 = sum(p * q for p, q in zip(lobe, ring))
    e22 = sum(v * v for v in ring)
    # a = (tail_sum - b*s2) / s1, substituted into the energy: qa*b^2 + qb*b + qc = 0.
    qa = e11 * s2 * s2 / (s1 * s1) - 2 * e12 * s2 / s1 + e22
    qb = -2 * e11 * tail_sum * s2 / (s1 * s1) + 2 * e12 * tail_sum / s1
    qc = e11 * tail_sum * tail_sum / (s1 * s1) - tail_energy
    b = (-qb + math.sqrt(qb * qb - 4 * qa * qc)) / (2 * qa)
    a = (tail_sum - b * s2) / s1

    tail = [a * p + b * q for p, q in zip(lobe, ring)]
    tail = [0.0 if abs(v) < 1e-20 else v for v in tail]  # no denormals in the table
    return head + tail


# ---------------------------------------------------------------- checks

def check(condition, what):
    if not condition:
        sys.exit("gen_tables.py: check failed: " + what)


def check_reference(t):
    """The reference key's calibration values, from the float-stored tables."""
    at = 10.0 ** (f32(t["trimAmp"][REF_KEY]) / 20.0) * ref_swing_amp()
    lv = 10.0 ** ((f32(t["trimDb"][REF_KEY]) + ref_level_curve()) / 20.0)
    lk = 0.5 * min(at, 1.0) * lv
    tink = 10.0 ** (f32(t["tinkDbKey"][REF_KEY]) / 20.0) * lk
    for got, want, name in ((at, REF_ATTACK, "attack"), (lk, REF_KEY_LEVEL, "key level"), (tink, REF_TINK, "tink")):
        check(abs(got / want - 1.0) < 1e-6, "reference " + name)


def check_ranges(t):
    def within(name, lo, hi):
        check(all(lo <= v <= hi for v in t[name]), name + " range")
    within("trimAmp", -30.0, 3.0)
    within("trimDb", -7.4, 23.9)
    within("trimShare", 0.0, 0.4)
    within("hammerDbKey", -4.8, 4.8)
    within("swingPowKey", 0.706, 1.204)
    within("symKey", -0.157, 0.174)
    within("linesDbKey", -19.9, 10.5)
    check(all(v > -59.0 for k, v in enumerate(t["trimBell"]) if k in BELL_LOW or k in BELL_HIGH), "bell keys")


def check_lines(ratio, t60, db):
    flat_r = [v for row in ratio for v in row]
    check(flat_r.count(0.0) == 840, "absent lines: %d" % flat_r.count(0.0))
    check(max(flat_r) == 31.5, "largest ratio")
    check(all(0.02 <= t60[k][j] <= 4.0 for k in KEYS for j in range(NUM_LINES) if ratio[k][j] > 0), "line T60")
    levels = [v for row in db for line in row for v in line]
    check(max(levels) == 35.16 and min(levels) >= -120.5, "line levels")
    check(all(line[v] <= line[v + 1] for row in db for line in row for v in range(LINE_VEL_POINTS - 1)),
          "line levels rise with velocity")
    check(all(db[k][j] == [LINE_SILENT] * LINE_VEL_POINTS for k in KEYS for j in range(NUM_LINES)
              if ratio[k][j] == 0.0), "absent lines silent")


def check_cabinet(cab):
    c = [f32(v) for v in cab]
    energy = sum(v * v for v in c)
    check(abs(sum(c) - CAB_SUM) < 5e-6 and abs(energy - CAB_ENERGY) < 5e-6, "cabinet sum and energy")
    check(sum(v * v for v in c[256:]) < 1e-4 * energy, "cabinet tail")
    check(c[-1] == 0.0 and max(c) == c[3], "cabinet end and peak")


# ---------------------------------------------------------------- output

HEADER = "// Generated by tools/gen_tables.py - do not edit by hand; change the generator and run it again.\n"


def array_1d(name, values, size):
    out = ["const float %s[%s] {" % (name, size)]
    for i in range(0, len(values), 8):
        out.append("    " + ", ".join(fmt(v) for v in values[i:i + 8]) + ",")
    out.append("};")
    return "\n".join(out)


def array_2d(name, rows, sizes):
    out = ["const float %s[%s][%s] {" % ((name,) + sizes)]
    for row in rows:
        out.append("    { " + ", ".join(fmt(v) for v in row) + " },")
    out.append("};")
    return "\n".join(out)


def array_3d(name, blocks, sizes):
    out = ["const float %s[%s][%s][%s] {" % ((name,) + sizes)]
    for k, block in enumerate(blocks):
        out.append("    { // key %d" % k)
        for row in block:
            out.append("        { " + ", ".join(fmt(v) for v in row) + " },")
        out.append("    },")
    out.append("};")
    return "\n".join(out)


def source(namespace, arrays):
    return (HEADER + '#include "Tables.h"\n\nnamespace %s\n{\n\n' % namespace
            + "\n\n".join(arrays) + "\n\n} // namespace %s\n" % namespace)


def korvo_tables():
    lo, hi = bell_vel()
    ratio = bell_ratio_key()
    gh, gd, gt = glock()
    bh, bd, bt = bank()
    return {
        "trimAmp": trim_amp(), "trimDb": trim_db(), "trimBell": trim_bell(), "trimBellT": trim_bell_t(),
        "trimClang": trim_clang(), "trimClangP": trim_clang_p(), "trimShare": trim_share(), "tickFit": tick_fit(),
        "bellRatioKey": ratio, "bellSoftKey": list(ratio), "bellVelLo": lo, "bellVelHi": hi,
        "tinkRatioKey": tink_ratio_key(), "tinkDbKey": tink_db_key(), "tinkT60Key": tink_t60_key(),
        "tinkFloorKey": tink_floor_key(),
        "glockHz": gh, "glockDb": gd, "glockT60": gt, "glockPowKey": glock_pow_key(),
        "hammerDbKey": hammer_db_key(), "swingPowKey": swing_pow_key(), "symKey": sym_key(),
        "linesDbKey": per_key(LINES_DB_KEY), "airDbKey": air_db_key(),
        "bankHz": bh, "bankDb": bd, "bankT60": bt, "thudDbKey": thud_db_key(),
    }


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "engine")

    korvo = korvo_tables()
    check_reference(korvo)
    check_ranges(korvo)
    ratio, t60, db = lines()
    check_lines(ratio, t60, db)
    cab = cabinet()
    check_cabinet(cab)

    arrays = []
    for name, values in korvo.items():
        if name.startswith("glock") and name != "glockPowKey":
            arrays.append(array_2d(name, values, ("kNumKeys", "kGlockPartials")))
        else:
            arrays.append(array_1d(name, values, "kBankSize" if name.startswith("bank") else "kNumKeys"))
    files = {
        "KorvoTables.cpp": source("ombrel::korvo", arrays),
        "LineTables.cpp": source("ombrel", [array_2d("kLineR", ratio, ("kNumKeys", "kNumLines")),
                                            array_2d("kLineT60", t60, ("kNumKeys", "kNumLines")),
                                            array_3d("kLineDb", db, ("kNumKeys", "kNumLines", "kLineVelPoints"))]),
        "CabinetTable.cpp": source("ombrel", [array_1d("kCab48", cab, "kCabLength")]),
    }
    os.makedirs(out_dir, exist_ok=True)
    for name, text in files.items():
        with open(os.path.join(out_dir, name), "w", newline="\n") as f:
            f.write(text)


if __name__ == "__main__":
    main()
