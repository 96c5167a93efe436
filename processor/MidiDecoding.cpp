/*
 * Turns one raw MIDI message into a synth action, bends a velocity byte through a curve, and tells
 * which messages change the on-screen keyboard. Messages shorter than three bytes decode to no
 * action.
 */
#include "processor/MidiDecoding.h"

#include <algorithm>
#include <cmath>

MidiAction decodeMidi(const uint8_t* data, int size) noexcept
{
    MidiAction action;
    if (data == nullptr || size < 3)
        return action;

    // The channel nibble is dropped, so every channel plays.
    const int type = data[0] & 0xF0;
    const int d1 = data[1];
    const int d2 = data[2];

    if (type == 0x90 || type == 0x80)
    {
        if (d1 >= 128)
            return action;
        action.note = d1;
        // A note on with velocity 0 counts as a note off.
        if (type == 0x90 && d2 != 0)
        {
            action.kind = MidiAction::noteOn;
            action.velocityByte = d2;
        }
        else
        {
            action.kind = MidiAction::noteOff;
        }
    }
    else if (type == 0xB0)
    {
        if (d1 == 64)
        {
            action.kind = MidiAction::pedal;
            // A value of 63 lifts the pedal; 64 or more holds it down.
            action.down = d2 >= 64;
        }
        else if (d1 == 120 || d1 == 123)
        {
            // Controller 120 (all sound off) and 123 (all notes off) both release every note.
            action.kind = MidiAction::allNotesOff;
        }
    }
    return action;
}

bool changesKeyboardState(const uint8_t* data, int size) noexcept
{
    if (data == nullptr || size != 3)
        return false;
    const int type = data[0] & 0xF0;
    // Only controller 123 counts here, not 120 or the pedal, and the message must be exactly three
    // bytes.
    return type == 0x80 || type == 0x90 || (type == 0xB0 && data[1] == 123);
}

float curvedVelocity(int velocityByte, float curve) noexcept
{
    const float v = std::clamp(static_cast<float>(velocityByte) * (1.0f / 127.0f), 0.0f, 1.0f);
    // The exponent is 2 to the curve: 0 stays linear and 1 squares, so byte 64 gives 0.504, then
    // 0.254; -1 takes the square root.
    return std::pow(v, std::exp2(curve));
}
