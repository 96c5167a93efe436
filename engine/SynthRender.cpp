#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "DenormalGuard.h"
#include "FilterDesign.h"
#include "Synth.h"

namespace ombrel
{
namespace
{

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
    // Everything below follows from the snapshot and the rate alone.
    const bool rateChanged = rate2 != designedFor.rate;
    if (!rateChanged && std::memcmp(&p, &params, sizeof p) == 0)
        return;

    if (calibrationInputsDiffer(p, params))
        ++tuningVersion;
    params = p;

    voicingMut(2); // Korvo is built at the first parameter update, whatever the model
    const Voicing& v = voicingMut(p.model);
    const double fs = 0.5 * rate2;

    Preamp preamp = preampView();
    Exciter exciter { exciterHP };
    designedFor.rate = rate2;
    if (rateChanged)
    {
        preamp.prepare(fs);
        chorusView().prepare(fs);
        enhancerView().prepare(fs);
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
        preamp.designBass(bassGain, fs);
        designedFor.bassGain = bassGain;
    }

    const double exciterHz = 1500.0 * std::pow(2.0, 2.0 * p.exciterTune);
    if (rateChanged || exciterHz != designedFor.exciterHz)
    {
        exciter.design(exciterHz, fs);
        designedFor.exciterHz = exciterHz;
    }

    const double t = std::clamp(double(p.treble), -1.0, 1.0);
    if (rateChanged || t != designedFor.treble)
    {
        preamp.designTreble(t, fs);
        designedFor.treble = t;
    }

    normalGain = v.normalTrim * p.korvoNormal;
    overtoneGain = 3.0f * std::min(p.korvoOvertone + v.overtoneTrim, 1.0f);

    tremNorm = Tremolo::normalisation(p.tremMode != 0, p.tremShape);

    if (p.reverb > 0.0f && !plateOn)
        plate.clear();
    plateOn = p.reverb > 0.0f;

    symTarget = 0.5f * p.pickupSymmetry + v.pickupSym;
    if (symSmoothed < -1e8)
        symSmoothed = symTarget;

    ampView().setDrive(p.ampDrive);

    chainSettings = chainSettingsFor(p, rate2, tremNorm);
    chainRest.forgetStages();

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
    // A call without samples (several events at one position) leaves the lanes
    // as the last call stored them.
    const bool lanesMove = n > 0;
    while (n > 0)
    {
        const int count = std::min(n, kChunk);
        symSmoothed += (symTarget - symSmoothed) * 0.25;
        // With no voice listed the mixes would be +0 throughout.
        bool silent = true;
        if (!sounding.empty() || !idleShortcut)
        {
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
            silent = allSilent(mixA, 2 * count) && allSilent(mixB, 2 * count);
        }
        if (silent && idleFlush)
            flushIdleChain();
        renderChain(left, right, count, silent && idleShortcut);
        left += count;
        right += count;
        n -= count;
    }
    if (lanesMove)
        storeLanes(); // between calls every record holds its voice's whole state
}

// After a note has rung out, some recursive filters settle into cycles of
// values just above the smallest normal double instead of reaching +0, and a
// stage that never reaches +0 never rests. While the chain's input is silent,
// their states below kIdleFlushBelow become +0. Such a state reaches the
// output scaled by the chain's gains (far below 2^900), so below 2^-100,
// which the float output holds as a signed zero (its smallest step is 2^-149).
void Synth::flushIdleChain() noexcept
{
    bool flushed = false;
    const auto flush = [&flushed](double& x) {
        if (x != 0.0 && std::abs(x) < kIdleFlushBelow)
        {
            x = 0.0;
            flushed = true;
        }
    };
    const auto flushFilter = [&flush](Biquad& f) {
        flush(f.s1);
        flush(f.s2);
    };
    for (Biquad* f : { &voicingLP, &peak450, &shelf2k5, &lp8k5, &bassShelf, &trebleTilt, &exciterHP[0],
                       &exciterHP[1], &chorusLP[0], &chorusLP[1], &chorusLP[2] })
        flushFilter(*f);
    for (double* x : { &svfS1, &svfS2, &plate.lowCutState, &plate.bandState, &plate.dampL, &plate.dampR })
        flush(*x);
    // A stage whose state changed is checked again before it rests.
    if (flushed)
        chainRest.forgetStages();
}

Drive Synth::driveView() noexcept
{
    return { voicingLP, fir, firRing, firPos, chainRest.firSilent };
}

Preamp Synth::preampView() noexcept
{
    return { peak450, shelf2k5, lp8k5, bassShelf, trebleTilt, normalGain, overtoneGain };
}

Enhancer Synth::enhancerView() noexcept
{
    return { svfG, svfS1, svfS2 };
}

AmpCabinet Synth::ampView() noexcept
{
    return { ampIn, ampOut, ampPrev, cabIR, cabHist, cabPos, chainRest.cabSilent, cabTail, exactCabinet };
}

Chorus Synth::chorusView() noexcept
{
    return { chorusBuf, chorusPos, chorusPhase, chorusLP, chainRest.chorusSilent };
}

Tremolo Synth::tremoloView() noexcept
{
    return { tremGain, tremPhase };
}

// Stage by stage over the chunk. A silent input (+0 throughout) passes a
// resting stage untouched but for what still moves; any other stage runs,
// and its output counts as silent for the next stage when every sample is +0.
void Synth::renderChain(float* left, float* right, int count, bool silent)
{
    static constexpr double kSilence[2 * kChunk] {};
    const ChainSettings& c = chainSettings;
    ChainRest& rest = chainRest;
    double s[kChunk], l[kChunk], r[kChunk];
    bool written = false; // s holds the samples (a silent signal may not be written out)
    const auto writeSilence = [&](double* x) { std::fill(x, x + count, 0.0); };

    Drive drive = driveView();
    if (silent && (rest.drive || (rest.drive = drive.rests(c))))
        drive.skip(count);
    else
    {
        drive.process(silent ? kSilence : mixA, silent ? kSilence : mixB, count, c, s, silent);
        rest.drive = false;
        written = true;
        silent = silent && allSilent(s, count);
    }

    // The stages that run in place on s; a resting one only lets time pass.
    const auto inPlace = [&](bool on, bool& rests, auto&& atRest, auto&& process, auto&& pass) {
        if (!on)
            return;
        if (silent && (rests || (rests = atRest())))
        {
            pass();
            return;
        }
        if (!written)
            writeSilence(s);
        written = true;
        const bool silentIn = silent;
        process(silentIn);
        rests = false;
        silent = silentIn && allSilent(s, count);
    };
    const auto still = [] {};
    Preamp preamp = preampView();
    inPlace(true, rest.preamp, [&] { return preamp.rests(); }, [&](bool) { preamp.process(s, count); }, still);
    Enhancer enhancer = enhancerView();
    inPlace(c.enhancer, rest.enhancer, [&] { return enhancer.rests(c); },
            [&](bool) { enhancer.process(s, count, c); }, still);
    Exciter exciter { exciterHP };
    inPlace(c.exciter, rest.exciter, [&] { return exciter.rests(c); }, [&](bool) { exciter.process(s, count, c); },
            still);
    AmpCabinet amp = ampView();
    inPlace(c.amp, rest.amp, [&] { return amp.rests(); }, [&](bool silentIn) { amp.process(s, count, silentIn); },
            [&] { amp.skip(count); });

    bool stereo = false; // l and r hold the samples
    Chorus chorus = chorusView();
    if (silent && (rest.chorus || (rest.chorus = chorus.rests(c))))
        chorus.skip(count, c);
    else
    {
        if (!written)
            writeSilence(s);
        chorus.process(s, l, r, count, c, silent);
        rest.chorus = false;
        stereo = true;
        silent = silent && allSilent(l, count) && allSilent(r, count);
    }

    Tremolo tremolo = tremoloView();
    if (silent && (rest.tremolo || (rest.tremolo = tremolo.rests(c))))
        tremolo.skip(count, c);
    else
    {
        if (!stereo)
        {
            writeSilence(l);
            writeSilence(r);
        }
        tremolo.process(l, r, count, c);
        rest.tremolo = false;
        stereo = true;
        silent = silent && allSilent(l, count) && allSilent(r, count);
    }

    if (plateOn)
    {
        if (silent && plate.rests(c.reverbDecay))
            plate.skip(count); // adds +0 to +0
        else
        {
            if (!stereo)
            {
                writeSilence(l);
                writeSilence(r);
            }
            stereo = true;
            for (int i = 0; i < count; ++i)
            {
                double pl, pr;
                if (silent)
                    plate.processWatching(0.5 * (l[i] + r[i]), c.reverbDecay, pl, pr);
                else
                    plate.process(0.5 * (l[i] + r[i]), c.reverbDecay, pl, pr);
                l[i] += c.reverbMix * pl;
                r[i] += c.reverbMix * pr;
            }
        }
    }

    if (!stereo)
    {
        std::fill(left, left + count, 0.0f);
        std::fill(right, right + count, 0.0f);
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        left[i] = static_cast<float>(l[i]);
        right[i] = static_cast<float>(r[i]);
    }
}

} // namespace ombrel
