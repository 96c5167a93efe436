#include <algorithm>
#include <array>
#include <cmath>

#include "DenormalGuard.h"
#include "FilterDesign.h"
#include "Synth.h"

namespace ombrel
{
namespace
{

double fraction(double p) noexcept
{
    return p - std::floor(p);
}

// One tremolo shape at phase p.
double tremShape(int shape, bool triStereo, double p) noexcept
{
    switch (shape)
    {
        case 1: return fraction(p) < (triStereo ? 1.0 / 3.0 : 0.5) ? 1.0 : 0.0;
        case 2: return 1.0 - fraction(p);
        default: return 0.5 + 0.5 * std::cos(2.0 * kPi * p);
    }
}

// Left and right tremolo gains (before depth) at phase u.
void tremShapes(int shape, bool triStereo, double u, double& vl, double& vr) noexcept
{
    if (triStereo)
    {
        const double middle = 0.5 * tremShape(shape, true, u - 1.0 / 3.0);
        vl = tremShape(shape, true, u) + middle;
        vr = tremShape(shape, true, u - 2.0 / 3.0) + middle;
    }
    else
    {
        vl = tremShape(shape, false, u);
        vr = tremShape(shape, false, u - 0.5);
    }
}

// 1 / RMS of the left tremolo shape over 240 phases, so that every shape has
// unit RMS gain at full depth. Six possible values, computed once.
double tremNormalisation(bool triStereo, int shape) noexcept
{
    static const auto table = [] {
        std::array<std::array<double, 3>, 2> norms {};
        for (int tri = 0; tri < 2; ++tri)
            for (int sh = 0; sh < 3; ++sh)
            {
                double sum = 0.0;
                for (int i = 0; i < 240; ++i)
                {
                    double vl, vr;
                    tremShapes(sh, tri != 0, i / 240.0, vl, vr);
                    sum += vl * vl;
                }
                norms[static_cast<size_t>(tri)][static_cast<size_t>(sh)] = 1.0 / std::sqrt(sum / 240.0);
            }
        return norms;
    }();
    const int row = (shape == 1 || shape == 2) ? shape : 0; // any other shape acts as Sine
    return table[triStereo ? 1 : 0][static_cast<size_t>(row)];
}

// Antiderivative of tanh.
double logCosh(double x) noexcept
{
    const double a = std::abs(x);
    return a + std::log1p(std::exp(-2.0 * a));
}

bool calibrationInputsDiffer(const Params& a, const Params& b) noexcept
{
    return float(a.model) != float(b.model) || a.hammerStiffness != b.hammerStiffness
           || a.hammerForce != b.hammerForce || a.tineLevel != b.tineLevel || a.tineDecay != b.tineDecay
           || a.toneBarLevel != b.toneBarLevel || a.toneBarDecay != b.toneBarDecay || a.release != b.release
           || a.pickupDistance != b.pickupDistance || a.barkOnset != b.barkOnset
           || a.attackSoftness != b.attackSoftness || a.strikeLevel != b.strikeLevel
           || a.strikeDecay != b.strikeDecay;
}

} // namespace

void Synth::setParams(const Params& p)
{
    if (calibrationInputsDiffer(p, params))
        ++tuningVersion;
    params = p;

    voicingMut(2); // Korvo is built at the first parameter update, whatever the model
    const Voicing& v = voicingMut(p.model);
    const double fs = 0.5 * rate2;

    const bool rateChanged = rate2 != designedFor.rate;
    designedFor.rate = rate2;
    if (rateChanged)
    {
        design::peaking(peak450, 450.0, 0.5, std::pow(10.0, -14.0 / 40.0), fs);
        design::highShelf(shelf2k5, 2500.0, 0.7, std::pow(10.0, 16.0 / 40.0), fs);
        design::lowPass(lp8k5, 8500.0, 0.9, fs);
        for (auto& f : chorusLP)
            design::lowPass(f, 7000.0, 0.7, fs);
    }

    const double voicingHz = v.voicingLpHz * std::pow(2.0, 2.0 * p.harpTone);
    if (rateChanged || voicingHz != designedFor.voicingHz || v.voicingLpQ != designedFor.voicingQ)
    {
        design::lowPass(voicingLP, voicingHz, v.voicingLpQ, rate2);
        designedFor.voicingHz = voicingHz;
        designedFor.voicingQ = v.voicingLpQ;
    }

    const double bassGain = std::pow(10.0, 0.3 * std::min(double(p.bassBoost) + v.bassTrim, 1.0));
    if (rateChanged || bassGain != designedFor.bassGain)
    {
        design::lowShelf(bassShelf, 110.0, 0.7, bassGain, fs);
        designedFor.bassGain = bassGain;
    }

    const double exciterHz = 1500.0 * std::pow(2.0, 2.0 * p.exciterTune);
    if (rateChanged || exciterHz != designedFor.exciterHz)
    {
        for (auto& f : exciterHP)
            design::highPass(f, exciterHz, 0.7, fs);
        designedFor.exciterHz = exciterHz;
    }

    const double t = std::clamp(double(p.treble), -1.0, 1.0);
    if (rateChanged || t != designedFor.treble)
    {
        const double f1 = 700.0 * std::pow(12000.0 / 700.0, std::abs(t));
        design::tilt(trebleTilt, t >= 0.0 ? 700.0 : f1, t >= 0.0 ? f1 : 700.0, fs);
        designedFor.treble = t;
    }

    svfG = std::tan(kPi * 700.0 / fs);

    normalGain = v.normalTrim * p.korvoNormal;
    overtoneGain = 3.0f * std::min(p.korvoOvertone + v.overtoneTrim, 1.0f);

    tremNorm = tremNormalisation(p.tremMode != 0, p.tremShape);

    if (p.reverb > 0.0f && !plateOn)
        plate.clear();
    plateOn = p.reverb > 0.0f;

    symTarget = 0.5f * p.pickupSymmetry + v.pickupSym;
    if (symSmoothed < -1e8)
        symSmoothed = symTarget;

    {
        const double y = 4.0 * std::clamp(double(p.ampDrive), 0.0, 1.0);
        const int i = std::min(static_cast<int>(y), 3);
        const double f = y - i;
        ampIn = 1.622 * std::exp(std::log(gIn[i]) + (std::log(gIn[i + 1]) - std::log(gIn[i])) * f);
        ampOut = std::exp(std::log(gAll[i]) + (std::log(gAll[i + 1]) - std::log(gAll[i])) * f) / ampIn;
    }

    const double contour = std::pow(10.0, 0.5 * std::max({ 0.0f, p.contourLo, p.contourHi }));
    const double reach = contour * (normalGain + 6.4 * overtoneGain) * (double(p.volume) * double(p.volume))
                         * (16.8 + 25.2 * p.reverb) * (p.treble != 0.0f ? 12000.0 / 700.0 : 1.0)
                         * (1.0 + p.exciter);
    silenceThr = std::ldexp(1.0, -26) / std::max(reach, 1e-6);
}

void Synth::applyGhostCap()
{
    // Ghosts follow the key voices in the list: without more ghosts listed
    // than may sound, there is nothing to cap.
    const auto firstGhost = std::lower_bound(sounding.begin(), sounding.end(), kNumVoices);
    if (sounding.end() - firstGhost <= kMaxGhostsSounding)
        return;
    int count = 0;
    for (auto r = firstGhost; r != sounding.end(); ++r)
    {
        Voice& g = record(*r);
        if (g.active && !g.fading)
            scratch[static_cast<size_t>(count++)] = &g;
    }
    if (count <= kMaxGhostsSounding)
        return;
    const int quiet = count - kMaxGhostsSounding;
    std::nth_element(scratch.begin(), scratch.begin() + (quiet - 1), scratch.begin() + count,
                     [](const Voice* a, const Voice* b) { return a->level < b->level; });
    for (int i = 0; i < quiet; ++i)
    {
        Voice& g = *scratch[static_cast<size_t>(i)];
        g.fading = true;
        g.gainTarget = 0.0;
        g.gainCoef = fadeCoef;
    }
}

void Synth::render(float* left, float* right, int n)
{
    const DenormalGuard noDenormals;
    applyGhostCap();
    while (n > 0)
    {
        const int count = std::min(n, kChunk);
        symSmoothed += (symTarget - symSmoothed) * 0.25;
        std::fill(mixA, mixA + 2 * count, 0.0);
        std::fill(mixB, mixB + 2 * count, 0.0);
        renderSounding(2 * count);
        // Voices that fell silent leave the list.
        sounding.erase(std::remove_if(sounding.begin(), sounding.end(),
                                      [this](int32_t r) {
                                          if (record(r).active)
                                              return false;
                                          listed[static_cast<size_t>(r)] = 0;
                                          return true;
                                      }),
                       sounding.end());
        renderChain(left, right, count);
        left += count;
        right += count;
        n -= count;
    }
    storeLanes(); // between calls every record holds its voice's whole state
}

void Synth::renderChain(float* left, float* right, int count)
{
    const Params& p = params;
    const double fs = 0.5 * rate2;
    const double drive = p.drive;
    const double k = 12.0 * drive * drive + 0.25;
    const double bias = 0.6 * drive;
    const double t0 = std::tanh(0.6 * drive);
    const double outGain = 2.1 * (double(p.volume) * double(p.volume)) / k;
    const double tremStep = p.tremRate / fs;
    const double tremSmooth = 1.0 - std::exp(-1000.0 / rate2);
    const double samplesPerMs = fs / 1000.0;
    const bool enhancer = p.contourLo > 0.0f || p.contourHi > 0.0f;
    const double lowGain = std::pow(10.0, p.contourLo / 2.0);
    const double highGain = std::pow(10.0, p.contourHi / 2.0);
    const bool amp = p.amp > 0.5f;
    const int cabLength = static_cast<int>(cabIR.size());
    const bool tri = p.tremMode != 0;

    for (int i = 0; i < count; ++i)
    {
        for (int j = 2 * i; j < 2 * i + 2; ++j)
        {
            const double y = voicingLP.process(mixA[j]);
            const double u = std::tanh((y + mixB[j]) * k + bias) - t0;
            firRing[firPos] = u;
            firRing[firPos + kFirTaps] = u;
            firPos = firPos + 1 == kFirTaps ? 0 : firPos + 1;
        }
        double x = 0.0;
        const double* ring = firRing + firPos;
#pragma omp simd reduction(+ : x)
        for (int t = 0; t < kFirTaps; ++t)
            x += fir[t] * ring[t];
        x *= outGain;

        const double h = lp8k5.process(shelf2k5.process(peak450.process(x)));
        double s = normalGain * x + overtoneGain * h;
        s = trebleTilt.process(bassShelf.process(s));

        if (enhancer)
        {
            constexpr double damping = 5.0 / 3.0;
            const double g = svfG;
            const double hp = (s - (g + damping) * svfS1 - svfS2) / (1.0 + g * (g + damping));
            const double bp = g * hp + svfS1;
            const double lp = g * bp + svfS2;
            svfS1 = bp + g * hp;
            svfS2 = lp + g * bp;
            s = lowGain * lp - damping * bp + highGain * hp;
        }

        if (p.exciter > 0.0f)
        {
            const double hx = exciterHP[0].process(s);
            const double v = 6.0 * hx;
            const double w = 3.0 * hx * v / (v * v + 1.0) + std::tanh(v);
            s += 0.5 * p.exciter * exciterHP[1].process(w);
        }

        if (amp)
        {
            s *= ampIn;
            const double y = std::abs(s - ampPrev) > 1e-6 ? (logCosh(s) - logCosh(ampPrev)) / (s - ampPrev)
                                                           : std::tanh(0.5 * (ampPrev + s));
            ampPrev = s;
            cabHist[static_cast<size_t>(cabPos)] = y;
            cabHist[static_cast<size_t>(cabPos + cabLength)] = y;
            const double* hist = cabHist.data() + cabPos;
            const double* ir = cabIR.data();
            double sum = 0.0;
#pragma omp simd reduction(+ : sum)
            for (int t = 0; t < cabLength; ++t)
                sum += ir[t] * hist[t];
            cabPos = (cabPos > 0 ? cabPos : cabLength) - 1;
            s = sum * ampOut;
        }

        chorusBuf[static_cast<size_t>(chorusPos)] = static_cast<float>(s);
        double l = s, r = s;
        if (p.chorus > 0.0f)
        {
            double taps[3];
            for (int tap = 0; tap < 3; ++tap)
            {
                const double offset = 2.0 * kPi * tap / 3.0;
                const double delayMs = 9.0 + 2.5 * std::sin(2.0 * kPi * chorusPhase[0] + offset)
                                       + 0.25 * std::sin(2.0 * kPi * chorusPhase[1] + offset);
                const double q = chorusPos - delayMs * samplesPerMs + kChorusSize;
                const double base = std::floor(q);
                const double w = q - base;
                const int i0 = static_cast<int>(base) & (kChorusSize - 1); // modulo, never negative
                const int i1 = (i0 + 1) & (kChorusSize - 1);
                const double a = chorusBuf[static_cast<size_t>(i0)], b = chorusBuf[static_cast<size_t>(i1)];
                taps[tap] = chorusLP[tap].process(a + (b - a) * w);
            }
            const double mix = 0.7 * p.chorus;
            l = s + mix * (taps[0] + taps[1] - s);
            r = s + mix * (taps[1] + taps[2] - s);
            chorusPhase[0] += 0.3 / fs;
            if (chorusPhase[0] >= 1.0)
                chorusPhase[0] -= 1.0;
            chorusPhase[1] += 3.0 / fs;
            if (chorusPhase[1] >= 1.0)
                chorusPhase[1] -= 1.0;
        }
        chorusPos = chorusPos + 1 == kChorusSize ? 0 : chorusPos + 1;

        // At depth 0 the shapes are multiplied by zero: an exact zero without them.
        double vl = 0.0, vr = 0.0;
        if (p.tremDepth != 0.0f)
            tremShapes(p.tremShape, tri, tremPhase, vl, vr);
        tremPhase += tremStep;
        if (tremPhase >= 1.0)
            tremPhase -= 1.0;
        const double depth = p.tremDepth;
        tremGain[0] += (1.0 - depth + depth * tremNorm * vl - tremGain[0]) * tremSmooth;
        tremGain[1] += (1.0 - depth + depth * tremNorm * vr - tremGain[1]) * tremSmooth;
        l *= tremGain[0];
        r *= tremGain[1];

        if (plateOn)
        {
            double pl, pr;
            plate.process(0.5 * (l + r), p.reverbDecay, pl, pr);
            l += 0.9 * p.reverb * pl;
            r += 0.9 * p.reverb * pr;
        }

        left[i] = static_cast<float>(l);
        right[i] = static_cast<float>(r);
    }
}

} // namespace ombrel
