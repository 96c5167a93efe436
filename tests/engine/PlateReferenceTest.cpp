/*
 * Checks the ring-buffer Plate sample by sample against an independent model that keeps every
 * line's whole history, so each delay is plain index subtraction. ReferencePlate::step follows the
 * same path: low cut, predelay, bandwidth low-pass, four input all-passes, then two cross-fed tank
 * halves, then seven output taps per channel. Each tank half has a modulated all-pass, delay,
 * damping, all-pass and delay. The test feeds 200 samples of LCG noise followed by silence for 2.5
 * seconds at four rates. Outputs must agree within 1e-9 while the reference peak exceeds 0.1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Plate.h"

using namespace ombrel;

namespace
{

constexpr double kTwoPi = 6.283185307179586;

// Each line as its whole history in time, so delays are plain index
// arithmetic with no ring: an independent model of the same topology.
struct History
{
    // One float per sample of the whole run, so each write is rounded to float.
    std::vector<float> h;

    explicit History(int n) : h(static_cast<size_t>(n), 0.0f) {}

    // Written `delay` samples before sample t (read before this sample's write).
    double before(int t, int delay) const
    {
        const int k = t - delay;
        // Anything before time zero reads as 0, so every line starts empty.
        return k < 0 ? 0.0 : h[static_cast<size_t>(k)];
    }

    // Tap taken after sample t's write: delay 1 is the value just written.
    double after(int t, int delay) const { return before(t + 1, delay); }

    // t must be below the length given at construction; each t is written once.
    void put(int t, double v) { h[static_cast<size_t>(t)] = static_cast<float>(v); }
};

struct ReferencePlate
{
    double fs, scale;
    History in1, in2, in3, in4, modL, delL1, apL, delL2, modR, delR1, apR, delR2, pre;
    double lowCut = 0.0, band = 0.0, dampL = 0.0, dampR = 0.0, phaseL = 0.0, phaseR = 0.0;

    // scale = rate / 29761, so at 29761 Hz every delay is its base length.
    ReferencePlate(double rate, int n)
        : fs(rate), scale(rate / 29761.0), in1(n), in2(n), in3(n), in4(n), modL(n), delL1(n), apL(n),
          delL2(n), modR(n), delR1(n), apR(n), delR2(n), pre(n)
    {
    }

    int D(int base) const
    {
        // Rounds half away from zero; results below 2 become 1. For example, at 48000 Hz, 4453 ×
        // 1.6128 rounds to 7182.
        const long v = std::lround(scale * base);
        return v < 2 ? 1 : static_cast<int>(v);
    }

    static double allPass(History& line, int t, int delay, double g, double input)
    {
        const double d = line.before(t, delay);
        // The line stores input - g·d and the output is d + g·v, the all-pass form used
        // throughout.
        const double v = input - g * d;
        line.put(t, v);
        return d + g * v;
    }

    double modulated(History& line, int t, int centre, double phase, double input) const
    {
        // The read point swings ±12·scale samples around centre with the LFO. The fraction w
        // blends the samples at delays i and i + 1.
        const double o = 12.0 * scale * std::sin(kTwoPi * phase) + centre;
        const int i = static_cast<int>(o);
        const double w = o - i;
        const double a = line.before(t, i);
        const double b = line.before(t, i + 1);
        const double d = a + (b - a) * w;
        // Feedback +0.7 into the line and feedforward -0.7 out, the same all-pass form with a
        // moving delay.
        const double v = input + 0.7 * d;
        line.put(t, v);
        return d - 0.7 * v;
    }

    void step(int t, double m, double decay, double& left, double& right)
    {
        // Maps decay 0 to 1 onto tank feedback 0.15 to 0.85.
        const double f = 0.7 * decay + 0.15;
        // One-pole low-pass at 150 Hz; subtracting it from the input leaves a high-passed signal.
        lowCut += (m - lowCut) * (1.0 - std::exp(-kTwoPi * 150.0 / fs));
        pre.put(t, m - lowCut);
        // Predelay of int(0.015 fs) + 1 samples, for example 447 at 29761 Hz.
        const double r = pre.before(t, static_cast<int>(0.015 * fs) + 1);
        // One-pole low-pass at 12 kHz, the bandwidth filter ahead of the diffusers.
        band += (r - band) * (1.0 - std::exp(-kTwoPi * 12000.0 / fs));

        double e = allPass(in1, t, D(142), 0.75, band);
        e = allPass(in2, t, D(107), 0.75, e);
        e = allPass(in3, t, D(379), 0.625, e);
        e = allPass(in4, t, D(277), 0.625, e);

        // LFOs at 0.8 and 1.1 Hz, wrapped into [0, 1).
        phaseL += 0.8 / fs;
        if (phaseL >= 1.0)
            phaseL -= 1.0;
        phaseR += 1.1 / fs;
        if (phaseR >= 1.0)
            phaseR -= 1.0;

        // The right half's last line, read before this sample's write, feeds the left half and
        // closes the loop.
        const double fb = delR2.before(t, D(3163));
        double y = modulated(modL, t, D(672), phaseL, e + f * fb);
        const double l1 = delL1.before(t, D(4453));
        delL1.put(t, y);
        dampL += (l1 - dampL) * 0.55;
        double y2 = allPass(apL, t, D(1800), 0.5, dampL * f);
        // Read before its write, so the right half receives the previous pass of the left half.
        const double b1 = delL2.before(t, D(3720));
        delL2.put(t, y2);

        y = modulated(modR, t, D(908), phaseR, e + f * b1);
        const double r1 = delR1.before(t, D(4217));
        delR1.put(t, y);
        dampR += (r1 - dampR) * 0.55;
        y2 = allPass(apR, t, D(2656), 0.5, dampR * f);
        delR2.put(t, y2);

        // Taps are read after all writes for this sample, so delay 1 gives the value just stored.
        left = delR1.after(t, D(266)) + delR1.after(t, D(2974)) - apR.after(t, D(1913)) + delR2.after(t, D(1996))
            - delL1.after(t, D(1990)) - apL.after(t, D(187)) - delL2.after(t, D(1066));
        right = delL1.after(t, D(353)) + delL1.after(t, D(3627)) - apL.after(t, D(1228)) + delL2.after(t, D(2673))
            - delR1.after(t, D(2111)) - apR.after(t, D(335)) - delR2.after(t, D(121));
    }
};

} // namespace

// The ring-buffer plate against the history model, through several trips
// round the tank so feedback, damping, modulation and taps all take part.
class PlateReference : public ::testing::TestWithParam<double>
{
};

TEST_P(PlateReference, MatchesTheHistoryModel)
{
    const double fs = GetParam();
    // 2.5 seconds covers several trips round the longest lines at every rate tested.
    const int n = static_cast<int>(2.5 * fs);
    Plate plate;
    plate.prepare(fs);
    ReferencePlate reference(fs, n);

    uint32_t seed = 99;
    double worst = 0.0;
    double peak = 0.0;
    for (int t = 0; t < n; ++t)
    {
        double m = 0.0;
        if (t < 200)
        {
            seed = seed * 1664525u + 1013904223u;
            // The 32-bit LCG state reinterpreted as signed and divided by 2^31 gives noise in [-1,
            // 1).
            m = static_cast<int32_t>(seed) / 2147483648.0;
        }
        const double decay = 0.8;
        double l = 0.0, r = 0.0, refL = 0.0, refR = 0.0;
        plate.process(m, decay, l, r);
        reference.step(t, m, decay, refL, refR);
        worst = std::max({ worst, std::abs(l - refL), std::abs(r - refR) });
        peak = std::max({ peak, std::abs(refL), std::abs(refR) });
    }
    EXPECT_GT(peak, 0.1);
    // Tight enough that any difference in delay length, tap or coefficient would show.
    EXPECT_LT(worst, 1e-9);
}

// Names each instance by its integer rate, for example 44100.
INSTANTIATE_TEST_SUITE_P(Rates, PlateReference, ::testing::Values(29761.0, 44100.0, 48000.0, 96000.0),
    [](const ::testing::TestParamInfo<double>& test) { return std::to_string(static_cast<int>(test.param)); });
