#include <algorithm>
#include <cmath>

#include "CpuDispatch.h"
#include "FilterDesign.h"
#include "Synth.h"

namespace ombrel
{

// The body of step(), inlined into the per-sample voice loop. The reference
// strike of the calibration reads only the tine and the tone bar and clears
// every mode afterwards: it gives the hammer's impulse to those two alone.
template <bool kEveryMode = true>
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
        if constexpr (kEveryMode)
        {
            for (auto& m : v.modes)
                m.re += m.forceGain * impulse;
        }
        else
        {
            v.modes[kTine].re += v.modes[kTine].forceGain * impulse;
            v.modes[kToneBar].re += v.modes[kToneBar].forceGain * impulse;
        }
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

void Synth::referenceStrike(Voice& v) const
{
    double direct = 0.0;
    while (v.contact)
        stepVoice<false>(v, false, direct, dt, damperCoef);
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
    leaveLane(recordOf(v), false); // the record is up to date between render calls
    VoiceRows& row = rows.back();
    row.air = beginVoice(v);
    row.extrasDone = false;
    row.inLanes = false;
    row.noiseDone = row.relDone = false;
    voiceCore(v, n, row);
    finishVoice(v, n, row);
}

// The work before a voice's samples: its level for the air and lines, the
// attack lines once the hammer has left, and which lines are still audible.
// Returns the air level of the stretch.
double Synth::beginVoice(Voice& v)
{
    const Mode& tine = v.modes[kTine];
    const Mode& bar = v.modes[kToneBar];
    const bool airStarts = v.airRef < 0.0 && !v.contact;
    const bool airSounds = v.airLevel > 0.0 && (v.airRef > 0.0 || airStarts);
    const double magnitude = airStarts || airSounds
                                 ? std::sqrt(tine.re * tine.re + tine.im * tine.im + bar.re * bar.re + bar.im * bar.im)
                                 : 0.0; // read by nothing below

    if (airStarts)
        v.airRef = magnitude + 1e-30;
    // With no line counted last time and none pending, every line is already zero.
    const bool linesMayRing = v.lineCount > 0 || v.linesPending;
    if (v.linesPending && !v.contact)
        startLines(v);

    if (linesMayRing)
    {
        v.lineCount = 0;
        const double lineFloor = (silenceThr / 24.0) * (silenceThr / 24.0);
        for (int j = 0; j < kNumLines; ++j)
        {
            if (std::norm(v.lines[j]) > lineFloor)
                v.lineIdx[v.lineCount++] = j;
            else
                v.lines[j] = 0.0;
        }
    }

    double air = 0.0;
    if (v.airLevel > 0.0 && v.airRef > 0.0)
        air = std::min(magnitude / v.airRef, 1.0) * v.airLevel;
    return air;
}

// Hammer, modes, pickup and direct output of one voice, sample by sample.
void Synth::voiceCore(Voice& v, int n, VoiceRows& out) const
{
    const bool damperOn = !v.keyDown && !pedalDown;
    double peak = 0.0;
    for (int i = 0; i < n; ++i)
    {
        double modal;
        const double p = stepVoice(v, damperOn, modal, dt, damperCoef);
        const double c = p + symSmoothed + v.symOffset;
        v.gain += (v.gainTarget - v.gain) * v.gainCoef;

        const double pickup = 1.0 / (c * c + 1.0);
        const double xA = (pickup - v.prevPickup) * v.pickupGain * v.gain;
        v.prevPickup = pickup;

        double glock = 0.0;
        if (v.glockOn)
            for (int m = kGlock0; m < kNumModes; ++m)
                glock += v.modes[m].re;
        const double r6 = v.modes[kBellCompanion].re;
        const double u = p * v.directScale;
        const double xB =
            ((1.0 + 2.9 * u + u * u) * r6 + glock + (1.0 + 1.6 * u + u * u) * (modal - glock - r6)) * v.gain;
        peak = std::max({ peak, std::abs(xA), std::abs(xB) });
        out.a[i] = xA;
        out.b[i] = xB;
        out.gain[i] = v.gain;
    }
    out.peak = peak;
    out.outA = out.a;
    out.outB = out.b;
    out.outGain = out.gain;
    out.strideA = out.strideB = 1;
}

static_assert(kMaxLines == kNumLines);

// The lines and air of every voice that has them, lane group by lane group.
void Synth::laneExtras(int n, const int32_t* order, int count)
{
    ExtraGroup& g = extraGroup.front();
    int remaining = 0;
    for (int j = 0; j < count; ++j)
        remaining += (record(order[j]).lineCount > 0 || rows[static_cast<size_t>(j)].air > 1e-9) ? 1 : 0;
    int slot[kMaxLanes];
    int j = 0;
    while (j < count && remaining > 0)
    {
        const InstructionSet set = setFor(remaining);
        const int width = laneCount(set);
        // The group's voices, and the lines on in any of them: the only lines the kernel turns.
        int lanes = 0;
        uint32_t live = 0;
        for (; j < count && lanes < width; ++j)
        {
            const Voice& v = record(order[j]);
            if (v.lineCount == 0 && !(rows[static_cast<size_t>(j)].air > 1e-9))
                continue;
            slot[lanes++] = j;
            for (int k = 0; k < v.lineCount; ++k)
                live |= 1u << v.lineIdx[k];
        }
        for (int l = 0; l < lanes; ++l)
        {
            Voice& v = record(order[slot[l]]);
            const VoiceRows& row = rows[static_cast<size_t>(slot[l])];
            const bool air = row.air > 1e-9;
            const bool damperOn = !v.keyDown && !pedalDown;
            const cplx* lineRot = damperOn ? v.lineDamped : v.lineFree;
            for (uint32_t bits = live; bits != 0; bits &= bits - 1)
            {
                const int k = __builtin_ctz(bits);
                g.lineRe[k][l] = g.lineIm[k][l] = 0.0;
                g.lineRotRe[k][l] = 1.0;
                g.lineRotIm[k][l] = 0.0;
            }
            for (int k = 0; k < v.lineCount; ++k)
            {
                const int line = v.lineIdx[k];
                g.lineRe[line][l] = v.lines[line].real();
                g.lineIm[line][l] = v.lines[line].imag();
                g.lineRotRe[line][l] = lineRot[line].real();
                g.lineRotIm[line][l] = lineRot[line].imag();
            }
            g.hasLines[l] = v.lineCount > 0 ? -1 : 0;
            g.fade[l] = g.ones;
            if (v.lineCount > 0 && v.lineFade < rampLen)
            {
                for (int i = 0; i < n; ++i)
                {
                    double fade = 1.0;
                    if (v.lineFade < rampLen)
                    {
                        ++v.lineFade;
                        fade = 0.5 - 0.5 * std::cos(kPi * v.lineFade / rampLen);
                    }
                    g.fading[l][i] = fade;
                }
                g.fade[l] = g.fading[l];
            }
            g.gain[l] = row.outGain; // the core's rows are whole (stride 1)
            g.inB[l] = row.outB;
            for (int r = 0; r < 3; ++r)
            {
                g.airRe[r][l] = v.airRot[r].real();
                g.airIm[r][l] = v.airRot[r].imag();
                g.airStepRe[r][l] = v.airStep[r].real();
                g.airStepIm[r][l] = v.airStep[r].imag();
            }
            g.air[l] = row.air;
            g.airCount[l] = v.airCount;
            g.hasAir[l] = air ? -1 : 0;
            g.peak[l] = row.peak;
        }
        if (lanes == 0)
            break;
        for (int l = lanes; l < width; ++l)
        {
            for (uint32_t bits = live; bits != 0; bits &= bits - 1)
            {
                const int k = __builtin_ctz(bits);
                g.lineRe[k][l] = g.lineIm[k][l] = 0.0;
                g.lineRotRe[k][l] = 1.0;
                g.lineRotIm[k][l] = 0.0;
            }
            for (int r = 0; r < 3; ++r)
            {
                g.airRe[r][l] = g.airStepRe[r][l] = 1.0;
                g.airIm[r][l] = g.airStepIm[r][l] = 0.0;
            }
            g.air[l] = g.airCount[l] = g.peak[l] = 0.0;
            g.hasLines[l] = g.hasAir[l] = 0;
            g.fade[l] = g.gain[l] = g.inB[l] = g.zeros;
        }
        g.liveLines = live;
        g.outB = takeLaneBlock(width);
        runExtraLanes(set, g, n);
        remaining -= lanes;

        for (int l = 0; l < lanes; ++l)
        {
            Voice& v = record(order[slot[l]]);
            VoiceRows& row = rows[static_cast<size_t>(slot[l])];
            for (int k = 0; k < v.lineCount; ++k)
            {
                const int line = v.lineIdx[k];
                v.lines[line] = cplx(g.lineRe[line][l], g.lineIm[line][l]);
            }
            if (g.hasAir[l])
                for (int r = 0; r < 3; ++r)
                    v.airRot[r] = cplx(g.airRe[r][l], g.airIm[r][l]);
            row.outB = g.outB + l;
            row.strideB = width;
            row.peak = g.peak[l];
            row.extrasDone = true;
        }
    }
}

// Lines and air on top of the core's output, the voice's sum into the mixes,
// then its noise generators and the silence check.
void Synth::finishVoice(Voice& v, int n, const VoiceRows& in)
{
    const bool damperOn = !v.keyDown && !pedalDown;
    const cplx* lineRot = damperOn ? v.lineDamped : v.lineFree;
    const double air = in.air;
    double peak = in.peak;

    const double* const outA = in.outA;
    const double* const outB = in.outB;
    const int strideA = in.strideA, strideB = in.strideB;
    const bool extras = !in.extrasDone && (v.lineCount > 0 || air > 1e-9);
    if (!extras && strideA == 1 && strideB == 1)
        addRows(mixA, outA, mixB, outB, n);
    else if (!extras)
    {
        double* const toA = mixA;
        double* const toB = mixB;
        for (int i = 0; i < n; ++i)
        {
            toA[i] += outA[i * strideA];
            toB[i] += outB[i * strideB];
        }
    }
    for (int i = 0; i < n && extras; ++i)
    {
        double direct = outB[i * strideB]; // this sample's whole direct-mix output, added once below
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
            const double xC = in.outGain[i * strideA] * air * comb;
            direct += xC;
            peak = std::max(peak, std::abs(xC));
        }
        mixA[i] += outA[i * strideA];
        mixB[i] += direct;
    }

    if (air > 0.0)
    {
        v.airLevel *= std::pow(v.airDecay, n);
        for (auto& rot : v.airRot)
            rot /= std::abs(rot);
    }
    if (in.noiseDone)
    {
        double* const to = in.noiseBank ? mixB : mixA;
        for (int i = 0; i < n; ++i)
            to[i] += in.noiseOut[i * in.noiseStride];
    }
    else if (v.noiseSamples > 0)
        renderNoise(v, n);
    if (in.relDone)
        for (int k = 0; k < in.relCount; ++k)
            mixB[k] += in.rel[k];
    else if (v.relSamples > 0)
        renderRelease(v, n);
    if (v.tickLevel > 1e-10)
        renderTick(v, n);
    endIfSilent(v, n, peak, in.inLanes ? &in.energy : nullptr);
}

// Every listed voice for n internal samples, in record order: each voice's
// core first (lanes where they can run), then each voice's lines, air, noise
// and silence check, its output added to the mixes in record order.
void Synth::renderSounding(int n)
{
    int count = 0;
    for (const int32_t r : sounding)
        if (record(r).active)
            chunkOrder[static_cast<size_t>(count++)] = r;
    const int32_t* order = chunkOrder.data();
    laneOutUsed = 0;

    for (int j = 0; j < count; ++j)
    {
        rows[static_cast<size_t>(j)].air = beginVoice(record(order[j]));
        rows[static_cast<size_t>(j)].extrasDone = false;
        rows[static_cast<size_t>(j)].inLanes = false;
    }

    if (sideBySide)
        laneCores(n, order, count);
    else if (!groupsInUse.empty())
        resetLanes(); // the records are up to date between render calls
    for (int j = 0; j < count; ++j)
        if (!rows[static_cast<size_t>(j)].inLanes)
            voiceCore(record(order[j]), n, rows[static_cast<size_t>(j)]);

    if (sideBySide)
        laneExtras(n, order, count);

    for (int j = 0; j < count; ++j)
    {
        Voice& v = record(order[j]);
        VoiceRows& row = rows[static_cast<size_t>(j)];
        row.noiseDone = row.relDone = false;
        if (v.noiseSamples > 0)
            driveNoise(v, n, row);
        if (v.relSamples > 0)
        {
            row.relCount = renderReleaseInto<false>(v, n, row.rel);
            row.relDone = true;
        }
    }
    bankLanes(n, order, count);

    for (int j = 0; j < count; ++j)
        finishVoice(record(order[j]), n, rows[static_cast<size_t>(j)]);
}

// The narrowest build that takes the voices side by side, at most laneSet: a
// lone voice costs less in two lanes than in eight, and every build gives the same output.
InstructionSet Synth::setFor(int voices) const noexcept
{
    if (voices <= laneCount(InstructionSet::baseline))
        return InstructionSet::baseline;
    if (voices <= laneCount(InstructionSet::avx2) && laneSet != InstructionSet::baseline)
        return InstructionSet::avx2;
    return laneSet;
}

// A lane group's output block for this chunk: 2 * kChunk samples of `lanes` values.
double* Synth::takeLaneBlock(int lanes) noexcept
{
    double* block = laneOut.data() + laneOutUsed;
    laneOutUsed += static_cast<size_t>(2 * kChunk * lanes);
    return block;
}

// The record index of a voice.
int Synth::recordOf(const Voice& v) const noexcept
{
    const Voice* const first = voices;
    return (&v >= first && &v < first + kNumVoices) ? static_cast<int>(&v - first)
                                                   : kNumVoices + static_cast<int>(&v - ghosts.data());
}

void Synth::startSounding(Voice& v)
{
    v.active = true;
    const int r = recordOf(v);
    // Whoever starts a voice has just written its record: a lane it still
    // holds has an older copy.
    leaveLane(r, false);
    if (listed[static_cast<size_t>(r)])
        return;
    listed[static_cast<size_t>(r)] = 1;
    sounding.insert(std::upper_bound(sounding.begin(), sounding.end(), r), r);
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

// One sample of a voice's hammer noise before its resonators: filters the
// drawn value x, follows the envelope and advances the decays. Returns the
// excitation e, which sounds as noiseDirect * e and drives the bank.
[[gnu::always_inline]] static inline double noiseExcitation(Synth::Voice& v, double x, bool bank) noexcept
{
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
    v.noiseLevel *= v.noiseDecay;
    v.thudAmp *= v.thudDecay;
    --v.noiseSamples;
    return e;
}

// Built twice (see OMBREL_AVX2_CLONES): the resonator bank runs four
// resonators per instruction where the CPU allows.
OMBREL_AVX2_CLONES
void Synth::renderNoise(Voice& v, int n)
{
    const bool bank = v.bankCount > 0;
    for (int i = 0; i < n; ++i)
    {
        const double e = noiseExcitation(v, drawNoise(rngB), bank);
        const double o = v.noiseDirect * e;
        if (bank)
        {
            mixB[i] += o + resonateBank(v, e);
        }
        else
        {
            mixA[i] += o;
        }
    }
    endQuietNoise(v);
}

// The hammer noise of one voice without its resonator bank: the noise that
// drives the bank and the noise's own output, per sample, into the rows.
void Synth::driveNoise(Voice& v, int n, VoiceRows& row)
{
    const bool bank = v.bankCount > 0;
    for (int i = 0; i < n; ++i)
    {
        const double e = noiseExcitation(v, drawNoise(rngB), bank);
        row.noiseE[i] = e;
        row.noiseO[i] = v.noiseDirect * e;
    }
    row.noiseBank = bank;
    row.noiseOut = row.noiseO; // the bank's lanes replace it with o + the resonators
    row.noiseStride = 1;
    row.noiseDone = true;
}

// Hammer noise stops early once its envelope and its resonators have died away.
void Synth::endQuietNoise(Voice& v) const
{
    if (v.noiseSamples >= 1 && v.bankCount > 0)
    {
        double energy = 0.0;
        for (int r = 0; r < v.bankCount; ++r)
            energy += v.bankY1[r] * v.bankY1[r] + v.bankY2[r] * v.bankY2[r];
        if (v.noiseLevel < 1e-6 && v.thudAmp < 1e-6 && energy * v.bankCount < silenceThr * silenceThr)
            v.noiseSamples = 0;
    }
}

// The resonator banks of the voices whose noise ran ahead, lane group by lane
// group; voices with another number of resonators than the group's wait for a later group.
void Synth::bankLanes(int n, const int32_t* order, int count)
{
    BankGroup& g = bankGroup.front();
    const int partials = bankPartialSums();
    int slot[kMaxLanes];
    int first = 0;
    while (true)
    {
        while (first < count
               && !(rows[static_cast<size_t>(first)].noiseDone && rows[static_cast<size_t>(first)].noiseBank
                    && rows[static_cast<size_t>(first)].noiseOut == rows[static_cast<size_t>(first)].noiseO))
            ++first;
        if (first >= count)
            break;
        const int resonators = record(order[first]).bankCount;
        int remaining = 0;
        for (int j = first; j < count; ++j)
        {
            const VoiceRows& row = rows[static_cast<size_t>(j)];
            remaining += (row.noiseDone && row.noiseBank && row.noiseOut == row.noiseO
                          && record(order[j]).bankCount == resonators)
                             ? 1
                             : 0;
        }
        const InstructionSet set = setFor(remaining);
        const int width = laneCount(set);
        int lanes = 0;
        for (int j = first; j < count && lanes < width; ++j)
        {
            const VoiceRows& row = rows[static_cast<size_t>(j)];
            const Voice& v = record(order[j]);
            if (!row.noiseDone || !row.noiseBank || row.noiseOut != row.noiseO || v.bankCount != resonators)
                continue;
            const int l = lanes++;
            slot[l] = j;
            for (int r = 0; r < resonators; ++r)
            {
                g.a[r][l] = v.bankA[r];
                g.b[r][l] = v.bankB[r];
                g.in[r][l] = v.bankIn[r];
                g.y1[r][l] = v.bankY1[r];
                g.y2[r][l] = v.bankY2[r];
            }
            for (int i = 0; i < n; ++i)
            {
                g.e[i][l] = row.noiseE[i];
                g.o[i][l] = row.noiseO[i];
            }
        }
        for (int l = lanes; l < width; ++l)
        {
            for (int r = 0; r < resonators; ++r)
                g.a[r][l] = g.b[r][l] = g.in[r][l] = g.y1[r][l] = g.y2[r][l] = 0.0;
            for (int i = 0; i < n; ++i)
                g.e[i][l] = g.o[i][l] = 0.0;
        }
        g.count = resonators;
        g.partials = partials;
        g.out = takeLaneBlock(width);
        runBankLanes(set, g, n);
        for (int l = 0; l < lanes; ++l)
        {
            Voice& v = record(order[slot[l]]);
            VoiceRows& row = rows[static_cast<size_t>(slot[l])];
            for (int r = 0; r < resonators; ++r)
            {
                v.bankY1[r] = g.y1[r][l];
                v.bankY2[r] = g.y2[r][l];
            }
            row.noiseOut = g.out + l;
            row.noiseStride = width;
            endQuietNoise(v);
        }
    }
}

void Synth::renderRelease(Voice& v, int n)
{
    renderReleaseInto<true>(v, n, mixB);
}

// The release noise added to (kAdd) or written into out; returns the samples it covered.
template <bool kAdd>
int Synth::renderReleaseInto(Voice& v, int n, double* out)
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

    int covered = 0;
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

        if constexpr (kAdd)
            out[k] += y * amp + partials;
        else
            out[k] = y * amp + partials;
        --v.relSamples;
        ++covered;
    }
    return covered;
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

void Synth::endIfSilent(Voice& v, int n, double peak, const double* laneEnergy)
{
    v.level = peak;
    const auto countSilence = [&] { v.silentSamples = peak >= silenceThr ? 0 : v.silentSamples + n; };
    if (v.contact)
    {
        countSilence();
        return;
    }

    // A mode outside the mask is at rest (its state was zeroed when it left),
    // so its term is an exact zero: the sum over the mask, in mode order, is the same.
    double energy = 0.0;
    if (laneEnergy != nullptr)
        energy = *laneEnergy;
    else
    {
        for (uint32_t bits = v.modeMask; bits != 0; bits &= bits - 1)
        {
            const Mode& m = v.modes[__builtin_ctz(bits)];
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
    }

    countSilence();
    if (energy >= 1e-30 && v.silentSamples * dt <= 0.05)
        return;
    if (v.noiseSamples > 0 || v.tickLevel > 1e-7 || v.relSamples > 0)
        return;
    v.active = false;
}

} // namespace ombrel
