#pragma once

#include <cstdint>

// What one incoming MIDI message asks of the engine. Every channel plays the
// one instrument, so the channel is never looked at.
struct MidiAction
{
    enum Kind
    {
        none,
        noteOn,      // note, velocityByte
        noteOff,     // note
        pedal,       // down
        allNotesOff, // controllers 120 and 123
    };

    Kind kind = none;
    int note = 0;
    int velocityByte = 0;
    bool down = false;
};

// Decodes one message from its raw bytes (status first); allocates nothing.
MidiAction decodeMidi(const uint8_t* data, int size) noexcept;

// True for the messages the framework's keyboard state reads (note-on,
// note-off, all notes off by controller 123), complete with both data bytes.
bool changesKeyboardState(const uint8_t* data, int size) noexcept;

// Note-on velocity byte to the engine's curved velocity, in single precision:
// (d2 / 127) raised to 2^curve.
float curvedVelocity(int velocityByte, float curve) noexcept;
