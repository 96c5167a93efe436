/*
 * Exercises the engine's output stage through a Synth prepared at 48 kHz. Each test builds a
 * Params snapshot, passes it to setParams, and then either reads the fields derived from it or
 * renders audio from a voice seeded by hand. The derived fields checked are tremolo normalisation,
 * amplifier gains, silence threshold, treble tilt, tuning version, plate state and ghost fading.
 * Edits made through apply keep every earlier setting. A freshly built Params instead returns all
 * other fields to their defaults.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/ombrel.h"

using namespace ombrel;

namespace
{

class OutputChain : public ::testing::Test
{
protected:
    // Each test gets a new engine, prepared before any setParams call.
    void SetUp() override
    {
        synth = std::make_unique<Synth>();
        synth->prepare(48000.0);
    }

    // Captureless lambdas convert to this pointer type. The edit is applied to a copy of the live
    // snapshot, so only the touched field differs from what the engine already holds.
    void apply(void (*change)(Params&))
    {
        Params p = synth->params;
        change(p);
        synth->setParams(p);
    }

    std::unique_ptr<Synth> synth;
};

} // namespace

TEST_F(OutputChain, TremoloNormalisationPerModeAndShape)
{
    struct Case
    {
        int mode, shape;
        double norm;
    };
    // Rows are {mode, shape, expected norm}. Mode 5 is expected to match mode 1, and shape 7 is
    // expected to match shape 0, so out-of-range values fall back on those entries.
    const Case cases[] { { 0, 0, 1.63299 }, { 0, 1, 1.41421 }, { 0, 2, 1.72666 },
                         { 1, 0, 1.23443 }, { 1, 1, 1.54919 }, { 1, 2, 1.24652 },
                         { 5, 0, 1.23443 }, { 0, 7, 1.63299 } };
    for (const Case& c : cases)
    {
        // A default snapshot per row, so mode and shape are the only differences between cases.
        Params p;
        p.tremMode = c.mode;
        p.tremShape = c.shape;
        synth->setParams(p);
        EXPECT_NEAR(synth->tremNorm, c.norm, 5e-6) << "mode " << c.mode << " shape " << c.shape;
    }
}

TEST_F(OutputChain, AmplifierGainsInterpolateInTheLogarithm)
{
    struct Case
    {
        float drive;
        double in, all;
    };
    // Rows are {drive, input gain, overall gain}. Drives 7 and -1 must match drives 1 and 0, so
    // drive is clamped to [0, 1]. The last row is expected to be the geometric mean of the drive-0
    // pair and a further pair, the midpoint of a segment in log space: for example, sqrt(1.817 ×
    // 2.629) ≈ 2.186.
    const Case cases[] { { 0.0f, 1.817, 0.987 }, { 0.5f, 3.875, 1.304 }, { 1.0f, 14.69, 2.088 },
                         { 7.0f, 14.69, 2.088 }, { -1.0f, 1.817, 0.987 },
                         { 0.125f, std::sqrt(1.817 * 2.629), std::sqrt(0.987 * 1.185) } };
    for (const Case& c : cases)
    {
        Params p;
        p.ampDrive = c.drive;
        synth->setParams(p);
        // ampIn is 1.622 times the input gain, and ampOut makes up the rest so their product is
        // the overall gain. At drive 0, ampIn ≈ 2.947 and ampIn × ampOut = 0.987.
        EXPECT_NEAR(synth->ampIn, 1.622 * c.in, 1e-9) << "drive " << c.drive;
        EXPECT_NEAR(synth->ampOut, c.all / (1.622 * c.in), 1e-9) << "drive " << c.drive;
    }
}

TEST_F(OutputChain, SilenceThresholdFollowsTheChainGain)
{
    Params p;
    p.treble = 0.66f;
    synth->setParams(p);
    EXPECT_NEAR(synth->silenceThr, 1.0559e-10, 1e-14);

    // Treble exactly 0 leaves out the tilt's high-frequency gain; any other value keeps it.
    p.treble = 0.0f;
    synth->setParams(p);
    const double flat = synth->silenceThr;
    p.treble = 0.001f;
    synth->setParams(p);
    // Treble 0.001 barely moves the tilt, yet the threshold ratio jumps to 12000/700 ≈ 17.14. The
    // switch depends on treble being exactly zero, not on its size.
    EXPECT_NEAR(flat / synth->silenceThr, 12000.0 / 700.0, 1e-9);
}

TEST_F(OutputChain, TrebleBeyondTheRangeActsAsItsLimit)
{
    for (float limit : { 1.0f, -1.0f })
    {
        Params p;
        p.treble = limit;
        synth->setParams(p);
        const Biquad atLimit = synth->trebleTilt;
        // Three times each limit (3 and -3) must reproduce the limit's coefficients exactly.
        p.treble = 3.0f * limit;
        synth->setParams(p);
        EXPECT_DOUBLE_EQ(synth->trebleTilt.b0, atLimit.b0);
        EXPECT_DOUBLE_EQ(synth->trebleTilt.b1, atLimit.b1);
        EXPECT_DOUBLE_EQ(synth->trebleTilt.a1, atLimit.a1);
    }
    // Zero treble is flat: unity at every frequency.
    Params p;
    synth->setParams(p);
    EXPECT_DOUBLE_EQ(synth->trebleTilt.b0, 1.0);
    EXPECT_DOUBLE_EQ(synth->trebleTilt.b1, synth->trebleTilt.a1);
}

TEST_F(OutputChain, OnlyCalibrationInputsRaiseTheTuningVersion)
{
    using Change = void (*)(Params&);
    // Thirteen edits, each of which must raise tuningVersion by exactly one. Because apply
    // accumulates, every edit still differs from the snapshot before it.
    const Change recalibrating[] {
        [](Params& p) { p.model = 2; },           [](Params& p) { p.hammerStiffness = 0.1f; },
        [](Params& p) { p.hammerForce = 0.1f; },  [](Params& p) { p.tineLevel = 0.1f; },
        [](Params& p) { p.tineDecay = 0.1f; },    [](Params& p) { p.toneBarLevel = 0.1f; },
        [](Params& p) { p.toneBarDecay = 0.1f; }, [](Params& p) { p.release = 0.1f; },
        [](Params& p) { p.pickupDistance = 0.1f; }, [](Params& p) { p.barkOnset = 0.1f; },
        [](Params& p) { p.attackSoftness = 0.1f; }, [](Params& p) { p.strikeLevel = 0.1f; },
        [](Params& p) { p.strikeDecay = 0.1f; },
    };
    for (size_t i = 0; i < std::size(recalibrating); ++i)
    {
        const int before = synth->tuningVersion;
        apply(recalibrating[i]);
        EXPECT_EQ(synth->tuningVersion, before + 1) << "field " << i;
        // Sending an identical snapshot again must not bump the version, so it counts changes
        // rather than calls.
        synth->setParams(synth->params);
        EXPECT_EQ(synth->tuningVersion, before + 1) << "same snapshot again, field " << i;
    }

    // Volume, tone, tick, symmetry, velocity and reverb edits must leave the version unchanged.
    const Change other[] { [](Params& p) { p.volume = 0.2f; }, [](Params& p) { p.harpTone = 0.5f; },
                           [](Params& p) { p.hammerTick = 0.1f; }, [](Params& p) { p.pickupSymmetry = 0.3f; },
                           [](Params& p) { p.velocityCurve = 0.5f; }, [](Params& p) { p.reverb = 0.4f; } };
    const int before = synth->tuningVersion;
    for (Change c : other)
        apply(c);
    EXPECT_EQ(synth->tuningVersion, before);
}

TEST_F(OutputChain, SwitchingThePlateOnStartsFromSilence)
{
    apply([](Params& p) { p.reverb = 0.5f; });
    EXPECT_TRUE(synth->plateOn);
    // Seeds the band filter state and one delay entry so that a later reset is visible.
    synth->plate.bandState = 0.25;
    synth->plate.delL1.buf[3] = 1.0f;

    // Staying on keeps the tail.
    apply([](Params& p) { p.reverb = 0.6f; });
    // Raising reverb while it stays above zero must not reset the seeded state.
    EXPECT_EQ(synth->plate.bandState, 0.25);

    apply([](Params& p) { p.reverb = 0.0f; });
    EXPECT_FALSE(synth->plateOn);
    // Coming back on after reverb 0 must zero both seeded values.
    apply([](Params& p) { p.reverb = 0.1f; });
    EXPECT_TRUE(synth->plateOn);
    EXPECT_EQ(synth->plate.bandState, 0.0);
    EXPECT_EQ(synth->plate.delL1.buf[3], 0.0f);
}

TEST_F(OutputChain, GhostCapFadesOnlyTheQuietestBeyondThirtyTwo)
{
    // Thirty-three ghosts, one over the cap, go in every seventh slot (0 to 224) with levels 1 to
    // 33. Slot 70 (i = 10) is then lowered to 0.5, below all the others.
    for (int i = 0; i < 33; ++i)
    {
        Synth::Voice& g = synth->ghosts[static_cast<size_t>(i * 7)];
        synth->startSounding(g);
        g.level = 1.0 + i;
    }
    synth->ghosts[70].level = 0.5; // the quietest, in the middle of the slots

    float l[1], r[1];
    synth->render(l, r, 0); // a zero-length stretch still applies the cap
    int fading = 0;
    for (const auto& g : synth->ghosts)
        fading += g.fading ? 1 : 0;
    // Exactly one ghost fades, and it must be the quietest, heading for gain 0 at the engine's
    // fade coefficient.
    EXPECT_EQ(fading, 1);
    EXPECT_TRUE(synth->ghosts[70].fading);
    EXPECT_EQ(synth->ghosts[70].gainTarget, 0.0);
    EXPECT_EQ(synth->ghosts[70].gainCoef, synth->fadeCoef);

    // A second cap pass leaves thirty-two non-fading ghosts, so no further ghost may start fading.
    synth->render(l, r, 0);
    fading = 0;
    for (const auto& g : synth->ghosts)
        fading += g.fading ? 1 : 0;
    EXPECT_EQ(fading, 1) << "a fading ghost is no longer counted";
}

TEST_F(OutputChain, TremoloAtDepthZeroChangesNothing)
{
    // Feed the same signal through two engines whose tremolos differ only in
    // rate and shape; at depth 0 their outputs are identical.
    Synth other;
    other.prepare(48000.0);
    // Both snapshots keep the default tremDepth of 0. a changes shape and rate, and b changes
    // shape and mode.
    Params a, b;
    a.tremShape = 1;
    a.tremRate = 11.0f;
    b.tremShape = 2;
    b.tremMode = 1;
    synth->setParams(a);
    other.setParams(b);
    for (Synth* s : { synth.get(), &other })
    {
        // The same single mode goes into voice 60 of both engines: amplitude 1e-3, rotation from
        // cos and sin of 0.05, and output weight 1.
        Synth::Voice& v = s->voices[60];
        s->startSounding(v);
        v.keyDown = true;
        v.modeMask = 1;
        v.modes[0].re = 1e-3;
        v.modes[0].freeCos = std::cos(0.05);
        v.modes[0].freeSin = std::sin(0.05);
        v.modes[0].outRe = 1.0;
    }
    std::vector<float> l1(512), r1(512), l2(512), r2(512);
    synth->render(l1.data(), r1.data(), 512);
    other.render(l2.data(), r2.data(), 512);
    double energy = 0.0;
    for (size_t i = 0; i < l1.size(); ++i)
    {
        // Exact float equality, so the tremolo may not touch even the lowest bit at depth 0.
        ASSERT_EQ(l1[i], l2[i]) << i;
        ASSERT_EQ(r1[i], r2[i]) << i;
        energy += double(l1[i]) * l1[i];
    }
    // Nonzero energy rules out both engines matching merely because both are silent.
    EXPECT_GT(energy, 0.0);
}

TEST_F(OutputChain, EveryEffectOnStaysFiniteAndStereo)
{
    // Every effect at full setting, with tremolo mode 1, so chorus, tremolo and plate can all
    // separate the channels.
    Params p;
    p.treble = 0.66f;
    p.exciter = 1.0f;
    p.contourLo = 1.0f;
    p.contourHi = 1.0f;
    p.chorus = 1.0f;
    p.drive = 1.0f;
    p.amp = 1.0f;
    p.ampDrive = 1.0f;
    p.tremDepth = 1.0f;
    p.tremMode = 1;
    p.reverb = 1.0f;
    p.bassBoost = 1.0f;
    p.korvoOvertone = 1.0f;
    synth->setParams(p);
    Synth::Voice& v = synth->voices[48];
    synth->startSounding(v);
    v.keyDown = true;
    v.modeMask = 1;
    v.modes[0].re = 0.3;
    v.modes[0].freeCos = std::cos(0.02);
    v.modes[0].freeSin = std::sin(0.02);
    v.modes[0].outRe = 1.0;

    // One second at 48 kHz, long enough for the plate tail to build up.
    std::vector<float> l(48000), r(48000);
    synth->render(l.data(), r.data(), static_cast<int>(l.size()));
    double difference = 0.0;
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << i;
        ASSERT_LT(std::abs(l[i]), 10.0f) << i;
        difference += std::abs(double(l[i]) - r[i]);
    }
    EXPECT_GT(difference, 1.0) << "chorus, tremolo and plate make the channels differ";
}

TEST_F(OutputChain, DenormalStatesAreFlushedWhileRendering)
{
    Synth::Voice& v = synth->voices[60];
    synth->startSounding(v);
    v.keyDown = true;
    // Only the bell mode is active, so its denormal amplitude is the sole source of signal.
    v.modeMask = 1u << kBell;
    v.modes[kBell].outRe = 1.0;
    v.modes[kBell].re = 1e-310; // denormal: read as zero while rendering
    float l[1], r[1];
    synth->render(l, r, 1);
    // Both mix channels stay exactly zero after one sample, so the denormal contributed nothing.
    EXPECT_EQ(synth->mixB[0], 0.0);
    EXPECT_EQ(synth->mixB[1], 0.0);

    // Outside rendering the caller's floating-point mode is untouched.
    volatile double tiny = 1e-310;
    // The volatile read keeps the product from being worked out ahead of run time. A nonzero half
    // of 1e-310 shows that denormals survive once render has returned.
    EXPECT_NE(tiny * 0.5, 0.0);
}
