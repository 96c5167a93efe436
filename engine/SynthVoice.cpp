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
    addNoise(v, n, in);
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

    noiseAhead(n, order, count);

    for (int j = 0; j < count; ++j)
        finishVoice(record(order[j]), n, rows[static_cast<size_t>(j)]);
}

// The narrowest build that takes the voices side by side, at most laneSet: a
// lone voice costs less in two lanes than in eight, and every build gives the same output.
InstructionSet Synth::setFor(int count) const noexcept
{
    if (count <= laneCount(InstructionSet::baseline))
        return InstructionSet::baseline;
    if (count <= laneCount(InstructionSet::avx2) && laneSet != InstructionSet::baseline)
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
