/*
 * Checks the kCab48 table against fixed figures: its first eight samples, its peak at index 3, its
 * sum and energy within 5e-5, energy past index 255 under 1e-4 of the total, and a zero last
 * entry.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/Tables.h"

using namespace ombrel;

TEST(CabinetTable, StartsWithTheMeasuredSamples)
{
    const float head[] { 0.0566f, 0.1839f, 0.3052f, 0.3367f, 0.2835f, 0.1871f, 0.0690f, -0.0468f };
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(kCab48[i], head[i], 5e-5) << "sample " << i;
    EXPECT_EQ(std::max_element(kCab48, kCab48 + kCabLength) - kCab48, 3);
}

TEST(CabinetTable, SumEnergyAndDecay)
{
    double sum = 0.0, energy = 0.0, late = 0.0;
    for (int i = 0; i < kCabLength; ++i)
    {
        sum += kCab48[i];
        energy += double(kCab48[i]) * kCab48[i];
        if (i > 255)
            late += double(kCab48[i]) * kCab48[i];
    }
    EXPECT_NEAR(sum, 0.6506, 5e-5);
    EXPECT_NEAR(energy, 0.4636, 5e-5);
    EXPECT_LT(late, 1e-4 * energy);
    EXPECT_EQ(kCab48[kCabLength - 1], 0.0f);
}
