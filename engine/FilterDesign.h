/*
 * Inline biquad designs: each turns a frequency into radians per sample under the cap, forms the
 * cookbook numerator and denominator and divides by a0, or, for tilt, writes a first-order section
 * directly.
 */
#pragma once

#include <algorithm>
#include <cmath>

#include "Biquad.h"
#include "Maths.h"

namespace ombrel
{

// Audio-EQ-cookbook designs. Each sets the coefficients and keeps the
// filter's state; every frequency is capped at 0.45 times the rate.
namespace design
{

inline double cappedOmega(double hz, double rate) noexcept
{
    // At 48 kHz a 30 kHz request becomes 21.6 kHz, about 2.83 rad per sample.
    return 2.0 * kPi * std::min(hz, 0.45 * rate) / rate;
}

inline void set(Biquad& f, double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    // Dividing by a0 leaves an implied leading denominator coefficient of 1, which is not stored.
    f.b0 = b0 / a0;
    f.b1 = b1 / a0;
    f.b2 = b2 / a0;
    f.a1 = a1 / a0;
    f.a2 = a2 / a0;
}

// Low-pass at angular frequency w (radians per sample), as coefficients b0, b1, b2, a1, a2.
inline void lowPassCoefficients(double w, double q, double out[5]) noexcept
{
    const double cw = std::cos(w), alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    // Already divided by a0, so lowPass copies these as they are; b0 and b2 are half of b1.
    out[0] = 0.5 * (1.0 - cw) / a0;
    out[1] = (1.0 - cw) / a0;
    out[2] = 0.5 * (1.0 - cw) / a0;
    out[3] = -2.0 * cw / a0;
    out[4] = (1.0 - alpha) / a0;
}

inline void lowPass(Biquad& f, double hz, double q, double rate) noexcept
{
    double c[5];
    lowPassCoefficients(cappedOmega(hz, rate), q, c);
    f.b0 = c[0];
    f.b1 = c[1];
    f.b2 = c[2];
    f.a1 = c[3];
    f.a2 = c[4];
}

inline void highPass(Biquad& f, double hz, double q, double rate) noexcept
{
    const double w = cappedOmega(hz, rate);
    // b0 = b2 = -b1/2, so the numerator sums to zero and 0 Hz is blocked.
    const double cw = std::cos(w), alpha = std::sin(w) / (2.0 * q);
    set(f, 0.5 * (1.0 + cw), -(1.0 + cw), 0.5 * (1.0 + cw), 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
}

// Peaking EQ with amplitude A = 10^(dB/40).
inline void peaking(Biquad& f, double hz, double q, double amp, double rate) noexcept
{
    const double w = cappedOmega(hz, rate);
    // amp = 1 makes numerator and denominator equal: a flat response.
    const double cw = std::cos(w), alpha = std::sin(w) / (2.0 * q);
    set(f, 1.0 + alpha * amp, -2.0 * cw, 1.0 - alpha * amp, 1.0 + alpha / amp, -2.0 * cw, 1.0 - alpha / amp);
}

inline void lowShelf(Biquad& f, double hz, double q, double amp, double rate) noexcept
{
    const double w = cappedOmega(hz, rate);
    const double cw = std::cos(w), alpha = std::sin(w) / (2.0 * q);
    // With amp = 1 the numerator equals the denominator, (2 + r, -4 cos w, 2 - r), so the filter
    // passes the signal unchanged.
    const double r = 2.0 * std::sqrt(amp) * alpha;
    set(f,
        amp * ((amp + 1.0) - (amp - 1.0) * cw + r),
        2.0 * amp * ((amp - 1.0) - (amp + 1.0) * cw),
        amp * ((amp + 1.0) - (amp - 1.0) * cw - r),
        (amp + 1.0) + (amp - 1.0) * cw + r,
        -2.0 * ((amp - 1.0) + (amp + 1.0) * cw),
        (amp + 1.0) + (amp - 1.0) * cw - r);
}

inline void highShelf(Biquad& f, double hz, double q, double amp, double rate) noexcept
{
    const double w = cappedOmega(hz, rate);
    const double cw = std::cos(w), alpha = std::sin(w) / (2.0 * q);
    // As with lowShelf, amp = 1 gives identical numerator and denominator.
    const double r = 2.0 * std::sqrt(amp) * alpha;
    set(f,
        amp * ((amp + 1.0) + (amp - 1.0) * cw + r),
        -2.0 * amp * ((amp - 1.0) + (amp + 1.0) * cw),
        amp * ((amp + 1.0) + (amp - 1.0) * cw - r),
        (amp + 1.0) - (amp - 1.0) * cw + r,
        2.0 * ((amp - 1.0) - (amp + 1.0) * cw),
        (amp + 1.0) - (amp - 1.0) * cw - r);
}

// First-order shelf through zero and pole frequencies, unity gain at 0 Hz
// (bilinear transform of (1 + s/wz) / (1 + s/wp)).
inline void tilt(Biquad& f, double zeroHz, double poleHz, double rate) noexcept
{
    // 1/tan(πf/rate) is the bilinear transform's warped constant, capped like the other designs.
    const double kz = 1.0 / std::tan(kPi * std::min(zeroHz, 0.45 * rate) / rate);
    const double kp = 1.0 / std::tan(kPi * std::min(poleHz, 0.45 * rate) / rate);
    // At 0 Hz, (b0 + b1)/(1 + a1) = 1; at Nyquist, (b0 - b1)/(1 - a1) = kz/kp.
    f.b0 = (1.0 + kz) / (1.0 + kp);
    f.b1 = (1.0 - kz) / (1.0 + kp);
    f.b2 = 0.0;
    f.a1 = (1.0 - kp) / (1.0 + kp);
    f.a2 = 0.0;
}

} // namespace design
} // namespace ombrel
