/*
 * Starts and stops notes for per-key voices built from modes, hammer noise, air, attack lines and
 * release noise. noteOn hands a still-sounding voice to one of its key's ghost slots. It
 * recalibrates the key when tuningVersion has moved, then derives every strike level from the
 * clamped velocity with random jitter and lists the voice through startSounding. noteOff lifts the
 * key and, unless the pedal, the releaseNoise parameter or a zero velocity rules it out, sets up
 * the release noise from the nearest table row. The order of jitter calls fixes which rngA or rngB
 * draw each value gets.
 */
#include <algorithm>
#include <cmath>

#include "KeyMath.h"
#include "Maths.h"
#include "ModeSetup.h"
#include "Synth.h"

namespace ombrel
{

namespace
{

bool validNote(int n)
{
    return n >= 0 && n < kNumVoices;
}

// A jitter factor of +- percent, taking one draw.
double jitter(uint32_t& rng, double percent)
{
    // One generator step per call; percent 10 scales the draw by 0.1 around a factor of 1.
    return 1.0 + percent / 100.0 * drawNoise(rng);
}

// Release-noise level in dB over the keyboard.
double releaseCurveDb(int n)
{
    // Pieces meet end to end: n=34 gives 0, n=64 gives -5, n=70 gives -26, n=82 gives -30, and
    // from n=94 on it stays at -55.
    if (n <= 34)
        return (4.0 / 3.0) * n - 136.0 / 3.0;
    if (n <= 58)
        return 0.0;
    if (n <= 64)
        return -(5.0 / 6.0) * (n - 58);
    if (n <= 70)
        return -5.0 - 3.5 * (n - 64);
    if (n <= 82)
        return -26.0 - (n - 70) / 3.0;
    return -30.0 - 25.0 * std::min((n - 82) / 12.0, 1.0);
}

// Corner of the release noise's high-pass in Hz.
double releaseHighPassHz(int n)
{
    // Continuous at n=40, where the first branch gives 120 * 2.5 = 300 Hz, and at n=64 (600 Hz);
    // below about n=19 the 60 Hz floor holds.
    double f;
    if (n <= 40)
        f = 120.0 * std::exp2(n * 0.11016067457394686 - 3.0844988880705118);
    else if (n <= 64)
        f = 300.0 * std::exp2((n - 40) / 24.0);
    else
        f = 600.0;
    return std::max(f, 60.0);
}

// The release-noise row whose note is nearest, the lower one on a tie.
int releaseRow(int n)
{
    // The strict less-than keeps the earlier row when two rows are equally near.
    int best = 0;
    for (int r = 1; r < kRelRows; ++r)
        if (std::abs(n - kRelKey[r]) < std::abs(n - kRelKey[best]))
            best = r;
    return best;
}

} // namespace

void Synth::noteOn(int n, float velocity)
{
    if (!validNote(n))
        return;
    // Ghost slots for key n are kGhostsPerKey consecutive entries starting at n * kGhostsPerKey.
    Voice& v = voices[n];

    // The still-ringing sound moves into a ghost that fades as a released key.
    if (v.active)
    {
        Voice* slots = &ghosts[size_t(n) * kGhostsPerKey];
        for (int s = 0; s < kGhostsPerKey; ++s)
            if (slots[s].active)
            {
                // Ghosts already sounding drop further, each hit multiplying their target by 0.35.
                slots[s].gainTarget *= 0.35;
                slots[s].gainCoef = fadeCoef;
            }
        int slot = -1;
        // Free slots are searched from the highest one down.
        for (int s = kGhostsPerKey - 1; s >= 0 && slot < 0; --s)
            if (!slots[s].active)
                slot = s;
        if (slot < 0)
        {
            // With every slot busy, the ghost with the lowest gainTarget is overwritten, the first
            // one on a tie.
            slot = 0;
            for (int s = 1; s < kGhostsPerKey; ++s)
                if (slots[s].gainTarget < slots[slot].gainTarget)
                    slot = s;
        }
        Voice& ghost = slots[slot];
        // Copies the whole voice, modes included, then clears its hammer contact and noise so only
        // the ringing carries over.
        ghost = v;
        ghost.keyDown = false;
        ghost.contact = false;
        ghost.noiseSamples = 0;
        ghost.noiseLevel = 0.0;
        ghost.gainTarget *= 0.35;
        ghost.gainCoef = fadeCoef;
        startSounding(ghost);
    }

    // The calibration is redone lazily, only for keys struck after tuningVersion changed.
    if (calibratedVersion[n] != tuningVersion)
    {
        calibrate(n, v);
        calibratedVersion[n] = tuningVersion;
    }

    const Voicing& V = voicingMut(params.model);
    const KeyTuning& kt = liveTuning[std::clamp(params.model, 0, 2)];
    const int k = keyIndex(n);

    // Velocity and hammer.
    const double vs = std::isnan(velocity) ? 0.0 : std::clamp(double(velocity), 0.0, 1.0);
    // The ringing now lives in the ghost, so the new strike starts from rest.
    for (Mode& m : v.modes)
        m.re = m.im = 0.0;
    // With velCurveS = 2 and vs = 0.5 this gives min(10, 1) * exp(-1) = 0.368; the ramp term is
    // already 1 from vs = 0.05.
    const double curved = v.velCurveS > 0.0 ? std::min(20.0 * vs, 1.0) * std::exp(v.velCurveS * (vs - 1.0))
                                            : std::pow(vs, v.velExp);
    const double a = curved * jitter(rngA, 4.0);
    // A non-positive key value counts as 1, and the sum is floored at 0.05 so pow stays defined.
    const double swingExp = std::max(kt.swingPow[k] + (V.swingPowKey[k] > 0.0f ? double(V.swingPowKey[k]) : 1.0), 0.05);
    const double hammer = dbToGain(V.hammerDbKey[k]) * std::pow(a, swingExp);
    v.hammerPos = 0.0;
    v.hammerVel = v.velScale * hammer;
    v.contact = true;
    v.contactSeen = false;
    // stepVoice ends the contact when this 0.03 s counter runs out, even if the hammer never
    // separates.
    v.contactLeft = int32_t(0.03 * rate2);
    v.modes[kStrike].outIm = std::min(a, 1.0) * v.strikeWeight;
    // The output gain takes back the hammer's velocity scaling; a silent strike has none.
    v.gainTarget = hammer > 0.0 ? std::sqrt(vs) * a / hammer : 0.0;

    // Air, attack lines, release noise.
    v.airLevel = v.gainTarget > 0.0 ? std::pow(a, double(V.airPow)) * v.airBase : 0.0;
    v.airRef = -1.0;
    v.linesPending = v.lineKey >= 0 && params.attackLines > 0.0f;
    v.strikeVel = vs;
    std::fill(std::begin(v.lines), std::end(v.lines), cplx(0.0, 0.0));
    std::fill(std::begin(v.airRot), std::end(v.airRot), cplx(1.0, 0.0));
    v.velocity = vs;
    v.relSamples = 0;

    // Modes started with an initial amplitude.
    const double clangJitter = jitter(rngA, 10.0);
    // Below a = 0.626 the clang fades linearly toward zero.
    const double clangSoft = std::min(a / 0.626, 1.0);
    v.modes[kClang].re = clangSoft > 0.0 ? clangJitter * std::pow(a, v.clangExp) * clangSoft * v.clangLevel : 0.0;

    // Soft-strike weight: 0 at a >= 0.475, 1 at a <= 0.208.
    const double soft = std::clamp(-1.2109810927491726 * std::log(a / 0.475), 0.0, 1.0);

    // At a = 0.475 the power term is 1 on either branch, so the level has no jump there.
    const double companionExp = a < 0.475 ? 1.4 : -(v.bell6Exp + v.bellVelExp[1]);
    v.modes[kBellCompanion].re = jitter(rngA, 10.0) * v.bell6Level * a * std::pow(a / 0.475, companionExp);

    for (int q = 0; q < kGlockModes; ++q)
        v.modes[kGlock0 + q].re = jitter(rngA, 30.0) * v.glockGain[q] * std::pow(a, v.glockExp);

    v.modes[kTink].re = jitter(rngA, 10.0) * v.tinkLevel * a * std::max(0.4 * v.tinkFloor, soft);

    // Soft strikes move the bell toward its soft frequency and lengthen its decay.
    Mode& bell = v.modes[kBell];
    if (v.bellFreq < 1e8)
    {
        // A geometric blend: soft = 0 keeps bellFreq, soft = 1 gives bellSoftFreq.
        const double f = v.bellFreq * std::pow(v.bellSoftFreq / v.bellFreq, soft);
        if (setUpModeIfAudible(bell, f, (1.0 + 0.5 * soft) * v.bellT60, v.bellDampT60, dt))
            setModeWeights(bell, 0.0, 0.0, 1.0);
    }
    // For example, a = 0.11 gives 0.5^2.6, about 0.165.
    const double bellSoftGain = a >= 0.22 ? 1.0 : std::pow(a / 0.22, 2.6);
    const double bellExp = a < 0.475 ? v.bellVelExp[0] : -v.bellVelExp[1];
    bell.re = bellSoftGain * a * std::pow(a / 0.475, bellExp) * jitter(rngA, 10.0) * v.bellLevel;

    v.damper = 0.0;
    v.gain = 0.0;

    // Hammer noise.
    if (V.bankCount > 0)
    {
        double fn = V.thudLpHz * std::exp2(double(V.thudToneKey[k]) + kt.thudTone[k])
                    * std::exp(V.thudLpVel * (vs - 1.0));
        // The corner is held between 40 Hz and 0.2 * rate2.
        fn = fn < 40.0 ? 40.0 : std::min(fn, 0.2 * rate2);
        v.noiseLpCoef = 1.0 - std::exp(-kTwoPi * fn * dt);
        v.noiseGain = 3.0 / std::sqrt(v.noiseLpCoef);
        v.noiseHpCoef = V.thudHpDiv > 0.0f ? std::exp(-kTwoPi * fn * dt / V.thudHpDiv) : 0.0;
        v.noiseDirect = dbToGain(double(V.thudDirectKey[k]) + kt.thudDirect[k]) * V.thudDirectGain;
        const double level = jitter(rngB, 20.0) * dbToGain(double(V.thudDbKey[k]) + kt.thudDb[k])
                             * std::exp((vs - 1.0) * (V.thudVelSlope + V.thudVelCurve * (vs - 1.0)))
                             * params.hammerNoise;
        v.noiseLevel = level;
        v.thudAmp = V.thudBody * level;
        v.thudDecay = std::exp(-dt / (0.001 * V.thudTailMs));
    }
    else
    {
        v.noiseLevel = jitter(rngB, 30.0) * dbToGain(kt.thudDb[k]) * 0.05 * vs * std::sqrt(vs)
                       * params.hammerNoise * v.noiseKeyLevel;
        v.thudAmp = 0.0;
    }
    int32_t noiseLength = 0;
    // Samples until the level falls to 1e-6: level 1e-3 with decay 0.999 gives ln(1000) / 0.001,
    // about 6904.
    if (v.noiseLevel > 1e-6)
        noiseLength = int32_t(std::log(v.noiseLevel * 1e6) / -std::log(v.noiseDecay));
    if (v.thudAmp > 1e-6)
        noiseLength = std::max(noiseLength, int32_t(std::log(v.thudAmp * 1e6) / -std::log(v.thudDecay)));
    // Bank voicings keep their noise running 1.5 s longer.
    if (noiseLength > 0 && V.bankCount > 0)
        noiseLength += int32_t(1.5 / dt);
    v.noiseSamples = std::max(v.noiseSamples, noiseLength); // never shortens noise still running
    v.noiseEnv = 0.0;

    // Tick.
    const double tickDrive = 2.0 * params.hammerTick;
    // The drive is cubed: hammerTick 0.5 gives a factor of 1.
    v.tickLevel = jitter(rngA, 20.0) * tickDrive * tickDrive * tickDrive * v.tickKeyLevel * std::pow(a, v.tickExp)
                  * v.gainTarget;
    v.tickHold = int32_t(0.001 * V.tickHoldMs / dt);
    v.tickSmooth = 0.0;

    v.silentSamples = 0;
    v.fading = false;
    // Sets the mask bits of modes 0 to 15 so they are stepped again; endIfSilent clears the bits
    // of modes that die out.
    v.modeMask = 0xffff;
    v.keyDown = true;
    const double rest = v.symOffset + symSmoothed;
    v.prevPickup = 1.0 / (rest * rest + 1.0); // the pickup curve at rest: no step on the first sample
    startSounding(v);
}

void Synth::noteOff(int n)
{
    if (!validNote(n))
        return;
    Voice& v = voices[n];
    v.keyDown = false;
    // The key is lifted in every case, but release noise is set up only here.
    if (pedalDown || params.releaseNoise <= 0.0f || v.velocity <= 0.0)
        return;

    const double vs = v.velocity;
    // For example, vs = 0.5 scales by exp(-2.2), about 0.111.
    const double velocityShape = std::exp(4.4 * (vs - 1.0)) * params.releaseNoise;
    v.relStep = velocityShape * 0.19 * jitter(rngB, 20.0) * dbToGain(releaseCurveDb(n));
    // The second step falls from 0.18 at n=46 to 0 at n=52.
    v.relStep2 = n <= 46 ? 0.18 : (n <= 52 ? 1.56 - 0.03 * n : 0.0);
    v.relHpCoef = std::exp(-kTwoPi * releaseHighPassHz(n) * dt);
    // The frequency is 700 Hz at n=28 and doubles every 8 keys, capped at 1300 Hz from about n=36.
    v.relFreq = std::min(700.0 * std::exp2((n - 28) / 8.0), 1300.0);
    // The decay is 0.12 s at n=28 and 0.03 s at n=34, then 0.028 s.
    v.relTau = n < 35 ? 0.12 - 0.015 * (n - 28) : 0.028;
    v.relTime = 0.0;
    v.relAmp[0] = v.relAmp[1] = 0.0;

    const int row = releaseRow(n);
    const double kick = velocityShape * jitter(rngB, 20.0);
    v.relPartials = 0;
    double longest = 0.0;
    for (int p = 0; p < kRelPartials; ++p)
    {
        // Table entries below -150 dB are skipped, so the kept partials are packed at the front
        // and relPartials counts them.
        if (kRelDb[row][p] < -150.0f)
            continue;
        const int m = v.relPartials++;
        const double t60 = kRelT60[row][p];
        // Each partial is a damped rotation: its radius comes from its T60 and its angle from its
        // frequency.
        const double r = std::exp(-kLn1000Modes * dt / t60);
        const double w = kTwoPi * kRelHz[row][p] * dt;
        v.relPartCos[m] = r * std::cos(w);
        v.relPartSin[m] = r * std::sin(w);
        v.relPartKick[m] = dbToGain(kRelDb[row][p]) * kick;
        v.relPartIm[m] = v.relPartRe[m] = 0.0;
        longest = std::max(longest, t60);
    }

    v.relDelay1 = int32_t(0.03 * rate2);
    v.relDelay2 = int32_t(0.25 * rate2);
    // The release lasts its longest partial's T60 plus 0.28 s, at least 0.55 s, counted in rate2
    // samples.
    v.relSamples = int32_t(std::max(longest + 0.28, 0.55) * rate2);
    startSounding(v); // a voice already silent sounds again for its release noise
}

void Synth::allNotesOff()
{
    // Keys and pedal are lifted with no release noise set up.
    pedalDown = false;
    for (Voice& v : voices)
        v.keyDown = false;
}

} // namespace ombrel
