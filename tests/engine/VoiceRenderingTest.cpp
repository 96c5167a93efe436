/*
 * Exercises Synth::renderVoice on hand-set voice records. The tests cover when a voice ends, which
 * modes are pruned, how the damper follows the pedal, and how the noise generators fill the mix
 * buffers and advance the random state. The fixture prepares a fresh engine at 32768 Hz.
 * quietVoice arms key 60 with a single mode below the silence threshold. clearMixes zeroes mixA
 * and mixB so one render's output can be read and compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/ombrel.h"

using namespace ombrel;

namespace
{

// An engine at 32768 Hz, where the internal sample period 2^-16 s is exact,
// so the 50 ms silence rule can be counted to the call.
class VoiceRendering : public ::testing::Test
{
protected:
    void SetUp() override
    {
        synth = std::make_unique<Synth>();
        synth->prepare(32768.0);
    }

    Synth::Voice& quietVoice()
    {
        Synth::Voice& v = synth->voices[60];
        v.active = true;
        // Only the bell mode is in the mask.
        v.modeMask = 1u << kBell;
        Mode& m = v.modes[kBell];
        m.outRe = 1.0;
        // At 1% of the threshold, the bell survives pruning but the voice still counts as silent.
        m.re = 0.01 * synth->silenceThr; // audible to the mode pruning, below the silence threshold
        return v;
    }

    void clearMixes()
    {
        // Both mixes are cleared so the test sees this call's output alone.
        std::fill(std::begin(synth->mixA), std::end(synth->mixA), 0.0);
        std::fill(std::begin(synth->mixB), std::end(synth->mixB), 0.0);
    }

    std::unique_ptr<Synth> synth;
};

} // namespace

TEST_F(VoiceRendering, QuietVoiceEndsAfterFiftyMillisecondsOfWholeCalls)
{
    Synth::Voice& v = quietVoice();
    // 0.05 s is 3276.8 internal samples: 51 calls of 64 stay within it, the 52nd passes it.
    for (int call = 1; call <= 51; ++call)
    {
        synth->renderVoice(v, 64);
        ASSERT_TRUE(v.active) << "call " << call;
    }
    synth->renderVoice(v, 64);
    EXPECT_FALSE(v.active);
    // The silence count advances by whole calls: 52 × 64 = 3328 internal samples, past the 3276.8
    // that make 50 ms.
    EXPECT_EQ(v.silentSamples, 52 * 64);
}

TEST_F(VoiceRendering, AGeneratorStillRunningKeepsAQuietVoice)
{
    struct Case
    {
        const char* what;
        void (*arm)(Synth::Voice&);
    };
    // Each case arms one generator with a run far longer than the test renders.
    const Case cases[] {
        { "hammer noise", [](Synth::Voice& v) { v.noiseSamples = 1 << 20; } },
        { "tick", [](Synth::Voice& v) { v.tickLevel = 1e-3; v.tickDecay = 1.0; } },
        { "release noise", [](Synth::Voice& v) { v.relSamples = 1 << 20; v.relTau = 1.0; } },
    };
    for (const Case& c : cases)
    {
        // SetUp runs again so each case starts from a freshly prepared engine; the fixture calls
        // it only once per test.
        SetUp();
        Synth::Voice& v = quietVoice();
        c.arm(v);
        for (int call = 0; call < 100; ++call)
            synth->renderVoice(v, 64);
        EXPECT_TRUE(v.active) << c.what;
    }
}

TEST_F(VoiceRendering, VoiceInContactIsNeverEndedBySilence)
{
    Synth::Voice& v = synth->voices[40];
    v.active = true;
    v.contact = true; // no force yet and never touched: the contact holds
    v.contactLeft = 1 << 30;
    for (int call = 0; call < 200; ++call)
        synth->renderVoice(v, 64);
    EXPECT_TRUE(v.active);
    // 200 calls of 64 at 2^-16 s is about 0.195 s of counted silence, well past 50 ms, yet contact
    // keeps the voice alive.
    EXPECT_GT(v.silentSamples * synth->dt, 0.05);
}

TEST_F(VoiceRendering, VoiceWithoutModeEnergyEndsAtOnce)
{
    Synth::Voice& v = synth->voices[40];
    v.active = true;
    // Nothing in the mask and no generator armed: one call ends the voice.
    synth->renderVoice(v, 64);
    EXPECT_FALSE(v.active);
}

TEST_F(VoiceRendering, InaudibleModesAreDroppedFromTheMask)
{
    Synth::Voice& v = quietVoice();
    v.modeMask |= 1u << kClang;
    v.modes[kClang].re = 1e-30; // no weights at all: inaudible
    // Two samples are enough for the clang mode to leave the mask, and its state is zeroed with
    // it.
    synth->renderVoice(v, 2);
    EXPECT_EQ(v.modeMask, 1u << kBell);
    EXPECT_EQ(v.modes[kClang].re, 0.0);
}

TEST_F(VoiceRendering, DamperStaysLiftedWhilePedalHeld)
{
    Synth::Voice& v = quietVoice();
    // The bell is raised to full level so the voice stays alive across both calls.
    v.modes[kBell].re = 1.0;
    synth->pedalDown = true;
    synth->renderVoice(v, 64);
    EXPECT_EQ(v.damper, 0.0);
    synth->pedalDown = false;
    synth->renderVoice(v, 64);
    EXPECT_GT(v.damper, 0.0);
    // The damper rises one-pole from 0 toward 1 over 64 samples once the pedal lifts: 1 − (1 −
    // damperCoef)^64.
    EXPECT_NEAR(v.damper, 1.0 - std::pow(1.0 - synth->damperCoef, 64), 1e-12);
}

TEST_F(VoiceRendering, AirAtAVanishingDenominatorAddsItsHarmonicCount)
{
    Synth::Voice& v = synth->voices[70];
    v.active = true;
    v.keyDown = true;
    v.modes[kTine].re = 2.0; // tine magnitude above the reference: full air amount
    v.airRef = 1.0;
    v.airLevel = 0.5;
    v.airDecay = 1.0;
    v.airCount = 7.0;
    // Unit rotation and unit step leave every phasor fixed at 1, the case the test name calls a
    // vanishing denominator.
    for (int r = 0; r < 3; ++r)
    {
        v.airRot[r] = cplx(1.0, 0.0);
        v.airStep[r] = cplx(1.0, 0.0);
    }
    clearMixes();
    synth->renderVoice(v, 4);
    // Each of the four samples gets airLevel × airCount = 0.5 × 7 = 3.5.
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(synth->mixB[i], 0.5 * 7.0) << i;
}

TEST_F(VoiceRendering, HammerNoiseFillsWholeCallsButReleaseNoiseStopsOnTheSample)
{
    Synth::Voice& v = synth->voices[50];
    v.active = true;
    // Ten samples of hammer noise, yet the test expects output through sample 63: the noise fills
    // the whole call.
    v.noiseSamples = 10;
    v.noiseLevel = 1.0;
    v.noiseDecay = 1.0;
    v.noiseLpCoef = 0.5;
    v.noiseGain = 1.0;
    v.noiseDirect = 1.0;
    clearMixes();
    synth->renderVoice(v, 64);
    for (int i = 8; i < 64; ++i)
        EXPECT_NE(synth->mixA[i], 0.0) << "hammer noise at " << i;
    EXPECT_LE(v.noiseSamples, 0);

    Synth::Voice& w = synth->voices[52];
    w.active = true;
    w.relSamples = 10;
    w.relAmp[0] = 1.0;
    w.relTau = 0.1;
    w.relFreq = 1000.0;
    w.relHpCoef = 0.9;
    clearMixes();
    synth->renderVoice(w, 64);
    // Release noise is nonzero on samples 2–9 and exactly zero from sample 10, so it stops on its
    // count within the call.
    for (int i = 2; i < 10; ++i)
        EXPECT_NE(synth->mixB[i], 0.0) << "release noise at " << i;
    for (int i = 10; i < 64; ++i)
        EXPECT_EQ(synth->mixB[i], 0.0) << "after the release noise at " << i;
    EXPECT_EQ(w.relSamples, 0);
}

TEST_F(VoiceRendering, GeneratorsDrawNoiseOnlyWhileRunning)
{
    Synth::Voice& v = synth->voices[50];
    v.active = true;
    // One sample of noise still advances rngB once per sample of the call.
    v.noiseSamples = 1;
    v.noiseLpCoef = 0.5;
    uint32_t expectedB = synth->rngB;
    // Advances a copy of the generator 64 times to predict rngB after one call.
    for (int i = 0; i < 64; ++i)
        drawNoise(expectedB);
    const uint32_t rngA = synth->rngA;
    synth->renderVoice(v, 64);
    EXPECT_EQ(synth->rngB, expectedB) << "one draw per sample of the whole call";
    EXPECT_EQ(synth->rngA, rngA) << "no tick, no draw";
    synth->renderVoice(v, 64);
    // The noise ran out on the first call, so the second draws nothing.
    EXPECT_EQ(synth->rngB, expectedB) << "the noise has ended";
}
