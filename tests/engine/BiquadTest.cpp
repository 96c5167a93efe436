/*
 * Checks the biquad section three ways: reset leaves a pass-through with cleared state, one
 * hand-traced step follows the transposed form's state update, and 200 pseudo-random samples match
 * the direct-form difference equation within 1e-12.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/Biquad.h"

using namespace ombrel;

TEST(Biquad, ResetGivesPassThroughWithZeroState)
{
    // The fields are set in the order b0, b1, b2, a1, a2, s1, s2; the non-zero state shows that
    // reset clears it as well.
    Biquad f { 0.3, -0.2, 0.1, -0.9, 0.4, 5.0, -3.0 };
    f.reset();
    EXPECT_EQ(f.b0, 1.0);
    EXPECT_EQ(f.b1, 0.0);
    EXPECT_EQ(f.b2, 0.0);
    EXPECT_EQ(f.a1, 0.0);
    EXPECT_EQ(f.a2, 0.0);
    EXPECT_EQ(f.s1, 0.0);
    EXPECT_EQ(f.s2, 0.0);
    for (double x : { 0.25, -1.5, 7.0, 0.0 })
        EXPECT_EQ(f.process(x), x);
}

TEST(Biquad, OneTransposedStepByHand)
{
    Biquad f { 0.5, 0.25, 0.125, -0.3, 0.2, 0.1, -0.05 };
    // y = 0.5*2 + 0.1; s1 = 0.25*2 - 0.05 + 0.3*1.1; s2 = 0.125*2 - 0.2*1.1
    EXPECT_NEAR(f.process(2.0), 1.1, 1e-15);
    EXPECT_NEAR(f.s1, 0.78, 1e-15);
    EXPECT_NEAR(f.s2, 0.03, 1e-15);
    // With no input the states drain: y = 0.78; s1 = 0.03 + 0.3*0.78; s2 = -0.2*0.78
    EXPECT_NEAR(f.process(0.0), 0.78, 1e-15);
    EXPECT_NEAR(f.s1, 0.264, 1e-15);
    EXPECT_NEAR(f.s2, -0.156, 1e-15);
}

TEST(Biquad, MatchesTheDirectFormDifferenceEquation)
{
    const double b0 = 0.2, b1 = -0.35, b2 = 0.15, a1 = -1.1, a2 = 0.45;
    Biquad f { b0, b1, b2, a1, a2, 0.0, 0.0 };
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    uint32_t seed = 12345;
    for (int n = 0; n < 200; ++n)
    {
        seed = seed * 1664525u + 1013904223u;
        // The cast reads the seed as signed, so dividing by 2^31 maps it into [-1, 1).
        const double x = static_cast<int32_t>(seed) / 2147483648.0;
        const double expected = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        EXPECT_NEAR(f.process(x), expected, 1e-12) << "sample " << n;
        // The histories shift only after the check, so the next expected value uses this sample's
        // input and output.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = expected;
    }
}
