/*
 * Checks what Synth::prepare derives from the device rate: the decimation filter's taps, the
 * doubled internal rate and its period, the coefficients and buffer lengths that follow from them,
 * the cabinet response, and the reset of voices and key calibration. Each test takes a fresh
 * engine from preparedAt. The last test prepares one engine twice to see what a second preparation
 * clears and what it keeps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/ombrel.h"

using namespace ombrel;

namespace
{

// Each call builds and prepares its own engine, so no test sees another's state.
std::unique_ptr<Synth> preparedAt(double fs)
{
    auto synth = std::make_unique<Synth>();
    synth->prepare(fs);
    return synth;
}

} // namespace

TEST(Preparation, DecimatorIsANormalisedHalfBand)
{
    auto synth = preparedAt(48000.0);
    // Tap 31 is the centre; its neighbours 30 and 32 carry equal weight.
    EXPECT_NEAR(synth->fir[31], 0.5000003, 1e-7);
    EXPECT_NEAR(synth->fir[30], 0.3169722, 1e-7);
    EXPECT_NEAR(synth->fir[32], 0.3169722, 1e-7);
    double sum = 0.0;
    for (int i = 0; i < kFirTaps; ++i)
    {
        sum += synth->fir[i];
        EXPECT_NEAR(synth->fir[i], synth->fir[kFirTaps - 1 - i], 1e-15) << "tap " << i;
        // Half-band rule: taps an even distance from the centre, other than the centre itself, are
        // zero. For example, taps 29 and 33 must vanish while 30 and 32 do not.
        if (i != 31 && (i - 31) % 2 == 0)
        {
            EXPECT_NEAR(synth->fir[i], 0.0, 1e-15) << "tap " << i;
        }
    }
    // The taps sum to one, so the filter passes a constant at unit gain.
    EXPECT_NEAR(sum, 1.0, 1e-12);
}

TEST(Preparation, RatesAndLengthsFollowTheDeviceRate)
{
    struct Case
    {
        double fs;
        size_t cabLength;
        int rampLen;
    };
    // Lengths scale with the rate from the 48 kHz values: 1024 × 44100 / 48000 = 940.8 gives 941
    // cabinet taps, and 96 × 44100 / 48000 = 88.2 gives a ramp of 88.
    for (const Case c : { Case { 44100.0, 941, 88 }, Case { 48000.0, 1024, 96 }, Case { 96000.0, 2048, 192 } })
    {
        auto synth = preparedAt(c.fs);
        SCOPED_TRACE(c.fs);
        // The engine runs at twice the device rate, so dt is half the device period.
        EXPECT_DOUBLE_EQ(synth->rate2, 2.0 * c.fs);
        EXPECT_DOUBLE_EQ(synth->dt, 0.5 / c.fs);
        // One-pole coefficients at the internal period: a 6 ms time constant for the damper and 15
        // ms for the fade.
        EXPECT_NEAR(synth->damperCoef, 1.0 - std::exp(-(1000.0 / 6.0) * synth->dt), 1e-15);
        EXPECT_NEAR(synth->fadeCoef, 1.0 - std::exp(-(1000.0 / 15.0) * synth->dt), 1e-15);
        EXPECT_EQ(synth->cabIR.size(), c.cabLength);
        // The cabinet history holds twice as many samples as the response.
        EXPECT_EQ(synth->cabHist.size(), 2 * c.cabLength);
        EXPECT_EQ(synth->rampLen, c.rampLen);
        // Predelay buffer is 15 ms of device samples plus 4; at 44.1 kHz that is 661 + 4 = 665.
        EXPECT_EQ(synth->plate.predelay.buf.size(), static_cast<size_t>(0.015 * c.fs) + 4);
    }
}

TEST(Preparation, CabinetAt48kIsTheTableAndAt96kIsHalvedOnEvenTaps)
{
    auto at48 = preparedAt(48000.0);
    for (int k = 0; k < kCabLength; ++k)
        ASSERT_NEAR(at48->cabIR[static_cast<size_t>(k)], kCab48[k], 1e-12) << "tap " << k;

    auto at96 = preparedAt(96000.0);
    for (int k = 0; k < kCabLength; ++k)
        ASSERT_NEAR(at96->cabIR[static_cast<size_t>(2 * k)], 0.5 * kCab48[k], 1e-12) << "tap " << k;
}

TEST(Preparation, SilencesVoicesAndMarksEveryKeyStale)
{
    Synth synth;
    EXPECT_EQ(synth.tuningVersion, 0);
    synth.prepare(48000.0);
    const int version = synth.tuningVersion;
    EXPECT_EQ(version, 1);
    for (int n = 0; n < kNumVoices; ++n)
        EXPECT_EQ(synth.calibratedVersion[n], -1);

    // Dirty a voice, a ghost and the pedal so the second preparation has something to reset.
    synth.voices[60].active = true;
    synth.voices[60].modes[0].re = 1.0;
    synth.ghosts[5].active = true;
    synth.pedalDown = true;
    const uint32_t rngA = synth.rngA;

    synth.prepare(44100.0);
    EXPECT_EQ(synth.tuningVersion, version + 1);
    EXPECT_FALSE(synth.voices[60].active);
    EXPECT_EQ(synth.voices[60].modes[0].re, 0.0);
    // The second preparation also restores the per-voice defaults, not only the flags and mode
    // state.
    EXPECT_EQ(synth.voices[60].hammerExponent, 2.5);
    EXPECT_EQ(synth.voices[60].lineKey, -1);
    EXPECT_FALSE(synth.ghosts[5].active);
    // Preparation keeps the pedal and the noise generators.
    EXPECT_TRUE(synth.pedalDown);
    EXPECT_EQ(synth.rngA, rngA);
    // The stored snapshot is applied again: the pickup symmetry is set, not pending.
    EXPECT_DOUBLE_EQ(synth.symSmoothed, synth.symTarget);
}
