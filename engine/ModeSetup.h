#pragma once

#include <algorithm>
#include <cmath>

#include "Maths.h"
#include "Synth.h"

namespace ombrel
{

// Modes above this frequency are switched off: inaudible, and close to the
// internal Nyquist rate at low device rates.
constexpr double kModeMaxHz = 18000.0;

// A mode that neither takes input nor gives output.
inline void switchOffMode(Mode& m) noexcept
{
    m.re = 0.0;
    m.im = 0.0;
    m.freeCos = 1.0;
    m.freeSin = 0.0;
    m.dampCos = 1.0;
    m.dampSin = 0.0;
    m.dispGain = 0.0;
    m.outIm = 0.0;
    m.forceGain = 0.0;
    m.outRe = 0.0;
}

// Rotations for frequency f (Hz), 60 dB decay t60 (s) with the damper lifted,
// and at most dampCap (s) with the damper down. Leaves the state and the
// weights alone.
inline void setUpMode(Mode& m, double f, double t60, double dampCap, double dt) noexcept
{
    const double w = kTwoPi * f * dt;
    const double rFree = std::exp(-kLn1000Modes * dt / t60);
    const double rDamp = std::exp(-kLn1000Modes * dt / std::min(t60, dampCap));
    m.freeCos = rFree * std::cos(w);
    m.freeSin = rFree * std::sin(w);
    m.dampCos = rDamp * std::cos(w);
    m.dampSin = rDamp * std::sin(w);
    m.dispGain = 1.0 / (kTwoPi * f);
}

// Sets the mode up, or switches it off above kModeMaxHz; true when it sounds.
// The caller sets the weights of a mode that sounds.
inline bool setUpModeIfAudible(Mode& m, double f, double t60, double dampCap, double dt) noexcept
{
    if (f > kModeMaxHz)
    {
        switchOffMode(m);
        return false;
    }
    setUpMode(m, f, t60, dampCap, dt);
    return true;
}

inline void setModeWeights(Mode& m, double outIm, double forceGain, double outRe) noexcept
{
    m.outIm = outIm;
    m.forceGain = forceGain;
    m.outRe = outRe;
}

} // namespace ombrel
