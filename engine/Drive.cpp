/*
 * Designs the half-band decimation FIR and runs the drive stage: each output takes two internal
 * samples through the voicing low-pass and tanh into a doubled ring, which the FIR then reads as
 * one contiguous span.
 */
#include "Drive.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Maths.h"

namespace ombrel
{

void Drive::design(double (&taps)[kFirTaps]) noexcept
{
    constexpr int centre = kFirTaps / 2;
    double sum = 0.0;
    for (int i = 0; i < kFirTaps; ++i)
    {
        const int t = i - centre;
        // Half-band sinc: the centre tap is 0.5, and every other even t gives the sine of a
        // multiple of π, near zero.
        const double h = t == 0 ? 0.5 : std::sin(kPi * t / 2.0) / (kPi * t);
        const double w = 0.42 - 0.5 * std::cos(2.0 * kPi * i / (kFirTaps - 1))
                         + 0.08 * std::cos(4.0 * kPi * i / (kFirTaps - 1));
        taps[i] = h * w;
        sum += taps[i];
    }
    // Dividing by the sum makes the taps add to 1, so 0 Hz passes at unity.
    for (double& tap : taps)
        tap /= sum;
}

void Drive::reset() noexcept
{
    voicingLP.reset();
    std::fill(std::begin(ring), std::end(ring), 0.0);
    pos = 0;
    silentRun = kSilentRunCap;
}

void Drive::process(const double* a, const double* b, int count, const ChainSettings& c, double* out,
                    bool silentIn) noexcept
{
    // Judged from the state at entry, before the loop changes it.
    const bool quiet = silentIn && writesSilence(c);
    // Working copies: nothing the loop writes can then alias them.
    const double k = c.driveK, bias = c.driveBias, t0 = c.driveT0, outGain = c.outGain;
    Biquad lp = voicingLP;
    int32_t p = pos;
    const double* taps = fir;
    double* line = ring;
    for (int i = 0; i < count; ++i)
    {
        for (int j = 2 * i; j < 2 * i + 2; ++j)
        {
            const double y = lp.process(a[j]);
            const double u = std::tanh((y + b[j]) * k + bias) - t0;
            line[p] = u;
            line[p + kFirTaps] = u;
            p = p + 1 == kFirTaps ? 0 : p + 1;
        }
        double x = 0.0;
        // After the writes p points at the oldest entry, so r[0..kFirTaps) runs oldest to newest
        // without a wrap.
        const double* r = line + p;
#pragma omp simd reduction(+ : x)
        for (int t = 0; t < kFirTaps; ++t)
            x += taps[t] * r[t];
        out[i] = x * outGain;
    }
    voicingLP = lp;
    pos = p;
    silentRun = quiet ? addRun(silentRun, 2 * count) : 0;
}

bool Drive::writesSilence(const ChainSettings& c) const noexcept
{
    double y;
    if (!keepsState(voicingLP, 0.0, y))
        return false;
    // y + 0.0 matches process with b = +0, which also turns a -0 from the low-pass into +0.
    return isSilent(std::tanh((y + 0.0) * c.driveK + c.driveBias) - c.driveT0);
}

} // namespace ombrel
