#pragma once

#include <cmath>
#include <numbers>

namespace ombrel
{

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// ln(1000): the exponent of a decay by 60 dB. The modes and the release
// partials use it to two decimals, the attack lines and the hammer-noise
// resonators to four; both roundings are part of the sound.
constexpr double kLn1000Modes = 6.91;
constexpr double kLn1000Lines = 6.9078;

inline double dbToGain(double db) noexcept
{
    return std::pow(10.0, db / 20.0);
}

} // namespace ombrel
