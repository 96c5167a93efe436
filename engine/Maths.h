#pragma once

#include <cmath>
#include <numbers>

namespace ombrel
{

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

inline double dbToGain(double db) noexcept
{
    return std::pow(10.0, db / 20.0);
}

} // namespace ombrel
