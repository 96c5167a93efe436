#pragma once

namespace ombrel
{

// Filter record in transposed direct form II, coefficients normalised by a0.
// First-order sections use the same record with b2 = a2 = 0.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    double process(double x) noexcept
    {
        const double y = b0 * x + s1;
        s1 = b1 * x + s2 - a1 * y;
        s2 = b2 * x - a2 * y;
        return y;
    }

    // Pass-through with zero state.
    void reset() noexcept { *this = Biquad {}; }
};

} // namespace ombrel
