#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "engine/Synth.h"

using namespace ombrel;

// Expected values worked out separately: x = x * 1664525 + 1013904223 mod 2^32,
// read as a signed 32-bit integer over 2^31.
struct DrawCase
{
    uint32_t seed;
    uint32_t states[4];
    double draws[4];
};

TEST(NoiseGenerator, FirstDrawsFromTheEngineSeeds)
{
    const DrawCase cases[] {
        { 22222, { 3643240405u, 3855318832u, 1747028175u, 1054629858u },
            { -0.30348398303613067, -0.20472726970911026, 0.8135233889333904, 0.49110029730945826 } },
        { 33333, { 662941200u, 3037276719u, 860606914u, 2295195193u },
            { 0.30870605260133743, -0.5856578131206334, 0.40075132343918085, -0.9312164518050849 } },
    };
    for (const DrawCase& c : cases)
    {
        uint32_t state = c.seed;
        for (int i = 0; i < 4; ++i)
        {
            const double draw = drawNoise(state);
            EXPECT_EQ(state, c.states[i]) << "seed " << c.seed << " draw " << i;
            EXPECT_NEAR(draw, c.draws[i], 1e-15) << "seed " << c.seed << " draw " << i;
        }
    }
}

TEST(NoiseGenerator, ExtremeStatesMapToTheEndsOfTheRange)
{
    // Seeds whose next state is 0x80000000 and 0x7fffffff (found with the
    // multiplier's inverse mod 2^32).
    uint32_t state = 2782269413u;
    EXPECT_EQ(drawNoise(state), -1.0);
    EXPECT_EQ(state, 0x80000000u);

    state = 2801121056u;
    EXPECT_EQ(drawNoise(state), 2147483647.0 / 2147483648.0);
    EXPECT_EQ(state, 0x7fffffffu);
}

TEST(Synth, NoiseGeneratorsStartFromTheirSeeds)
{
    auto synth = std::make_unique<Synth>();
    EXPECT_EQ(synth->rngA, 22222u);
    EXPECT_EQ(synth->rngB, 33333u);
}

// Many draws at once, computed as interleaved sequences, are the draws one by
// one: every value and the state after the last, for counts around the
// interleaving's width.
TEST(NoiseGenerator, DrawsInARowAreTheDrawsOneByOne)
{
    for (int count = 0; count <= 2 * kChunk + 1; ++count)
    {
        uint32_t one = 33333u + static_cast<uint32_t>(count) * 7919u;
        uint32_t row = one;
        double values[2 * kChunk + 1];
        drawNoiseInto(row, values, count);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(values[i], drawNoise(one)) << "count " << count << " draw " << i;
        EXPECT_EQ(row, one) << "count " << count;
    }
}
