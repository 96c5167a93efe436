/*
 * Runs the three-tap chorus over a block: each input goes into the ring, each tap reads it back at
 * a swept delay through linear interpolation and its low-pass, and the taps' sums are mixed into
 * left and right. State is copied into locals for the loop and written back after it. rests and
 * skip let a caller pass silent blocks by moving only the position and the sweeps.
 */
#include "Chorus.h"

#include <algorithm>
#include <cmath>

#include "FilterDesign.h"
#include "Limits.h"
#include "Maths.h"

namespace ombrel
{

void Chorus::prepare(double fs) noexcept
{
    for (auto& f : lowPass)
        design::lowPass(f, 7000.0, 0.7, fs);
}

void Chorus::reset() noexcept
{
    std::fill(buf.begin(), buf.end(), 0.0f);
    pos = 0;
    phase[0] = phase[1] = 0.0;
    for (auto& f : lowPass)
        f.reset();
    // A fresh ring holds only +0, so it counts as a full silent run.
    silentRun = kSilentRunCap;
}

void Chorus::process(const double* s, double* l, double* r, int count, const ChainSettings& c, bool silentIn) noexcept
{
    // Working copies: the buffers cannot alias them.
    float* ring = buf.data();
    int32_t p = pos;
    double ph[2] { phase[0], phase[1] };
    Biquad lp[3] { lowPass[0], lowPass[1], lowPass[2] };
    for (int i = 0; i < count; ++i)
    {
        ring[p] = static_cast<float>(s[i]);
        l[i] = r[i] = s[i];
        if (c.chorus)
        {
            double taps[3];
            for (int tap = 0; tap < 3; ++tap)
            {
                const double offset = 2.0 * kPi * tap / 3.0;
                // The delay swings between 6.25 and 11.75 ms.
                const double delayMs = 9.0 + 2.5 * std::sin(2.0 * kPi * ph[0] + offset)
                                       + 0.25 * std::sin(2.0 * kPi * ph[1] + offset);
                // Adding kChorusSize keeps q positive while the delay is shorter than the ring;
                // the mask below then wraps it.
                const double q = p - delayMs * c.samplesPerMs + kChorusSize;
                const double base = std::floor(q);
                const double w = q - base;
                const int i0 = static_cast<int>(base) & (kChorusSize - 1); // modulo, never negative
                const int i1 = (i0 + 1) & (kChorusSize - 1);
                const double a = ring[i0], b = ring[i1];
                taps[tap] = lp[tap].process(a + (b - a) * w);
            }
            // chorusMix 0 gives the dry signal, 1 the two taps' sum alone; tap 1 feeds both sides.
            l[i] = s[i] + c.chorusMix * (taps[0] + taps[1] - s[i]);
            r[i] = s[i] + c.chorusMix * (taps[1] + taps[2] - s[i]);
            // The sweeps advance only while the chorus is on; when off their phases hold.
            sweep(ph, c);
        }
        p = p + 1 == kChorusSize ? 0 : p + 1;
    }
    pos = p;
    phase[0] = ph[0];
    phase[1] = ph[1];
    for (int tap = 0; tap < 3; ++tap)
        lowPass[tap] = lp[tap];
    silentRun = silentIn ? addRun(silentRun, count) : 0;
}

bool Chorus::rests(const ChainSettings& c) const noexcept
{
    // Fewer than kChorusSize +0 writes leave older, possibly non-zero, entries that a tap could
    // read.
    if (silentRun < kChorusSize)
        return false;
    if (!c.chorus)
        return true; // the signal passes as it is
    // Every tap reads +0 from the ring, wherever the sweeps stand.
    double taps[3];
    for (int tap = 0; tap < 3; ++tap)
        if (!keepsState(lowPass[tap], 0.0, taps[tap]))
            return false;
    const double s = 0.0;
    return isSilent(s + c.chorusMix * (taps[0] + taps[1] - s)) && isSilent(s + c.chorusMix * (taps[1] + taps[2] - s));
}

void Chorus::skip(int count, const ChainSettings& c) noexcept
{
    // The mask needs kChorusSize to be a power of two, as in process.
    pos = (pos + count) & (kChorusSize - 1);
    if (c.chorus)
        for (int i = 0; i < count; ++i)
            sweep(phase, c);
}

} // namespace ombrel
