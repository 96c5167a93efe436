#include "Plate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "Maths.h"

namespace ombrel
{
namespace
{

constexpr double kReferenceRate = 29761.0; // rate of the published delay lengths

// Base lengths of the lines; the modulated all-passes are 40 longer than
// their read centre so the swing stays inside the ring.
constexpr int32_t kIn1 = 142, kIn2 = 107, kIn3 = 379, kIn4 = 277;
constexpr int32_t kModLSize = 712, kModLRead = 672, kDelL1 = 4453, kApL = 1800, kDelL2 = 3720;
constexpr int32_t kModRSize = 948, kModRRead = 908, kDelR1 = 4217, kApR = 2656, kDelR2 = 3163;

constexpr double kInGain12 = 0.75, kInGain34 = 0.625;
constexpr double kModGain = 0.7;
constexpr double kTankApGain = 0.5;
constexpr double kDamping = 0.55;
constexpr double kModDepth = 12.0; // at the reference rate
constexpr double kLfoHzL = 0.8, kLfoHzR = 1.1;

std::array<DelayLine*, 13> allLines(Plate& p) noexcept
{
    return { &p.in1, &p.in2, &p.in3, &p.in4, &p.modL, &p.delL1, &p.apL, &p.delL2,
             &p.modR, &p.delR1, &p.apR, &p.delR2, &p.predelay };
}

void sizeLine(DelayLine& line, int32_t entries)
{
    line.buf.assign(static_cast<size_t>(entries), 0.0f);
    line.pos = 0;
}

// What process() does with each value it writes: nothing, or note its bits.
struct Unwatched
{
    void operator()(float) const noexcept {}
};

struct Watched
{
    uint32_t bits = 0;
    void operator()(float x) noexcept { bits |= std::bit_cast<uint32_t>(x); }
};

template <class Watch>
inline void write(DelayLine& line, float x, Watch& watch) noexcept
{
    watch(x);
    line.write(x);
}

// Input all-pass: the delayed signal passes with the feedforward gain.
template <class Watch>
inline double diffuse(DelayLine& line, int32_t delay, double gain, double input, Watch& watch) noexcept
{
    const double d = line.read(delay);
    const double v = input - gain * d;
    write(line, static_cast<float>(v), watch);
    return d + gain * v;
}

// Tank all-pass with a fractional, modulated delay around its centre.
template <class Watch>
inline double modulatedAllPass(DelayLine& line, int32_t centre, double depth, double phase, double input,
                               Watch& watch) noexcept
{
    const double delay = depth * std::sin(kTwoPi * phase) + centre;
    const auto whole = static_cast<int32_t>(delay);
    const double frac = delay - whole;
    const double a = line.read(whole);
    const double b = line.read(whole + 1);
    const double d = a + (b - a) * frac;
    const double v = input + kModGain * d;
    write(line, static_cast<float>(v), watch);
    return d - kModGain * v;
}

} // namespace

int32_t Plate::scaled(int32_t base) const noexcept
{
    const double length = scale * base;
    // lround gives less than 2 exactly when the length is below 1.5; the
    // negated test also sends a NaN to 1.
    if (!(length >= 1.5))
        return 1;
    return static_cast<int32_t>(std::lround(length));
}

void Plate::prepare(double sampleRate)
{
    // A rate that is not a positive number would give nonsense lengths and
    // modulation; the plate then stays unsized and silent.
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate))
    {
        for (DelayLine* line : allLines(*this))
        {
            line->buf.clear();
            line->pos = 0;
        }
        fs = 0.0;
        scale = 0.0;
        lowCutCoef = 0.0;
        bandCoef = 0.0;
        lengths = Lengths {};
        longestLine = 0;
        clear();
        return;
    }

    fs = sampleRate;
    scale = fs / kReferenceRate;
    lowCutCoef = 1.0 - std::exp(-kTwoPi * 150.0 / fs);
    bandCoef = 1.0 - std::exp(-kTwoPi * 12000.0 / fs);

    lengths.in1 = scaled(kIn1);
    lengths.in2 = scaled(kIn2);
    lengths.in3 = scaled(kIn3);
    lengths.in4 = scaled(kIn4);
    lengths.modL = scaled(kModLRead);
    lengths.delL1 = scaled(kDelL1);
    lengths.apL = scaled(kApL);
    lengths.delL2 = scaled(kDelL2);
    lengths.modR = scaled(kModRRead);
    lengths.delR1 = scaled(kDelR1);
    lengths.apR = scaled(kApR);
    lengths.delR2 = scaled(kDelR2);
    lengths.modDepth = kModDepth * scale;

    // Dattorro's published output taps, in the order the sums use them.
    const int32_t tapL[7] { 266, 2974, 1913, 1996, 1990, 187, 1066 };
    const int32_t tapR[7] { 353, 3627, 1228, 2673, 2111, 335, 121 };
    for (int t = 0; t < 7; ++t)
    {
        lengths.tapL[t] = scaled(tapL[t]);
        lengths.tapR[t] = scaled(tapR[t]);
    }

    sizeLine(in1, lengths.in1 + 4);
    sizeLine(in2, lengths.in2 + 4);
    sizeLine(in3, lengths.in3 + 4);
    sizeLine(in4, lengths.in4 + 4);
    sizeLine(modL, scaled(kModLSize) + 4); // the modulated lines are longer than their read centre
    sizeLine(delL1, lengths.delL1 + 4);
    sizeLine(apL, lengths.apL + 4);
    sizeLine(delL2, lengths.delL2 + 4);
    sizeLine(modR, scaled(kModRSize) + 4);
    sizeLine(delR1, lengths.delR1 + 4);
    sizeLine(apR, lengths.apR + 4);
    sizeLine(delR2, lengths.delR2 + 4);

    sizeLine(predelay, static_cast<int32_t>(0.015 * fs) + 4);

    longestLine = 0;
    for (DelayLine* line : allLines(*this))
        longestLine = std::max(longestLine, static_cast<int32_t>(line->buf.size()));
    clear();
}

void Plate::clear() noexcept
{
    for (DelayLine* line : allLines(*this))
        std::fill(line->buf.begin(), line->buf.end(), 0.0f);
    bandState = 0.0;
    lowCutState = 0.0;
    dampL = 0.0;
    dampR = 0.0;
    lfoPhase[0] = 0.0;
    lfoPhase[1] = 0.0;
    silentRun = longestLine;
}

void Plate::process(double m, double reverbDecay, double& left, double& right) noexcept
{
    Unwatched watch;
    run(m, reverbDecay, left, right, watch);
    silentRun = 0;
}

void Plate::processWatching(double m, double reverbDecay, double& left, double& right) noexcept
{
    Watched watch;
    run(m, reverbDecay, left, right, watch);
    const bool silent = watch.bits == 0
                        && (std::bit_cast<uint64_t>(lowCutState) | std::bit_cast<uint64_t>(bandState)
                            | std::bit_cast<uint64_t>(dampL) | std::bit_cast<uint64_t>(dampR))
                               == 0;
    silentRun = silent ? (silentRun < longestLine ? silentRun + 1 : silentRun) : 0;
}

void Plate::advanceLfos() noexcept
{
    lfoPhase[0] += kLfoHzL / fs;
    if (lfoPhase[0] >= 1.0)
        lfoPhase[0] -= 1.0;
    lfoPhase[1] += kLfoHzR / fs;
    if (lfoPhase[1] >= 1.0)
        lfoPhase[1] -= 1.0;
}

void Plate::skip(int count) noexcept
{
    if (predelay.buf.empty())
        return; // process() does nothing either
    for (DelayLine* line : allLines(*this))
        line->pos = static_cast<int32_t>((line->pos + count) % static_cast<int32_t>(line->buf.size()));
    for (int i = 0; i < count; ++i)
        advanceLfos();
}

template <class Watch>
void Plate::run(double m, double reverbDecay, double& left, double& right, Watch& watch) noexcept
{
    if (predelay.buf.empty())
    {
        left = right = 0.0;
        return;
    }

    const Lengths& len = lengths;
    const double feedback = 0.7 * reverbDecay + 0.15; // as rests() takes it

    // One-pole high-pass at 150 Hz: the residue of the low-pass.
    lowCutState += (m - lowCutState) * lowCutCoef;
    const double x = m - lowCutState;

    // Predelay: read two entries ahead of the advanced write position.
    write(predelay, static_cast<float>(x), watch);
    int32_t predelayRead = predelay.pos + 2;
    const auto predelaySize = static_cast<int32_t>(predelay.buf.size());
    if (predelayRead >= predelaySize)
        predelayRead -= predelaySize;
    const double r = predelay.buf[static_cast<size_t>(predelayRead)];

    bandState += (r - bandState) * bandCoef;

    double e = diffuse(in1, len.in1, kInGain12, bandState, watch);
    e = diffuse(in2, len.in2, kInGain12, e, watch);
    e = diffuse(in3, len.in3, kInGain34, e, watch);
    e = diffuse(in4, len.in4, kInGain34, e, watch);

    advanceLfos();

    // Left half, fed by the right half's output of the previous sample.
    const double fromRight = delR2.read(len.delR2);
    double y = modulatedAllPass(modL, len.modL, len.modDepth, lfoPhase[0], e + feedback * fromRight, watch);
    const double delayedL = delL1.read(len.delL1);
    write(delL1, static_cast<float>(y), watch);
    dampL += (delayedL - dampL) * kDamping;
    double y2 = diffuse(apL, len.apL, kTankApGain, dampL * feedback, watch);
    const double outL = delL2.read(len.delL2);
    write(delL2, static_cast<float>(y2), watch);

    // Right half, fed by this sample's left output.
    y = modulatedAllPass(modR, len.modR, len.modDepth, lfoPhase[1], e + feedback * outL, watch);
    const double delayedR = delR1.read(len.delR1);
    write(delR1, static_cast<float>(y), watch);
    dampR += (delayedR - dampR) * kDamping;
    y2 = diffuse(apR, len.apR, kTankApGain, dampR * feedback, watch);
    write(delR2, static_cast<float>(y2), watch);

    const int32_t* tl = len.tapL;
    left = static_cast<double>(delR1.read(tl[0])) + delR1.read(tl[1]) - apR.read(tl[2]) + delR2.read(tl[3])
        - delL1.read(tl[4]) - apL.read(tl[5]) - delL2.read(tl[6]);
    const int32_t* tr = len.tapR;
    right = static_cast<double>(delL1.read(tr[0])) + delL1.read(tr[1]) - apL.read(tr[2]) + delL2.read(tr[3])
        - delR1.read(tr[4]) - apR.read(tr[5]) - delR2.read(tr[6]);
}

} // namespace ombrel
