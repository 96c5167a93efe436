#pragma once

#include <algorithm>
#include <cmath>

namespace ombrel
{

// Key index 0..72 of a MIDI note; notes outside 28..100 take the end keys.
inline int keyIndex(int note) noexcept
{
    return note < 28 ? 0 : std::min(note - 28, 72);
}

// Key position x = clamp((note - 28) / 72, 0, 1).
inline double keyPosition(int note) noexcept
{
    return std::clamp((note - 28) / 72.0, 0.0, 1.0);
}

// Position within the lower or upper half: 2x below the middle, 2x - 1 above.
inline double halfPosition(double x) noexcept
{
    return x < 0.5 ? 2.0 * x : 2.0 * x - 1.0;
}

// Geometric three-point rule over bottom / middle / top.
inline double anchor3(const float* a, double x) noexcept
{
    const double u = halfPosition(x);
    return x < 0.5 ? a[0] * std::pow(double(a[1]) / a[0], u) : a[1] * std::pow(double(a[2]) / a[1], u);
}

// Linear three-point rule over bottom / middle / top.
inline double lin3(const float* a, double x) noexcept
{
    const double u = halfPosition(x);
    return x < 0.5 ? a[0] + (double(a[1]) - a[0]) * u : a[1] + (double(a[2]) - a[1]) * u;
}

// Geometric two-point rule over bottom / top.
inline double geo2(const float* a, double x) noexcept
{
    return a[0] * std::pow(double(a[1]) / a[0], x);
}

} // namespace ombrel
