/*
 * Pins the layout and initial values of the Params snapshot. The struct must be exactly
 * thirty-nine 4-byte fields. Each listed field must sit at slot × 4 bytes and read back its
 * default, taken from the raw bytes as int32 or float. All unlisted bytes must start at zero.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/Params.h"

using namespace ombrel;

// The snapshot is thirty-nine 32-bit fields in the engine's order; each row
// names a field, its slot and its initial value.
struct FieldCase
{
    const char* name;
    size_t offset;
    // Position in the snapshot; the byte offset must equal slot × 4.
    size_t slot;
    // Chooses whether the four bytes are read as int32_t or as float.
    bool isInt;
    // Non-round float defaults are written with an f suffix (0.21f, 0.7f), so the widened float
    // compares exactly equal.
    double value;
};

TEST(Params, FieldsSitInOrderWithTheirDefaults)
{
    const FieldCase fields[] {
        { "velocityCurve", offsetof(Params, velocityCurve), 0, false, 0.0 },
        { "model", offsetof(Params, model), 1, true, 0.0 },
        { "hammerTick", offsetof(Params, hammerTick), 6, false, 0.5 },
        { "hammerNoise", offsetof(Params, hammerNoise), 7, false, 1.0 },
        { "attackLines", offsetof(Params, attackLines), 8, false, 1.0 },
        { "releaseNoise", offsetof(Params, releaseNoise), 9, false, 0.21f },
        { "tineLevel", offsetof(Params, tineLevel), 10, false, 0.0 },
        { "pickupSymmetry", offsetof(Params, pickupSymmetry), 17, false, 0.0 },
        { "harpTone", offsetof(Params, harpTone), 19, false, 0.0 },
        { "korvoNormal", offsetof(Params, korvoNormal), 20, false, 1.0 },
        { "treble", offsetof(Params, treble), 23, false, 0.0 },
        { "exciterTune", offsetof(Params, exciterTune), 25, false, 0.5 },
        { "amp", offsetof(Params, amp), 30, false, 0.0 },
        { "tremRate", offsetof(Params, tremRate), 32, false, 5.0 },
        { "tremDepth", offsetof(Params, tremDepth), 33, false, 0.0 },
        { "tremMode", offsetof(Params, tremMode), 34, true, 0.0 },
        { "tremShape", offsetof(Params, tremShape), 35, true, 0.0 },
        { "reverb", offsetof(Params, reverb), 36, false, 0.0 },
        { "reverbDecay", offsetof(Params, reverbDecay), 37, false, 0.5 },
        { "volume", offsetof(Params, volume), 38, false, 0.7f },
    };

    static_assert(sizeof(Params) == 39 * 4);
    const Params p;
    for (const FieldCase& f : fields)
    {
        EXPECT_EQ(f.offset, f.slot * 4) << f.name;
        double value = 0.0;
        if (f.isInt)
        {
            int32_t i = 0;
            // Reads purely by offset, so a field placed in the wrong slot shows up as a wrong
            // value even if its name exists.
            std::memcpy(&i, reinterpret_cast<const char*>(&p) + f.offset, sizeof i);
            value = i;
        }
        else
        {
            float x = 0.0f;
            std::memcpy(&x, reinterpret_cast<const char*>(&p) + f.offset, sizeof x);
            value = x;
        }
        EXPECT_EQ(value, f.value) << f.name;
    }
}

TEST(Params, OnlyTheListedFieldsStartAboveZero)
{
    // Every other field starts at 0: zeroing the listed ones leaves all bytes 0.
    Params p;
    // Clears the nine positive defaults. Any nonzero byte left afterwards means an unlisted field
    // starts above zero or the struct has nonzero padding.
    p.hammerTick = p.hammerNoise = p.attackLines = p.releaseNoise = 0.0f;
    p.korvoNormal = p.exciterTune = p.tremRate = p.reverbDecay = p.volume = 0.0f;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&p);
    for (size_t i = 0; i < sizeof p; ++i)
        EXPECT_EQ(bytes[i], 0) << "byte " << i;
}
