/*
 * Turns the model's voicing, the live key tuning and the parameter snapshot into one key's voice
 * settings: each mode's frequency, decay and weights, and the levels and coefficients of clang,
 * bell, tink, glock, companion, hammer, pickup, air, attack lines, tick and hammer-noise bank.
 * Coefficients come from the engine's dt and rate2, so a calibration holds only for the rate they
 * were derived for. It then tunes velScale by striking the voice at curved velocity 0.5 with
 * referenceStrike() and rescaling until the pickup-weighted tine and tone bar reach refAmp.
 * Calibration leaves every mode at rest and the hammer out of contact.
 */
#include <algorithm>
#include <cmath>
#include <complex>

#include "KeyMath.h"
#include "Maths.h"
#include "ModeSetup.h"
#include "Synth.h"

namespace ombrel
{

namespace
{

// Clang loudness over the keyboard, peaking at note 59.
double clangCurve(int n)
{
    // A Gaussian bump, narrower below the peak than above it. For example, n = 47 gives d = -2 and
    // about 0.018, while n = 71 gives d = 1 and about 0.37.
    const double w = n < 59 ? 6.0 : 12.0;
    const double d = (n - 59) / w;
    return std::exp(-d * d);
}

// Bell loudness over the keyboard, peaking at note 74.
double bellCurve(int m)
{
    // Keeps a floor of 0.06 far from the peak. For example, m = 83 gives d = 1.125 and about 0.94
    // * 0.282 + 0.06 = 0.325.
    const double w = m < 74 ? 9.0 : 8.0;
    const double d = (m - 74) / w;
    return 0.94 * std::exp(-d * d) + 0.06;
}

// The nearest key index with the property, the lower one first at each
// distance; -1 when no key has it.
template <typename Has>
int nearestKeyWith(int k, Has has)
{
    // Searches outward from k. If keys 7 and 13 both qualify for k = 10, then at d = 3 key 7 is
    // tested first and returned.
    for (int d = 1; d < kNumKeys; ++d)
    {
        if (k - d >= 0 && has(k - d))
            return k - d;
        if (k + d < kNumKeys && has(k + d))
            return k + d;
    }
    return -1;
}

} // namespace

void Synth::calibrate(int n, Voice& v) const
{
    const Voicing& V = voicingMut(params.model);
    // Only the tuning index is clamped to the three tunings.
    const KeyTuning& kt = liveTuning[std::clamp(params.model, 0, 2)];
    const int k = keyIndex(n);
    const double x = keyPosition(n);
    const Params& p = params;

    // Common values.
    const double f0 = 440.0 * std::pow(2.0, (n - 69) / 12.0 + kt.cents[k] / 1200.0);
    // The tone bar's share of the hammer weight; the tine takes 1 - share. The clamp keeps both
    // above zero, so 0.05 leaves the tine 0.95.
    const double share = std::clamp(double(V.trimShare[k]) + V.toneBarShare[0]
                                        + (double(V.toneBarShare[1]) - V.toneBarShare[0]) * x + kt.sustain[k]
                                        + 0.3 * p.toneBarLevel,
                                    0.05, 0.95);
    // The damped T60 doubles for each 0.5 of release. The three-point curve is used only when its
    // middle anchor is positive.
    const double damperTime = std::exp2(2.0 * p.release)
                              * (V.damperT60Curve[1] > 0.0f ? anchor3(V.damperT60Curve, x) : geo2(V.damperT60, x));
    // Both controls are exponential: tineLevel 0.25 gives a factor of 2, and tineDecay 0.5 also
    // gives 2.
    const double tineLevel = std::exp2(4.0 * p.tineLevel);
    const double tineDecay = std::exp2(2.0 * p.tineDecay);
    const double voiceLevel = dbToGain(double(V.trimDb[k]) + lin3(V.levelCurveDb, x) + kt.levelDb[k]);
    const double attack = dbToGain(double(V.trimAmp[k]) + kt.swingDb[k]) * anchor3(V.swingAmp, x);
    // The attack factor is capped at 1 and halved, and it scales most of the extra components
    // below.
    const double keyLevel = 0.5 * std::min(attack, 1.0) * voiceLevel;

    // Hammer-driven modes: tine, tone bar, strike mode.
    Mode& tine = v.modes[kTine];
    // A mode that is not audible gets no weights.
    if (setUpModeIfAudible(tine, f0, geo2(V.tineT60, x), damperTime, dt))
        setModeWeights(tine, (1.0 - share) * tine.dispGain, 1.0, 0.0);

    Mode& bar = v.modes[kToneBar];
    if (setUpModeIfAudible(bar, f0 + V.toneBarHz, std::exp2(double(p.toneBarDecay)) * anchor3(V.toneBarT60, x),
                           V.toneBarDamp * damperTime, dt))
        setModeWeights(bar, share * bar.dispGain, 1.0, 0.0);

    Mode& strike = v.modes[kStrike];
    if (setUpModeIfAudible(strike, f0, std::exp2(2.0 * p.strikeDecay) * geo2(V.strikeT60, x), damperTime, dt))
        setModeWeights(strike, std::exp2(2.0 * p.strikeLevel) * lin3(V.strikeGain, x) * strike.dispGain, 1.0, 0.0);
    v.strikeWeight = strike.outIm;

    // Clang.
    Mode& clang = v.modes[kClang];
    v.clangExp = double(V.trimClangP[k]) + 3.0 + kt.clangPow[k];
    v.clangLevel = 0.0;
    // The clang sits at a fixed frequency for every key. Its level is divided by the clang's
    // displacement gain so that the driven level is independent of that gain.
    if (setUpModeIfAudible(clang, V.clangHz, tineDecay * geo2(V.clangT60, x), damperTime, dt))
    {
        setModeWeights(clang, clang.dispGain, 0.0, 0.0);
        v.clangLevel = dbToGain(double(V.trimClang[k]) + kt.clangDb[k]) * V.clangGain
                       * std::exp2(2.0 * (double(p.hammerStiffness) + kt.hammerStiffness[k])) * clangCurve(n)
                       * tineLevel / clang.dispGain;
    }

    // Bell: the key's own, or borrowed from the nearest key that has one.
    const auto hasBell = [&V](int j) { return V.trimBell[j] > -59.0f; };
    // A key uses its own bell data when its trim is above -59 dB, or when the tuning switches its
    // bell off; only the remaining keys borrow from a neighbour.
    const bool ownBell = hasBell(k) || !kt.bellOn[k];
    int bellSource = k;
    double bellDb = 0.0, bellTrimT = 0.0, bellBase = 0.0;
    if (ownBell)
    {
        bellDb = V.trimBell[k];
        bellTrimT = V.trimBellT[k];
        // An explicit ratio wins. Above note 85 the bell is fixed at 2800 Hz. Otherwise the ratio
        // falls by 0.054 per semitone above note 72, so n = 80 gives 6.718 * f0.
        if (V.bellRatioKey[k] > 0.0f)
            bellBase = V.bellRatioKey[k] * f0;
        else if (n > 85)
            bellBase = 2800.0;
        else
            bellBase = (7.15 - 0.054 * (std::max(n, 72) - 72)) * f0;
    }
    else
    {
        // A borrowed bell keeps 6.92 * f0 and corrects the source's dB by the ratio of the two
        // loudness curves. With no source, dB and trim stay 0 and bellSource is -1.
        bellSource = nearestKeyWith(k, hasBell);
        bellBase = 6.92 * f0;
        if (bellSource >= 0)
        {
            bellDb = V.trimBell[bellSource] + 20.0 * std::log10(bellCurve(bellSource + 28) / bellCurve(n));
            bellTrimT = V.trimBellT[bellSource];
        }
    }
    const double bellHz = bellBase + f0 * kt.bellRatio[k];
    // Above 14 kHz the bell is parked at 1e9 Hz with zero level. The companion's check of below
    // 1e8 relies on this.
    const bool bellTooHigh = bellHz > 14000.0;
    v.bellFreq = bellTooHigh ? 1e9 : bellHz;
    // The soft-strike frequency follows the hard one, except for own bells that have a soft ratio.
    if (!ownBell)
        v.bellSoftFreq = v.bellFreq;
    else if (bellTooHigh)
        v.bellSoftFreq = 1e9;
    else if (V.bellSoftKey[k] > 0.0f)
        v.bellSoftFreq = (double(V.bellSoftKey[k]) + kt.bellRatio[k]) * f0;
    else
        v.bellSoftFreq = bellHz;
    v.bellT60 = V.bellT60Base * tineDecay * std::exp2(kt.bellDecay[k] + bellTrimT);
    v.bellDampT60 = damperTime;
    Mode& bell = v.modes[kBell];
    if (setUpModeIfAudible(bell, v.bellFreq, v.bellT60, damperTime, dt))
        setModeWeights(bell, 0.0, 0.0, 1.0);
    // The velocity exponents come from the source key scaled by fixed divisors. Without a source
    // they are 0.
    if (bellSource >= 0)
    {
        v.bellVelExp[0] = V.bellVelLo[bellSource] / 7.17;
        v.bellVelExp[1] = V.bellVelHi[bellSource] / 6.45;
    }
    else
    {
        v.bellVelExp[0] = v.bellVelExp[1] = 0.0;
    }
    v.bellLevel = bellTooHigh
                      ? 0.0
                      : dbToGain(bellDb + kt.bellDb[k]) * bellCurve(n) * tineLevel * keyLevel * V.bellGain;

    // Tink: the key's own, or borrowed.
    double tinkRatio = 0.0, tinkDb = 0.0, tinkT60 = 0.0;
    // Same own-or-borrow rule as the bell. A borrowed tink sits at ratio 18.5 plus the tuning
    // offset, with -60 dB and 0.2 s when no key has data.
    if (V.tinkRatioKey[k] > 0.0f || !kt.tinkOn[k])
    {
        tinkRatio = double(V.tinkRatioKey[k]) + kt.tinkRatio[k];
        tinkDb = V.tinkDbKey[k];
        tinkT60 = V.tinkT60Key[k];
        v.tinkFloor = V.tinkFloorKey[k];
    }
    else
    {
        const int j = nearestKeyWith(k, [&V](int i) { return V.tinkRatioKey[i] > 0.0f; });
        tinkRatio = kt.tinkRatio[k] + 18.5;
        tinkDb = j >= 0 ? V.tinkDbKey[j] : -60.0;
        tinkT60 = j >= 0 ? V.tinkT60Key[j] : 0.2;
        v.tinkFloor = 1.0;
    }
    const double tinkHz = tinkRatio * f0;
    Mode& tink = v.modes[kTink];
    // The tink is switched off first, so a ratio outside (0, 16000 Hz) leaves it silent with zero
    // level.
    switchOffMode(tink);
    v.tinkLevel = 0.0;
    if (tinkHz > 0.0 && tinkHz < 16000.0)
    {
        setUpMode(tink, tinkHz, tinkT60 * tineDecay * std::exp2(double(kt.tinkDecay[k])), damperTime, dt);
        setModeWeights(tink, 0.0, 0.0, 1.0);
        v.tinkLevel = dbToGain(tinkDb + kt.tinkDb[k]) * keyLevel * tineLevel;
    }

    // Glock partials: the key's own, or the nine defaults.
    v.glockLevel = 0.0;
    v.glockOn = false;
    // Every glock mode and gain is cleared up front, so a glockAmount of 0 leaves them all off.
    for (int q = 0; q < kGlockModes; ++q)
    {
        switchOffMode(v.modes[kGlock0 + q]);
        v.glockGain[q] = 0.0;
    }
    if (V.glockAmount > 0.0f)
    {
        // The key level is interpolated from keyDb at four notes per step. For example, n = 62
        // gives t = 1.5 and halfway between keyDb[1] and keyDb[2], while n = 50 gives keyDb[0] -
        // 18 dB. Capping i at 8 keeps i + 1 inside the table.
        const double t = std::clamp((n - 56) / 4.0, 0.0, 9.0);
        const int i = std::min(int(t), 8);
        double kd = keyDb[i] + (double(keyDb[i + 1]) - keyDb[i]) * (t - i);
        if (n < 56)
            kd -= 3.0 * (56 - n);
        v.glockLevel = V.glockAmount * tineLevel * keyLevel * dbToGain(kd);
        v.glockOn = V.glockHz[k][0] > 0.0f;
        // The default partials use exponent 2.4; a key with its own partials uses its own exponent
        // or the model default. The tuning offset may lower it only to 0.
        const double e = !v.glockOn ? 2.4 : (V.glockPowKey[k] > 0.0f ? V.glockPowKey[k] : V.glockPowDefault);
        v.glockExp = std::max(0.0, kt.glockVel[k] + e);

        for (int q = 0; q < kGlockModes; ++q)
        {
            Mode& m = v.modes[kGlock0 + q];
            if (v.glockOn)
            {
                // A key's own partials stop at kGlockPartials, and entries at or below 0 Hz stay
                // off.
                if (q >= kGlockPartials || V.glockHz[k][q] <= 0.0f)
                    continue;
                if (setUpModeIfAudible(m, V.glockHz[k][q], V.glockT60[k][q] * tineDecay, damperTime, dt))
                {
                    setModeWeights(m, 0.0, 0.0, 1.0);
                    v.glockGain[q] = dbToGain(V.glockDb[k][q]) * tineLevel * keyLevel;
                }
            }
            else if (setUpModeIfAudible(m, kGlockHz[q], kGlockT60[q] * tineDecay, damperTime, dt))
            {
                setModeWeights(m, 0.0, 0.0, 1.0);
                // Default partials scale with glockLevel, whereas a key's own partials use their
                // own dB with tineLevel and keyLevel.
                v.glockGain[q] = kGlockGain[q] * v.glockLevel;
            }
        }
    }

    // Bell companion.
    Mode& companion = v.modes[kBellCompanion];
    switchOffMode(companion);
    v.bell6Level = 0.0;
    // The companion needs a nonzero key dB and a bell that has not been parked. It rings at 7.16 *
    // f0 for 0.09 s times the tine decay factor.
    if (V.bell6DbKey[k] != 0.0f && v.bellFreq < 1e8
        && setUpModeIfAudible(companion, 7.16 * f0, 0.09 * tineDecay, damperTime, dt))
    {
        setModeWeights(companion, 0.0, 0.0, 1.0);
        v.bell6Level = dbToGain(V.bell6DbKey[k]) * v.bellLevel;
        v.bell6Exp = n < 71 ? 0.2 : 1.4;
    }

    // Hammer and pickup.
    const double stiffness = double(p.hammerStiffness) + kt.hammerStiffness[k];
    const double distance = double(p.pickupDistance) + kt.pickupDistance[k];
    // The contact time halves for each unit of stiffness.
    const double contactTime = 0.001 * anchor3(V.contactMs, x) * std::exp2(-stiffness);
    v.hammerExponent = V.hammerExp;
    v.hammerInvMass = 1.0 / V.hammerMass;
    // Sets the amplitude the reference strike must reach; its reciprocal is floored at 1e-9 so it
    // stays finite.
    v.refAmp = std::exp2((double(p.hammerForce) + kt.hammerForce[k]) - distance) * attack;
    v.directScale = 1.0 / std::max(v.refAmp, 1e-9);
    v.pickupGain = std::exp2(distance) * voiceLevel * rate2 * tine.dispGain;
    v.symOffset = V.symKey[k] + 0.5 * kt.pickupSymmetry[k];
    v.velExp = (V.velExpRange[0] + (double(V.velExpRange[1]) - V.velExpRange[0]) * x)
               * std::exp2(-double(p.barkOnset));
    v.velCurveS = V.velShape * std::exp2(-double(p.barkOnset));
    // A one-pole coefficient whose time constant is 0.25 / f0, clamped to 0.3–5 ms and multiplied
    // by 4 per unit of attackSoftness. At 440 Hz the time constant is 0.57 ms.
    v.gainCoef = 1.0 - std::exp(-dt / (std::exp2(2.0 * p.attackSoftness) * std::clamp(0.25 / f0, 0.0003, 0.005)));

    // Air: harmonics hLo..hHi of f0 summed in closed form by three rotators.
    const double hLo = std::ceil(V.airLoHz / f0);
    const double hHi = std::floor(V.airHiHz / f0);
    // The air is silent when airPow is not positive or no harmonic falls in the band.
    v.airBase = (V.airPow > 0.0f && hHi >= hLo) ? dbToGain(double(kt.airDb[k]) + V.airDbKey[k]) * keyLevel : 0.0;
    const double w0 = kTwoPi * f0 * dt;
    v.airStep[0] = std::polar(1.0, (hHi + 0.5) * w0);
    v.airStep[1] = std::polar(1.0, (hLo - 0.5) * w0);
    v.airStep[2] = std::polar(1.0, 0.5 * w0);
    v.airCount = hHi - hLo + 1.0;
    v.airDecay = std::exp(-dt / V.airTau);

    // Attack lines.
    v.lineKey = V.linesOn ? k : -1;
    v.linesLevel = dbToGain(double(kt.linesDb[k]) + V.linesDbKey[k]) * keyLevel;
    for (int j = 0; j < kNumLines; ++j)
    {
        // Lines at or below 0 Hz, or at or above 0.225 * rate2 (19845 Hz at 88200), get zero
        // rotators.
        const double fj = kLineR[k][j] * f0;
        if (fj <= 0.0 || fj >= 0.225 * rate2)
        {
            v.lineFree[j] = v.lineDamped[j] = cplx(0.0, 0.0);
            continue;
        }
        const double t60 = kLineT60[k][j];
        const cplx turn = std::polar(1.0, kTwoPi * fj * dt);
        // Decay per sample combined with rotation. The damped version uses the shorter of the
        // line's T60 and the damper time.
        v.lineFree[j] = std::exp(-kLn1000Lines * dt / t60) * turn;
        v.lineDamped[j] = std::exp(-kLn1000Lines * dt / std::min(t60, damperTime)) * turn;
    }

    // Tick.
    v.tickKeyLevel = 0.05 * keyLevel * dbToGain(double(V.tickFit[k]) + kt.tickDb[k]);
    v.tickLpCoef = 1.0 - std::exp(-kTwoPi * dt * V.tickLpHz);
    v.tickHpCoef = std::exp(-kTwoPi * dt * V.tickHpHz);
    v.tickExp = V.tickVelPow;
    // The tick decays over 1.5 ms when a hold time is set, and over 22 ms otherwise.
    v.tickDecay = std::exp(-dt / (V.tickHoldMs > 0.0f ? 0.0015 : 0.022));

    // Hammer noise and its resonator bank.
    v.noiseLpCoef = 1.0 - std::exp(-kTwoPi * dt * geo2(V.noiseLpHz, x));
    // Rises as the lowpass narrows: a coefficient of 0.01 gives a gain of 30.
    v.noiseGain = 3.0 / std::sqrt(v.noiseLpCoef);
    v.noiseDecay = std::exp(-dt / (0.001 * geo2(V.noiseDecayMs, x)));
    v.noiseKeyLevel = anchor3(thudLevel, x);
    // With a bank, the thud decay replaces the per-key noise decay and the direct gain comes from
    // the model.
    v.bankCount = std::clamp(V.bankCount, 0, kBankMax);
    v.noiseDirect = v.bankCount > 0 ? V.thudDirectGain : 1.0;
    if (v.bankCount > 0)
    {
        v.noiseDecay = std::exp(-dt / (0.001 * V.thudDecayMs));
        for (int i = 0; i < v.bankCount; ++i)
        {
            // Two-pole resonator with pole radius r: a = 2r·cos, b = r². The input is scaled by (1
            // - r).
            const double r = std::exp(-kLn1000Lines * dt / V.bankT60[i]);
            v.bankA[i] = 2.0 * r * std::cos(kTwoPi * dt * V.bankHz[i]);
            v.bankB[i] = r * r;
            v.bankIn[i] = dbToGain(V.bankDb[i]) * (1.0 - r);
        }
    }

    // Reference strike at a curved velocity of 0.5: scale the hammer velocity
    // until the pickup-weighted tine and tone bar reach refAmp when the hammer leaves.
    // A tine tuned above the mode limit takes no hammer: no scale to find, and
    // dividing by its zero displacement gain would fill the voice with infinities.
    v.velScale = tine.dispGain > 0.0 ? v.refAmp / tine.dispGain : 0.0;
    v.hammerK = 0.0;
    // Curved velocity 0.5 through either the exponential shape or the power law, where 0.5^velExp
    // = exp2(-velExp).
    const double halfVelocity = v.velCurveS > 0.0 ? std::exp(-0.5 * v.velCurveS) : std::exp2(-v.velExp);
    // At most eight passes. The loop stops when no scale exists or the strike produces nothing.
    for (int pass = 0; pass < 8 && v.velScale > 0.0; ++pass)
    {
        // Chooses k so that k·dRef^(exponent-1) = mass·(π/contactTime)², where dRef is the
        // compression of a half-sine contact lasting contactTime.
        const double dRef = (contactTime / kPi) * v.velScale * halfVelocity;
        v.hammerK = V.hammerMass * std::pow(kPi / contactTime, 2.0)
                    * std::pow(dRef, 1.0 - v.hammerExponent);
        for (Mode& m : v.modes)
            m.re = m.im = 0.0;
        // Only the tine (which the hammer presses against) and the tone bar
        // (which the measurement reads) need rotating; every other mode is
        // cleared afterwards, so leaving them still changes nothing.
        v.modeMask = (1u << kTine) | (1u << kToneBar);
        v.hammerPos = 0.0;
        v.hammerVel = v.velScale;
        v.contact = true;
        v.contactSeen = false;
        // Caps contact at 30 ms, which is 2646 samples at 88200.
        v.contactLeft = int32_t(0.03 * rate2);
        referenceStrike(v);

        const cplx z0(tine.re, tine.im);
        const cplx z3(bar.re, bar.im);
        // The amplitude the pickup would read when the hammer leaves.
        const double amplitude = std::abs(z0 * tine.outIm + z3 * bar.outIm);
        if (amplitude < 1e-12)
            break;
        // Proportional rescale: reaching 0.8 of refAmp multiplies velScale by 1.25.
        v.velScale *= v.refAmp / amplitude;
    }

    // Whenever a scale exists, all sixteen mode bits are set. Modes that calibration switched off
    // keep identity rotations and zero weights.
    if (v.velScale > 0.0)
        v.modeMask = 0xffff;
    v.contact = false;
    // Clears the states so that the voice starts at rest when struck.
    for (Mode& m : v.modes)
        m.re = m.im = 0.0;
}

} // namespace ombrel
