#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <vector>

#include "engine/Plate.h"

using namespace ombrel;

namespace
{

constexpr double kPi = 3.14159265358979323846;

struct Stereo
{
    std::vector<double> left, right;
};

// Runs n samples of the plate with x[0] = first and silence after.
Stereo runImpulse(Plate& plate, int n, double decay, double first = 1.0)
{
    Stereo out { std::vector<double>(static_cast<size_t>(n)), std::vector<double>(static_cast<size_t>(n)) };
    for (int i = 0; i < n; ++i)
        plate.process(i == 0 ? first : 0.0, decay, out.left[static_cast<size_t>(i)],
            out.right[static_cast<size_t>(i)]);
    return out;
}

double energy(const std::vector<double>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to && i < x.size(); ++i)
        sum += x[i] * x[i];
    return sum;
}

int firstNonZero(const std::vector<double>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0)
            return static_cast<int>(i);
    return -1;
}

// Sizes of the twelve tank and diffuser lines, in member order.
std::vector<size_t> lineSizes(const Plate& p)
{
    return { p.in1.buf.size(), p.in2.buf.size(), p.in3.buf.size(), p.in4.buf.size(),
             p.modL.buf.size(), p.delL1.buf.size(), p.apL.buf.size(), p.delL2.buf.size(),
             p.modR.buf.size(), p.delR1.buf.size(), p.apR.buf.size(), p.delR2.buf.size() };
}

const std::vector<int32_t> kBases { 142, 107, 379, 277, 712, 4453, 1800, 3720, 948, 4217, 2656, 3163 };

} // namespace

// Expected lengths worked out by hand as lround(fs / 29761 * base), 1 below 2.
struct SizingCase
{
    double fs;
    std::vector<size_t> lines; // entries of each line, member order
    size_t predelay;
    int32_t delL1Read;
};

void PrintTo(const SizingCase& c, std::ostream* os)
{
    *os << c.fs << " Hz";
}

class PlateSizing : public ::testing::TestWithParam<SizingCase>
{
};

TEST_P(PlateSizing, LinesHoldTheScaledLengthPlusFour)
{
    const SizingCase& c = GetParam();
    Plate plate;
    plate.prepare(c.fs);
    EXPECT_DOUBLE_EQ(plate.scale, c.fs / 29761.0);
    EXPECT_EQ(lineSizes(plate), c.lines);
    EXPECT_EQ(plate.predelay.buf.size(), c.predelay);
    EXPECT_EQ(plate.scaled(4453), c.delL1Read);
    EXPECT_EQ(plate.lengths.delL1, c.delL1Read);
    for (size_t i = 0; i < kBases.size(); ++i)
        EXPECT_EQ(static_cast<size_t>(plate.scaled(kBases[i])) + 4, c.lines[i]) << "base " << kBases[i];
}

INSTANTIATE_TEST_SUITE_P(Rates, PlateSizing,
    ::testing::Values(
        // At the reference rate every line is its base length.
        SizingCase { 29761.0, { 146, 111, 383, 281, 716, 4457, 1804, 3724, 952, 4221, 2660, 3167 }, 450, 4453 },
        SizingCase { 44100.0, { 214, 163, 566, 414, 1059, 6602, 2671, 5516, 1409, 6253, 3940, 4691 }, 665, 6598 },
        SizingCase { 48000.0, { 233, 177, 615, 451, 1152, 7186, 2907, 6004, 1533, 6805, 4288, 5105 }, 724, 7182 },
        // Tiny rates: lengths that round below 2 become 1, a line of 5 entries.
        SizingCase { 100.0, { 5, 5, 5, 5, 6, 19, 10, 16, 7, 18, 13, 15 }, 5, 15 },
        SizingCase { 1.0, { 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5 }, 4, 1 }));

TEST(Plate, CoefficientsFollowTheRate)
{
    Plate plate;
    plate.prepare(48000.0);
    EXPECT_NEAR(plate.lowCutCoef, 1.0 - std::exp(-2.0 * kPi * 150.0 / 48000.0), 1e-15);
    EXPECT_NEAR(plate.bandCoef, 1.0 - std::exp(-2.0 * kPi * 12000.0 / 48000.0), 1e-15);
    EXPECT_NEAR(plate.lengths.modDepth, 12.0 * 48000.0 / 29761.0, 1e-12);
    EXPECT_EQ(plate.lengths.modL, 1084);
    EXPECT_EQ(plate.lengths.modR, 1464);
}

TEST(Plate, ScaledRoundsHalfAwayAndFloorsAtOne)
{
    Plate plate;
    plate.scale = 0.5;
    EXPECT_EQ(plate.scaled(3), 2);   // 1.5 rounds up to 2 and stays
    EXPECT_EQ(plate.scaled(2), 1);   // 1
    EXPECT_EQ(plate.scaled(1), 1);   // 0.5 rounds to 1
    plate.scale = 0.1;
    EXPECT_EQ(plate.scaled(4), 1);   // 0.4 rounds to 0, replaced by 1
    EXPECT_EQ(plate.scaled(25), 3);  // 2.5 rounds away from zero
}

TEST(Plate, UnpreparedPlateIsSilent)
{
    Plate plate;
    double l = 1.0, r = 1.0;
    plate.process(1.0, 0.5, l, r);
    EXPECT_EQ(l, 0.0);
    EXPECT_EQ(r, 0.0);

    plate.prepare(0.0);
    plate.process(1.0, 0.5, l, r);
    EXPECT_EQ(l, 0.0);
    EXPECT_EQ(r, 0.0);
}

// The first sound reaches each output through the predelay (int(0.015 fs) + 1
// samples), the four diffusers and the modulated all-pass (all of which pass an
// impulse at once), then the first tap: delR1 at 266 on the left, delL1 at 353
// on the right, each read one sample after its write. Its value is the input
// after the low cut, the bandwidth filter, the diffuser gains and -0.7.
TEST(Plate, FirstEchoArrivesWhenAndHowTheTopologySays)
{
    const double fs = 29761.0;
    Plate plate;
    plate.prepare(fs);
    const Stereo out = runImpulse(plate, 2000, 0.5);

    const int predelay = static_cast<int>(0.015 * fs) + 1; // 447
    EXPECT_EQ(firstNonZero(out.left), predelay + 266 - 1);
    EXPECT_EQ(firstNonZero(out.right), predelay + 353 - 1);

    const double lowCut = 1.0 - std::exp(-2.0 * kPi * 150.0 / fs);
    const double band = 1.0 - std::exp(-2.0 * kPi * 12000.0 / fs);
    const double expected = -0.7 * 0.75 * 0.75 * 0.625 * 0.625 * band * (1.0 - lowCut);
    EXPECT_NEAR(expected, -0.137184721744285, 1e-12);
    EXPECT_NEAR(out.left[static_cast<size_t>(firstNonZero(out.left))], expected, 1e-6);
    EXPECT_NEAR(out.right[static_cast<size_t>(firstNonZero(out.right))], expected, 1e-6);
}

TEST(Plate, ImpulseGivesAFiniteDecayingStereoTail)
{
    const double fs = 48000.0;
    Plate plate;
    plate.prepare(fs);
    const int n = static_cast<int>(4.0 * fs);
    const Stereo out = runImpulse(plate, n, 0.5);

    double difference = 0.0;
    for (int i = 0; i < n; ++i)
    {
        ASSERT_TRUE(std::isfinite(out.left[static_cast<size_t>(i)])) << i;
        ASSERT_TRUE(std::isfinite(out.right[static_cast<size_t>(i)])) << i;
        difference += std::abs(out.left[static_cast<size_t>(i)] - out.right[static_cast<size_t>(i)]);
    }
    EXPECT_GT(difference, 0.1);

    const auto sec = static_cast<size_t>(fs);
    for (const auto* channel : { &out.left, &out.right })
    {
        const double early = energy(*channel, 0, sec);
        const double middle = energy(*channel, sec, 2 * sec);
        const double late = energy(*channel, 3 * sec, 4 * sec);
        EXPECT_GT(early, 0.0);
        EXPECT_GT(middle, 0.0); // the tank recirculates beyond its first pass
        EXPECT_LT(middle, early);
        EXPECT_LT(late, middle * 0.1);
    }
}

TEST(Plate, HigherDecayGivesALongerTail)
{
    const double fs = 48000.0;
    const auto sec = static_cast<size_t>(fs);
    Plate shortPlate, longPlate;
    shortPlate.prepare(fs);
    longPlate.prepare(fs);
    const Stereo shortOut = runImpulse(shortPlate, static_cast<int>(2 * sec), 0.0);
    const Stereo longOut = runImpulse(longPlate, static_cast<int>(2 * sec), 1.0);

    const double shortTail = energy(shortOut.left, sec, 2 * sec) + energy(shortOut.right, sec, 2 * sec);
    const double longTail = energy(longOut.left, sec, 2 * sec) + energy(longOut.right, sec, 2 * sec);
    EXPECT_GT(shortTail, 0.0); // decay 0 still feeds the tank back with 0.15
    EXPECT_GT(longTail, 1000.0 * shortTail);

    // The first arrival does not pass the feedback, so it is the same.
    const int first = firstNonZero(shortOut.left);
    EXPECT_EQ(first, firstNonZero(longOut.left));
    EXPECT_DOUBLE_EQ(shortOut.left[static_cast<size_t>(first)], longOut.left[static_cast<size_t>(first)]);
}

TEST(Plate, StaysFiniteAtTinyRates)
{
    for (double fs : { 1.0, 100.0, 1000.0 })
    {
        Plate plate;
        plate.prepare(fs);
        uint32_t seed = 1;
        for (int i = 0; i < 5000; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const double m = static_cast<int32_t>(seed) / 2147483648.0;
            double l = 0.0, r = 0.0;
            plate.process(m, 1.0, l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << "fs " << fs << " sample " << i;
            ASSERT_LT(std::abs(l) + std::abs(r), 100.0) << "fs " << fs << " sample " << i;
        }
    }
}

class PlateReuse : public ::testing::Test
{
protected:
    // Leaves the plate full of signal and its write positions spread out.
    static void excite(Plate& plate, int n)
    {
        uint32_t seed = 7;
        double l = 0.0, r = 0.0;
        for (int i = 0; i < n; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            plate.process(static_cast<int32_t>(seed) / 2147483648.0, 0.9, l, r);
        }
    }
};

TEST_F(PlateReuse, ClearSilencesAndKeepsWritePositions)
{
    Plate plate;
    plate.prepare(44100.0);
    excite(plate, 12345);

    std::vector<int32_t> before;
    for (const DelayLine* line : { &plate.in1, &plate.modL, &plate.delL1, &plate.delR2, &plate.predelay })
        before.push_back(line->pos);
    plate.clear();
    std::vector<int32_t> after;
    for (const DelayLine* line : { &plate.in1, &plate.modL, &plate.delL1, &plate.delR2, &plate.predelay })
        after.push_back(line->pos);
    EXPECT_EQ(before, after);
    EXPECT_NE(plate.delL1.pos, 0);
    EXPECT_EQ(plate.bandState, 0.0);
    EXPECT_EQ(plate.lowCutState, 0.0);
    EXPECT_EQ(plate.dampL, 0.0);
    EXPECT_EQ(plate.dampR, 0.0);
    EXPECT_EQ(plate.lfoPhase[0], 0.0);
    EXPECT_EQ(plate.lfoPhase[1], 0.0);

    // Silence in, silence out: no old tail survives.
    for (int i = 0; i < 20000; ++i)
    {
        double l = 1.0, r = 1.0;
        plate.process(0.0, 0.9, l, r);
        ASSERT_EQ(l, 0.0) << i;
        ASSERT_EQ(r, 0.0) << i;
    }
}

TEST_F(PlateReuse, ClearedPlateSoundsLikeAFreshOne)
{
    Plate used, fresh;
    used.prepare(44100.0);
    fresh.prepare(44100.0);
    excite(used, 9999);
    used.clear();

    const Stereo a = runImpulse(used, 30000, 0.7);
    const Stereo b = runImpulse(fresh, 30000, 0.7);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

TEST_F(PlateReuse, PreparingAgainResizesAndRestarts)
{
    Plate used, fresh;
    used.prepare(44100.0);
    excite(used, 5000);
    used.prepare(48000.0);
    fresh.prepare(48000.0);

    EXPECT_EQ(lineSizes(used), lineSizes(fresh));
    EXPECT_EQ(used.predelay.buf.size(), 724u);
    EXPECT_EQ(used.delL1.pos, 0);
    const Stereo a = runImpulse(used, 20000, 0.5);
    const Stereo b = runImpulse(fresh, 20000, 0.5);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}
