#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/ombrel.h"

using namespace ombrel;

namespace
{

bool allZero(const float (&values)[kNumKeys])
{
    return std::all_of(values, values + kNumKeys, [](float v) { return v == 0.0f; });
}

} // namespace

class MarkFactoryKeys : public testing::TestWithParam<int>
{
};

TEST_P(MarkFactoryKeys, ComeFromTheScalarsAlone)
{
    const KeyTuning t = factoryKeys(GetParam());
    for (int i = 0; i < kNumKeys; ++i)
    {
        EXPECT_EQ(t.swingPow[i], 1.0f) << "key " << i;
        EXPECT_EQ(t.clangPow[i], 3.0f) << "key " << i;
        EXPECT_EQ(t.glockVel[i], 2.4f) << "key " << i;
        EXPECT_TRUE(t.bellOn[i]) << "key " << i;
        EXPECT_FALSE(t.tinkOn[i]) << "key " << i;
    }
    const float* zeroFields[] { t.levelDb, t.swingDb, t.sustain, t.bellDb, t.bellDecay, t.clangDb, t.tickDb, t.tinkDb,
        t.cents, t.pickupDistance, t.pickupSymmetry, t.hammerStiffness, t.hammerForce, t.linesDb, t.airDb, t.thudDb,
        t.thudTone, t.thudDirect, t.tinkRatio, t.tinkDecay };
    for (const float* f : zeroFields)
        EXPECT_TRUE(std::all_of(f, f + kNumKeys, [](float v) { return v == 0.0f; }));
}

TEST_P(MarkFactoryKeys, DefaultBellRatio)
{
    const KeyTuning t = factoryKeys(GetParam());
    for (int i = 0; i <= 44; ++i)
        EXPECT_EQ(t.bellRatio[i], 7.15f) << "key " << i;
    for (int i = 45; i < 58; ++i)
        EXPECT_EQ(t.bellRatio[i], 7.15f - 0.054f * float(i - 44)) << "key " << i;
    EXPECT_NEAR(t.bellRatio[57], 6.448f, 1e-5f);
    EXPECT_NEAR(t.bellRatio[58], 2.3837f, 1e-4f);
    EXPECT_NEAR(t.bellRatio[72], 1.0618f, 1e-4f);
    // From key 58 the ratio puts the bell at 2800 Hz for the key's pitch.
    for (int i = 58; i < kNumKeys; ++i)
    {
        const double f0 = 440.0 * std::pow(2.0, (i + 28 - 69) / 12.0);
        EXPECT_NEAR(t.bellRatio[i] * f0, 2800.0, 1e-3) << "key " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(MarkIAndMarkII, MarkFactoryKeys, testing::Values(0, 1));

TEST(KorvoFactoryKeys, FlagsFollowTheVoicing)
{
    const KeyTuning t = factoryKeys(2);
    for (int i = 0; i < kNumKeys; ++i)
    {
        const bool bell = (i >= 40 && i <= 54) || i >= 58;
        const bool tink = (i >= 24 && i <= 28) || (i >= 32 && i <= 39);
        EXPECT_EQ(t.bellOn[i], bell) << "key " << i;
        EXPECT_EQ(t.tinkOn[i], tink) << "key " << i;
    }
}

TEST(KorvoFactoryKeys, ValuesAtTellingKeys)
{
    const Voicing& v = voicingMut(2);
    const KeyTuning t = factoryKeys(2);
    // Own bell ratio on 40..54, the default rule elsewhere.
    EXPECT_EQ(t.bellRatio[44], 6.933f);
    EXPECT_EQ(t.bellRatio[30], 7.15f);
    EXPECT_NEAR(t.bellRatio[58], 2.3837f, 1e-4f);
    // Tink level only where the key has a tink of its own (keys 40..48 have a level but no ratio).
    EXPECT_EQ(t.tinkDb[36], v.tinkDbKey[36]);
    EXPECT_EQ(t.tinkDb[44], 0.0f);
    EXPECT_NE(v.tinkDbKey[44], 0.0f);
    // Glock exponent: the key's own, else the voicing default.
    EXPECT_EQ(t.glockVel[37], 5.61f);
    EXPECT_EQ(t.glockVel[10], 3.82f);
    // Fields taken from the voicing, or derived from it.
    for (int i : { 0, 20, 36, 52, 72 })
    {
        EXPECT_EQ(t.swingDb[i], v.hammerDbKey[i] + v.trimAmp[i]) << "key " << i;
        EXPECT_EQ(t.pickupSymmetry[i], 2.0f * v.symKey[i]) << "key " << i;
        EXPECT_EQ(t.clangPow[i], v.trimClangP[i] + 3.0f) << "key " << i;
        EXPECT_EQ(t.airDb[i], v.airDbKey[i]) << "key " << i;
        EXPECT_EQ(t.thudDb[i], v.thudDbKey[i]) << "key " << i;
        EXPECT_EQ(t.swingPow[i], v.swingPowKey[i]) << "key " << i;
    }
    EXPECT_TRUE(allZero(t.cents) && allZero(t.pickupDistance) && allZero(t.hammerStiffness)
        && allZero(t.hammerForce) && allZero(t.tinkDecay));
}

// linesDb: the loudest present line at velocity point 3, plus the key's trim.
TEST(KorvoFactoryKeys, LinesDbFromTheLoudestLineAtPoint3)
{
    const Voicing& v = voicingMut(2);
    const KeyTuning t = factoryKeys(2);
    for (int i = 0; i < kNumKeys; ++i)
    {
        float loudest = -120.0f;
        for (int j = 0; j < kNumLines; ++j)
            if (kLineR[i][j] > 0.0f)
                loudest = std::max(loudest, kLineDb[i][j][3]);
        EXPECT_EQ(t.linesDb[i], loudest + v.linesDbKey[i]) << "key " << i;
    }
    // Key 36: lines 7 and 9 are silent below velocity point 1 but count at point 3.
    float atPoint3 = -120.0f;
    for (int j = 0; j < 18; ++j)
        atPoint3 = std::max(atPoint3, kLineDb[36][j][3]);
    EXPECT_EQ(t.linesDb[36], atPoint3);
    EXPECT_GT(t.linesDb[36], -120.0f);
}
