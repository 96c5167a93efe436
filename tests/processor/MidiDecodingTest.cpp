/*
 * Tests decodeMidi, which turns raw MIDI bytes into one engine action, and curvedVelocity, which
 * maps a velocity byte through a curve setting. A table of messages covers channels, out-of-range
 * data and lengths. Only the fields that matter for each action kind are compared.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "processor/MidiDecoding.h"

namespace
{

// `note` is compared only for note actions and `down` only for pedal actions; in other rows they
// are zero and false and ignored.
struct DecodeCase
{
    const char* what;
    std::vector<uint8_t> bytes;
    MidiAction::Kind kind;
    int note;
    bool down;
};

TEST(MidiDecoding, MessagesToEngineOperations)
{
    // Channel bits are ignored: a note-on with velocity 0 releases, controller 64 presses at 64
    // and above, and controllers 120 and 123 both clear all notes. Data bytes above 127, short
    // messages and SysEx decode to none.
    const DecodeCase cases[] {
        { "note-on", { 0x90, 60, 100 }, MidiAction::noteOn, 60, false },
        { "note-on channel 10 like channel 1", { 0x99, 61, 1 }, MidiAction::noteOn, 61, false },
        { "note-on velocity 0 releases", { 0x93, 62, 0 }, MidiAction::noteOff, 62, false },
        { "note-off ignores its velocity", { 0x80, 63, 127 }, MidiAction::noteOff, 63, false },
        { "note-off channel 16", { 0x8F, 0, 0 }, MidiAction::noteOff, 0, false },
        { "note-on with d1 above 127", { 0x90, 200, 100 }, MidiAction::none, 0, false },
        { "note-off with d1 above 127", { 0x80, 128, 0 }, MidiAction::none, 0, false },
        { "pedal at 64 presses", { 0xB0, 64, 64 }, MidiAction::pedal, 0, true },
        { "pedal at 63 lifts", { 0xB5, 64, 63 }, MidiAction::pedal, 0, false },
        { "controller 123", { 0xB2, 123, 0 }, MidiAction::allNotesOff, 0, false },
        { "controller 120", { 0xBF, 120, 99 }, MidiAction::allNotesOff, 0, false },
        { "other controller", { 0xB0, 1, 64 }, MidiAction::none, 0, false },
        { "program change", { 0xC0, 5 }, MidiAction::none, 0, false },
        { "pitch bend", { 0xE0, 0, 64 }, MidiAction::none, 0, false },
        { "channel pressure", { 0xD0, 64 }, MidiAction::none, 0, false },
        { "poly pressure", { 0xA0, 60, 64 }, MidiAction::none, 0, false },
        { "system exclusive", { 0xF0, 0x90, 60, 100, 0xF7 }, MidiAction::none, 0, false },
        { "truncated note-on", { 0x90, 60 }, MidiAction::none, 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const MidiAction action = decodeMidi(c.bytes.data(), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(action.kind, c.kind);
        if (c.kind == MidiAction::noteOn || c.kind == MidiAction::noteOff)
        {
            EXPECT_EQ(action.note, c.note);
        }
        if (c.kind == MidiAction::pedal)
        {
            EXPECT_EQ(action.down, c.down);
        }
    }
}

TEST(MidiDecoding, NoteOnCarriesItsVelocityByte)
{
    const uint8_t bytes[] { 0x90, 60, 77 };
    EXPECT_EQ(decodeMidi(bytes, 3).velocityByte, 77);
}

TEST(MidiDecoding, VelocityCurveInSinglePrecision)
{
    // The expectations fit an exponent of 2 raised to the curve: with v = 64/127, curve 1 gives v
    // squared, curve -1 gives its square root, and 0.5 gives v to the power sqrt(2).
    const float v = 64.0f * (1.0f / 127.0f);
    EXPECT_EQ(curvedVelocity(64, 0.0f), v);
    EXPECT_FLOAT_EQ(curvedVelocity(64, 1.0f), v * v);
    EXPECT_FLOAT_EQ(curvedVelocity(64, -1.0f), std::sqrt(v));
    EXPECT_FLOAT_EQ(curvedVelocity(64, 0.5f), std::pow(v, std::sqrt(2.0f)));
    for (float curve : { -1.0f, -0.3f, 0.0f, 0.7f, 1.0f })
        EXPECT_EQ(curvedVelocity(127, curve), 1.0f) << curve;
    EXPECT_EQ(curvedVelocity(200, 0.0f), 1.0f); // limited to 1
}

} // namespace
