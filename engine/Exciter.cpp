/*
 * Sets both exciter high-passes to one frequency, runs them in place on local copies, and tests
 * for rest by a trial step.
 */
#include "Exciter.h"

#include "FilterDesign.h"

namespace ombrel
{

void Exciter::design(double hz, double fs) noexcept
{
    // Both filters share the frequency and a Q of 0.7.
    for (auto& f : highPass)
        design::highPass(f, hz, 0.7, fs);
}

void Exciter::reset() noexcept
{
    for (auto& f : highPass)
        f.reset();
}

void Exciter::process(double* s, int count, const ChainSettings& c) noexcept
{
    Biquad in = highPass[0], out = highPass[1];
    for (int i = 0; i < count; ++i)
        s[i] = step(in, out, c.exciterMix, s[i]);
    highPass[0] = in;
    highPass[1] = out;
}

bool Exciter::rests(const ChainSettings& c) const noexcept
{
    Biquad in = highPass[0], out = highPass[1];
    const double y = step(in, out, c.exciterMix, 0.0);
    // Rest needs every state word unchanged bit for bit and a silent output.
    return sameBits(in.s1, highPass[0].s1) && sameBits(in.s2, highPass[0].s2) && sameBits(out.s1, highPass[1].s1)
           && sameBits(out.s2, highPass[1].s2) && isSilent(y);
}

} // namespace ombrel
