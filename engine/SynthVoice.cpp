#include <algorithm>
#include <cmath>

#include "FilterDesign.h"
#include "Synth.h"

namespace ombrel
{

// The body of step(), inlined into the per-sample voice loop.
[[gnu::always_inline]] static inline double stepVoice(Synth::Voice& v, bool damperOn, double& directOut, double dt,
                                                double damperCoef)
{
    if (v.contact)
    {
        const double d = v.hammerPos - v.modes[kTine].dispGain * v.modes[kTine].im;
        double force = 0.0;
        if (d > 0.0)
        {
            force = v.hammerK * std::pow(d, v.hammerExponent);
            v.contactSeen = true;
        }
        else if (v.contactSeen)
        {
            v.contact = false;
        }
        if (v.contactLeft-- <= 1)
            v.contact = false;

        const double impulse = force * dt;
        v.hammerVel -= v.hammerInvMass * impulse;
        v.hammerPos += v.hammerVel * dt;
        for (auto& m : v.modes)
            m.re += m.forceGain * impulse;
    }

    const double target = damperOn ? 1.0 : 0.0;
    v.damper += (target - v.damper) * damperCoef;
    if (std::abs(target - v.damper) < 1e-12)
        v.damper = target;

    directOut = 0.0;
    if (v.modeMask == 0)
        return 0.0;

    double pickup = 0.0;
    double direct = 0.0;
    const double damper = v.damper;
    const auto rotate = [&](Mode& m, double c, double s) {
        const double re = m.re * c - m.im * s;
        const double im = m.re * s + m.im * c;
        m.re = re;
        m.im = im;
        pickup += m.outIm * im;
        direct += m.outRe * re;
    };
    // The damper is usually fully lifted or fully down: skip the cross-fade then.
    if (damper == 0.0)
    {
        for (uint32_t bits = v.modeMask; bits != 0; bits &= bits - 1)
        {
            Mode& m = v.modes[__builtin_ctz(bits)];
            rotate(m, m.freeCos, m.freeSin);
        }
    }
    else if (damper == 1.0)
    {
        for (uint32_t bits = v.modeMask; bits != 0; bits &= bits - 1)
        {
            Mode& m = v.modes[__builtin_ctz(bits)];
            rotate(m, m.dampCos, m.dampSin);
        }
    }
    else
    {
        for (uint32_t bits = v.modeMask; bits != 0; bits &= bits - 1)
        {
            Mode& m = v.modes[__builtin_ctz(bits)];
            rotate(m, m.freeCos + (m.dampCos - m.freeCos) * damper, m.freeSin + (m.dampSin - m.freeSin) * damper);
        }
    }
    directOut = direct;
    return pickup;
}

double Synth::step(Voice& v, bool damperOn, double& directOut) const
{
    return stepVoice(v, damperOn, directOut, dt, damperCoef);
}

namespace
{

// Rotates z by r without the library's NaN-recovery path.
inline void rotate(cplx& z, const cplx& r) noexcept
{
    const double re = z.real() * r.real() - z.imag() * r.imag();
    const double im = z.real() * r.imag() + z.imag() * r.real();
    z = cplx(re, im);
}

// Interpolated kLineDb level of line j of a key at curved velocity vs.
double lineDb(int key, int j, double vs) noexcept
{
    int seg = 6;
    for (int i = 0; i < 6; ++i)
        if (vs <= kLineVel[i + 1])
        {
            seg = i;
            break;
        }
    const double lo = kLineVel[seg], hi = kLineVel[seg + 1];
    const double t = std::clamp((vs - lo) / (hi - lo), 0.0, 1.0);
    const float* db = kLineDb[key][j];
    return db[seg] + t * (double(db[seg + 1]) - db[seg]);
}

} // namespace

void Synth::startLines(Voice& v)
{
    v.linesPending = false;
    v.lineFade = 0;
    const Mode& m0 = v.modes[kTine];
    const Mode& m3 = v.modes[kToneBar];
    const double amp = std::abs(cplx(m0.re * m0.outIm + m3.re * m3.outIm, m0.im * m0.outIm + m3.im * m3.outIm));
    for (int j = 0; j < kNumLines; ++j)
    {
        const double db = lineDb(v.lineKey, j, v.strikeVel);
        const double a = db > -110.0 ? dbToGain(db) * params.attackLines * v.linesLevel * v.gainTarget
                                           * amp / v.refAmp
                                     : 0.0;
        v.lines[j] = cplx(a, 0.0);
    }
}

void Synth::renderVoice(Voice& v, int n)
{
    const bool damperOn = !v.keyDown && !pedalDown;
    const Mode& tine = v.modes[kTine];
    const Mode& bar = v.modes[kToneBar];
    const double magnitude = std::sqrt(tine.re * tine.re + tine.im * tine.im + bar.re * bar.re + bar.im * bar.im);

    if (v.airRef < 0.0 && !v.contact)
        v.airRef = magnitude + 1e-30;
    if (v.linesPending && !v.contact)
        startLines(v);

    v.lineCount = 0;
    const double lineFloor = (silenceThr / 24.0) * (silenceThr / 24.0);
    for (int j = 0; j < kNumLines; ++j)
    {
        if (std::norm(v.lines[j]) > lineFloor)
            v.lineIdx[v.lineCount++] = j;
        else
            v.lines[j] = 0.0;
    }

    double air = 0.0;
    if (v.airLevel > 0.0 && v.airRef > 0.0)
        air = std::min(magnitude / v.airRef, 1.0) * v.airLevel;

    const cplx* lineRot = damperOn ? v.lineDamped : v.lineFree;
    double peak = 0.0;

    for (int i = 0; i < n; ++i)
    {
        double modal;
        const double p = stepVoice(v, damperOn, modal, dt, damperCoef);
        const double c = p + symSmoothed + v.symOffset;
        v.gain += (v.gainTarget - v.gain) * v.gainCoef;

        const double pickup = 1.0 / (c * c + 1.0);
        const double xA = (pickup - v.prevPickup) * v.pickupGain * v.gain;
        mixA[i] += xA;
        v.prevPickup = pickup;

        double glock = 0.0;
        if (v.glockOn)
            for (int m = kGlock0; m < kNumModes; ++m)
                glock += v.modes[m].re;
        const double r6 = v.modes[kBellCompanion].re;
        const double u = p * v.directScale;
        const double xB =
            ((1.0 + 2.9 * u + u * u) * r6 + glock + (1.0 + 1.6 * u + u * u) * (modal - glock - r6)) * v.gain;
        double direct = xB; // this sample's whole direct-mix output, added once below
        peak = std::max({ peak, std::abs(xA), std::abs(xB) });

        if (v.lineCount > 0)
        {
            double sum = 0.0;
            for (int l = 0; l < v.lineCount; ++l)
            {
                const int j = v.lineIdx[l];
                rotate(v.lines[j], lineRot[j]);
                sum += v.lines[j].imag();
            }
            if (v.lineFade < rampLen)
            {
                ++v.lineFade;
                sum *= 0.5 - 0.5 * std::cos(kPi * v.lineFade / rampLen);
            }
            direct += sum;
            peak = std::max(peak, std::abs(sum));
        }

        if (air > 1e-9)
        {
            for (int r = 0; r < 3; ++r)
                rotate(v.airRot[r], v.airStep[r]);
            const double s = 2.0 * v.airRot[2].imag();
            const double comb = std::abs(s) > 1e-4 ? (v.airRot[0].imag() - v.airRot[1].imag()) / s : v.airCount;
            const double xC = v.gain * air * comb;
            direct += xC;
            peak = std::max(peak, std::abs(xC));
        }
        mixB[i] += direct;
    }

    if (air > 0.0)
    {
        v.airLevel *= std::pow(v.airDecay, n);
        for (auto& rot : v.airRot)
            rot /= std::abs(rot);
    }
    if (v.noiseSamples > 0)
        renderNoise(v, n);
    if (v.relSamples > 0)
        renderRelease(v, n);
    if (v.tickLevel > 1e-10)
        renderTick(v, n);
    endIfSilent(v, n, peak);
}

// One sample of the hammer-noise resonators driven by e; returns their sum.
// The resonators are independent, so the loop runs several at once.
[[gnu::always_inline]] static inline double resonateBank(Synth::Voice& v, double e) noexcept
{
    double sum = 0.0;
    const int count = v.bankCount;
#pragma omp simd reduction(+ : sum)
    for (int r = 0; r < count; ++r)
    {
        const double y = v.bankA[r] * v.bankY1[r] - v.bankB[r] * v.bankY2[r] + v.bankIn[r] * e;
        v.bankY2[r] = v.bankY1[r];
        v.bankY1[r] = y;
        sum += y;
    }
    return sum;
}

// Built twice (see OMBREL_AVX2_CLONES): the resonator bank runs four
// resonators per instruction where the CPU allows.
OMBREL_AVX2_CLONES
void Synth::renderNoise(Voice& v, int n)
{
    const bool bank = v.bankCount > 0;
    for (int i = 0; i < n; ++i)
    {
        double x = drawNoise(rngB);
        if (v.noiseHpCoef > 0.0)
        {
            const double y = (v.noiseHp + x - v.noisePrevX) * v.noiseHpCoef;
            v.noisePrevX = x;
            v.noiseHp = y;
            x = y;
        }
        v.noiseLp1 += (x - v.noiseLp1) * v.noiseLpCoef;
        v.noiseLp2 += (v.noiseLp1 - v.noiseLp2) * v.noiseLpCoef;
        double h = v.noiseLp2;
        if (bank)
        {
            v.noiseLp3 += (v.noiseLp2 - v.noiseLp3) * v.noiseLpCoef;
            v.noiseLp4 += (v.noiseLp3 - v.noiseLp4) * v.noiseLpCoef;
            h = v.noiseLp4;
        }
        v.noiseEnv += (v.thudAmp + v.noiseLevel - v.noiseEnv) * 0.01;
        const double e = h * v.noiseGain * v.noiseEnv;
        double o = v.noiseDirect * e;
        if (bank)
        {
            mixB[i] += o + resonateBank(v, e);
        }
        else
        {
            mixA[i] += o;
        }
        v.noiseLevel *= v.noiseDecay;
        v.thudAmp *= v.thudDecay;
        --v.noiseSamples;
    }

    if (v.noiseSamples >= 1 && bank)
    {
        double energy = 0.0;
        for (int r = 0; r < v.bankCount; ++r)
            energy += v.bankY1[r] * v.bankY1[r] + v.bankY2[r] * v.bankY2[r];
        if (v.noiseLevel < 1e-6 && v.thudAmp < 1e-6 && energy * v.bankCount < silenceThr * silenceThr)
            v.noiseSamples = 0;
    }
}

void Synth::renderRelease(Voice& v, int n)
{
    const double fastDecay = std::exp(-200.0 * dt);
    const double slowDecay = std::exp(-dt / v.relTau);
    if (v.relDelay1 <= 0)
        v.relTime += n * dt;
    const double w = (0.6 + 0.4 * std::exp(-12.5 * v.relTime)) * 2.0 * kPi * v.relFreq * dt;
    design::lowPassCoefficients(w, 0.5412, v.relBq1);
    design::lowPassCoefficients(w, 1.3066, v.relBq2);

    auto section = [](const double* c, double* s, double x) {
        const double y = c[0] * x + s[0];
        s[0] = c[1] * x + s[1] - c[3] * y;
        s[1] = c[2] * x - c[4] * y;
        return y;
    };

    for (int k = 0; k < n && v.relSamples > 0; ++k)
    {
        if (v.relDelay1 > 0 && --v.relDelay1 == 0)
        {
            v.relAmp[0] -= v.relStep;
            v.relAmp[1] += v.relStep;
            for (int p = 0; p < v.relPartials; ++p)
                v.relPartIm[p] += v.relPartKick[p];
        }
        if (v.relDelay2 > 0 && --v.relDelay2 == 0)
        {
            const double moved = v.relStep2 * v.relStep;
            v.relAmp[0] -= moved;
            v.relAmp[1] += moved;
            for (int p = 0; p < v.relPartials; ++p)
                v.relPartIm[p] += v.relStep2 * v.relPartKick[p];
        }

        double partials = 0.0;
        for (int p = 0; p < v.relPartials; ++p)
        {
            const double im = v.relPartIm[p] * v.relPartCos[p] - v.relPartRe[p] * v.relPartSin[p];
            const double re = v.relPartRe[p] * v.relPartCos[p] + v.relPartIm[p] * v.relPartSin[p];
            v.relPartIm[p] = im;
            v.relPartRe[p] = re;
            partials += re;
        }

        const double amp = v.relAmp[0] + v.relAmp[1];
        v.relAmp[0] *= fastDecay;
        v.relAmp[1] *= slowDecay;

        const double x = drawNoise(rngB);
        const double h1 = (v.relHp1 + x - v.relPrevX) * v.relHpCoef;
        v.relHp1 = h1;
        v.relPrevX = x;
        const double h2 = (v.relHp2 + h1 - v.relPrevHp1) * v.relHpCoef;
        v.relHp2 = h2;
        v.relPrevHp1 = h1;
        const double y = section(v.relBq2, v.relBq2State, section(v.relBq1, v.relBq1State, h2));

        mixB[k] += y * amp + partials;
        --v.relSamples;
    }
}

void Synth::renderTick(Voice& v, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const double x = drawNoise(rngA);
        const double h1 = (x + v.tickHp1 - v.tickPrevX) * v.tickHpCoef;
        v.tickPrevX = x;
        const double h2 = (v.tickHp2 + h1 - v.tickHp1) * v.tickHpCoef;
        v.tickHp1 = h1;
        v.tickHp2 = h2;
        v.tickLp1 += (h2 - v.tickLp1) * v.tickLpCoef;
        v.tickLp2 += (v.tickLp1 - v.tickLp2) * v.tickLpCoef;
        v.tickSmooth += (v.tickLevel - v.tickSmooth) * 0.1;
        mixB[i] += v.tickLp2 * v.tickSmooth;
        if (v.tickHold > 0)
            --v.tickHold;
        else
            v.tickLevel *= v.tickDecay;
    }
}

void Synth::endIfSilent(Voice& v, int n, double peak)
{
    v.level = peak;
    const auto countSilence = [&] { v.silentSamples = peak >= silenceThr ? 0 : v.silentSamples + n; };
    if (v.contact)
    {
        countSilence();
        return;
    }

    double energy = 0.0;
    for (const Mode& m : v.modes)
    {
        const double w = m.outRe > 0.0 ? 1.0 : m.dispGain * m.dispGain;
        energy += w * (m.re * m.re + m.im * m.im);
    }

    const double gain = std::max(v.gainTarget, v.gain);
    const double floor = 0.001 * silenceThr;
    for (uint32_t bits = v.modeMask; bits != 0; bits &= bits - 1)
    {
        const int index = __builtin_ctz(bits);
        Mode& m = v.modes[index];
        const double weight = 4.0 * std::abs(m.outRe) + 2.1 * v.pickupGain * std::abs(m.outIm);
        if (weight * gain * std::sqrt(m.re * m.re + m.im * m.im) < floor)
        {
            m.re = m.im = 0.0;
            v.modeMask &= ~(1u << index);
        }
    }

    countSilence();
    if (energy >= 1e-30 && v.silentSamples * dt <= 0.05)
        return;
    if (v.noiseSamples > 0 || v.tickLevel > 1e-7 || v.relSamples > 0)
        return;
    v.active = false;
}

} // namespace ombrel
