/*
 * Runs each sample through a tanh taken as the slope of its antiderivative between successive
 * inputs, then convolves the result directly with the cabinet response resampled to the device
 * rate. prepare() must run before process(), since it sizes ir and hist. setDrive() interpolates
 * the gains from tables. process() counts the trailing +0 outputs, so rests() and skip() can let
 * silent blocks pass by moving only the position.
 */
#include "AmpCabinet.h"

#include <algorithm>
#include <cmath>

#include "Maths.h"
#include "Tables.h"

namespace ombrel
{
namespace
{

// Antiderivative of tanh.
double logCosh(double x) noexcept
{
    const double a = std::abs(x);
    // Written as |x| plus log1p(exp(-2|x|)) so exp never overflows for large x. It differs from
    // log(cosh(x)) by the constant log 2, which cancels in tanhSlope's difference.
    return a + std::log1p(std::exp(-2.0 * a));
}

// The tanh of the step from prev to s: the slope of its antiderivative,
// or the tanh at the middle where the step is too short for that.
inline double tanhSlope(double prev, double s) noexcept
{
    // Example: prev = 0 and s = 2 give (2.018 - 0.693) / 2 ≈ 0.66, between tanh(0) and tanh(2).
    return std::abs(s - prev) > 1e-6 ? (logCosh(s) - logCosh(prev)) / (s - prev) : std::tanh(0.5 * (prev + s));
}

// Windowed-sinc resampling of the 48 kHz cabinet response to the device rate.
void resampleCabinet(double fs, std::vector<double>& ir)
{
    const double m = 48000.0 / fs;
    const int length = static_cast<int>(std::ceil(kCabLength / m));
    const double cutoff = std::min(fs / 48000.0, 1.0);
    // Example: at 96 kHz, m = 0.5 doubles the length while cutoff stays 1 and halfWidth is 16. At
    // 44.1 kHz, cutoff ≈ 0.919 lowers the band to the new Nyquist limit and widens halfWidth to
    // 18.
    const int halfWidth = static_cast<int>(std::ceil(16.0 / cutoff));
    ir.assign(static_cast<size_t>(length), 0.0);
    for (int j = 0; j < length; ++j)
    {
        const double s = j * m;
        const int centre = static_cast<int>(s);
        double sum = 0.0;
        for (int k = std::max(centre - halfWidth, 0); k <= std::min(centre + halfWidth, kCabLength - 1); ++k)
        {
            const double a = s - k;
            // A Hann window that reaches zero at halfWidth + 1, so the outermost taps weigh
            // little.
            const double window = 0.5 + 0.5 * std::cos(kPi * a / (halfWidth + 1));
            const double x = kPi * cutoff * a;
            const double sinc = a * cutoff == 0.0 ? 1.0 : std::sin(x) / x;
            sum += window * cutoff * sinc * kCab48[k];
        }
        // Scaling by m keeps the response's overall gain about the same at any rate, since the
        // number of taps grows by 1 / m.
        ir[static_cast<size_t>(j)] = m * sum;
    }
}

} // namespace

void AmpCabinet::prepare(double fs)
{
    resampleCabinet(fs, ir);
    // Twice the response length, so convolve() reads ir.size() values from any position without
    // wrapping.
    hist.assign(2 * ir.size(), 0.0);
    pos = 0;
    silentRun = kSilentRunCap;
}

void AmpCabinet::setDrive(double ampDrive) noexcept
{
    const double y = 4.0 * std::clamp(ampDrive, 0.0, 1.0);
    const int i = std::min(static_cast<int>(y), 3);
    const double f = y - i;
    ampIn = 1.622 * std::exp(std::log(gIn[i]) + (std::log(gIn[i + 1]) - std::log(gIn[i])) * f);
    // Example: drive 0.6 gives y = 2.4, i = 2 and f = 0.4, interpolating 40 % of the way from
    // entry 2 to entry 3 on a log scale. Drive 1 gives i = 3 and f = 1, which reaches entry 4
    // exactly.
    ampOut = std::exp(std::log(gAll[i]) + (std::log(gAll[i + 1]) - std::log(gAll[i])) * f) / ampIn;
}

void AmpCabinet::reset() noexcept
{
    ampPrev = 0.0;
    std::fill(hist.begin(), hist.end(), 0.0);
    silentRun = kSilentRunCap;
}

inline double AmpCabinet::convolve(int32_t at) const noexcept
{
    const int length = static_cast<int>(ir.size());
    const double* h = hist.data() + at;
    const double* r = ir.data();
    double sum = 0.0;
#pragma omp simd reduction(+ : sum)
    for (int t = 0; t < length; ++t)
        sum += r[t] * h[t];
    return sum;
}

void AmpCabinet::process(double* s, int count, bool silentIn) noexcept
{
    // With a silent input every tanh output is +0 but perhaps the first,
    // whose step starts from the previous input.
    const bool quiet = silentIn && isSilent(0.0 * ampIn);
    // With silent input, the run grows by count if the previous tanh input was silent. Otherwise
    // the first output may be nonzero, leaving count - 1. Any non-silent input resets the run to
    // 0.
    const int32_t run = !quiet ? 0 : isSilent(ampPrev) ? addRun(silentRun, count) : std::max(count - 1, 0);
    // Working copies: the buffers cannot alias them.
    const int length = static_cast<int>(ir.size());
    const double in = ampIn, out = ampOut;
    double prev = ampPrev;
    int32_t p = pos;
    double* h = hist.data();
    for (int i = 0; i < count; ++i)
    {
        const double x = s[i] * in;
        const double y = tanhSlope(prev, x);
        prev = x;
        h[p] = y;
        h[p + length] = y;
        // p holds the newest output and older outputs lie at higher positions, so r[0] meets the
        // newest and r[t] the output t samples older.
        const double sum = convolve(p);
        p = (p > 0 ? p : length) - 1;
        s[i] = sum * out;
    }
    ampPrev = prev;
    pos = p;
    silentRun = run;
}

bool AmpCabinet::rests() const noexcept
{
    const double x = 0.0 * ampIn;
    // Resting needs the whole history to be +0, which a run of at least ir.size() shows. It also
    // needs the next step, from ampPrev to a silent input, to give +0 through both stages.
    return silentRun >= static_cast<int32_t>(ir.size()) && isSilent(x) && isSilent(ampPrev)
           && isSilent(tanhSlope(ampPrev, x)) && isSilent(convolve(pos) * ampOut);
}

void AmpCabinet::skip(int count) noexcept
{
    const int length = static_cast<int>(ir.size());
    if (length > 0)
        pos = ((pos - count) % length + length) % length;
}

} // namespace ombrel
