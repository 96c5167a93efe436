/*
 * Runs the 700 Hz contour filter in place and tests for rest by one trial step on copies of its
 * state.
 */
#include "Enhancer.h"

#include <cmath>

#include "Maths.h"

namespace ombrel
{

void Enhancer::prepare(double fs) noexcept
{
    // Prewarped: at 48 kHz, tan(π·700/48000) ≈ 0.0458.
    g = std::tan(kPi * 700.0 / fs);
}

void Enhancer::process(double* s, int count, const ChainSettings& c) noexcept
{
    double z1 = s1, z2 = s2;
    for (int i = 0; i < count; ++i)
        s[i] = step(g, z1, z2, c.lowGain, c.highGain, s[i]);
    s1 = z1;
    s2 = z2;
}

bool Enhancer::rests(const ChainSettings& c) const noexcept
{
    double z1 = s1, z2 = s2;
    const double y = step(g, z1, z2, c.lowGain, c.highGain, 0.0);
    return sameBits(z1, s1) && sameBits(z2, s2) && isSilent(y);
}

} // namespace ombrel
