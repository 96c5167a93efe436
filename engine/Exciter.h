#pragma once

#include <cmath>

#include "Biquad.h"
#include "OutputChain.h"

namespace ombrel
{

// Exciter: the highs above the tune frequency, saturated, high-passed again
// and added to the signal. A view of the engine's records.
struct Exciter
{
    Biquad (&highPass)[2];

    void design(double hz, double fs) noexcept;
    void reset() noexcept;

    // In place, count samples.
    void process(double* s, int count, const ChainSettings& c) noexcept;

    // Whether a silent input leaves both filters as they are and gives +0.
    bool rests(const ChainSettings& c) const noexcept;

private:
    static double step(Biquad& in, Biquad& out, double mix, double s) noexcept
    {
        const double hx = in.process(s);
        const double v = 6.0 * hx;
        const double w = 3.0 * hx * v / (v * v + 1.0) + std::tanh(v);
        return s + mix * out.process(w);
    }
};

} // namespace ombrel
