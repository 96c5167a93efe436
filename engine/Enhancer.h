#pragma once

#include "OutputChain.h"

namespace ombrel
{

// Enhancer: a state-variable filter at 700 Hz whose low and high parts are
// raised by the contour controls. A view of the engine's records.
struct Enhancer
{
    double& g; // the filter's tan(pi f / fs)
    double& s1;
    double& s2;

    void prepare(double fs) noexcept;
    void reset() noexcept { s1 = s2 = 0.0; }

    // In place, count samples.
    void process(double* s, int count, const ChainSettings& c) noexcept;

    // Whether a silent input leaves the filter as it is and gives +0.
    bool rests(const ChainSettings& c) const noexcept;

private:
    static constexpr double kDamping = 5.0 / 3.0;

    static double step(double g, double& z1, double& z2, double lowGain, double highGain, double s) noexcept
    {
        const double hp = (s - (g + kDamping) * z1 - z2) / (1.0 + g * (g + kDamping));
        const double bp = g * hp + z1;
        const double lp = g * bp + z2;
        z1 = bp + g * hp;
        z2 = lp + g * bp;
        return lowGain * lp - kDamping * bp + highGain * hp;
    }
};

} // namespace ombrel
