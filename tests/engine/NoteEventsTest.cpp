/*
 * Exercises Synth's note events through helpers from EngineTestSupport: preparedSynth(model) gives
 * a synth ready to play, advanced(state, n) the generator state after n draws, and modeHz a mode's
 * frequency. The tests pin when noteOn recalibrates, how many draws a strike or release takes from
 * rngA and rngB, how a strike sets up its voice, hammer noise length, bell retuning, the hand-off
 * of a ringing voice into its key's ghost slots, and what noteOff and allNotesOff clear. Each case
 * calls preparedSynth anew, so generator states do not carry across cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EngineTestSupport.h"

using namespace ombrel;
using enginetest::advanced;
using enginetest::modeHz;
using enginetest::preparedSynth;

namespace
{

// Each key owns kGhostsPerKey consecutive ghost records starting at note * kGhostsPerKey; the note
// must be a valid key.
Synth::Voice* slotsOf(Synth& s, int note)
{
    return &s.ghosts[size_t(note) * kGhostsPerKey];
}

int activeSlots(Synth& s, int note)
{
    int count = 0;
    for (int i = 0; i < kGhostsPerKey; ++i)
        count += slotsOf(s, note)[i].active ? 1 : 0;
    return count;
}

} // namespace

TEST(NoteOn, CalibratesOnlyWhenTheTuningVersionMoved)
{
    // Calibration runs only when calibratedVersion for the note differs from tuningVersion.
    auto synth = preparedSynth(0);
    Synth::Voice& v = synth->voices[60];
    synth->noteOn(60, 0.8f);
    EXPECT_EQ(synth->calibratedVersion[60], synth->tuningVersion);
    const double calibrated = v.velScale;
    ASSERT_GT(calibrated, 0.0);

    // Overwriting velScale shows whether the next strike recalibrates: while the version holds,
    // the overwritten value stays.
    v.velScale = 1.0; // a stale value survives while the version holds
    synth->noteOn(60, 0.8f);
    EXPECT_EQ(v.velScale, 1.0);

    // Bumping the version forces a new calibration, which yields the same value as before.
    ++synth->tuningVersion;
    synth->noteOn(60, 0.8f);
    EXPECT_DOUBLE_EQ(v.velScale, calibrated);
    EXPECT_EQ(synth->calibratedVersion[60], synth->tuningVersion);
}

// Every strike takes 15 draws from generator A and one from B, whatever sounds.
TEST(NoteOn, StrikeTakesFifteenDrawsFromAAndOneFromB)
{
    // Velocities include 0 and the out-of-range 1.5 and -1.0; the draw counts must not depend on
    // them, on the model or on the note.
    for (int model : { 0, 2 })
        for (float velocity : { 0.0f, 0.1f, 0.5f, 1.0f, 1.5f, -1.0f })
            for (int note : { 0, 60, 127 })
            {
                auto synth = preparedSynth(model);
                synth->noteOn(note, 0.7f); // calibrated and ringing: the next strike hands off a ghost
                const uint32_t a = synth->rngA;
                const uint32_t b = synth->rngB;
                synth->noteOn(note, velocity);
                EXPECT_EQ(synth->rngA, advanced(a, 15)) << model << " " << velocity << " " << note;
                EXPECT_EQ(synth->rngB, advanced(b, 1)) << model << " " << velocity << " " << note;
            }
}

TEST(NoteOn, StrikeSetsUpTheVoice)
{
    auto synth = preparedSynth(0);
    Synth::Voice& v = synth->voices[60];
    synth->noteOn(60, 1.0f);
    EXPECT_TRUE(v.active);
    EXPECT_TRUE(v.keyDown);
    EXPECT_TRUE(v.contact);
    EXPECT_FALSE(v.contactSeen);
    // 0.03 * 96000 truncates to 2880 samples of hammer contact.
    EXPECT_EQ(v.contactLeft, int32_t(0.03 * 96000.0));
    // All 16 mode bits are set at a strike.
    EXPECT_EQ(v.modeMask, 0xffffu);
    EXPECT_EQ(v.gain, 0.0);
    EXPECT_EQ(v.damper, 0.0);
    EXPECT_EQ(v.airRef, -1.0);
    EXPECT_EQ(v.velocity, 1.0);
    // Mark I's strike exponent is 1: the output gain takes the jitter back exactly.
    EXPECT_DOUBLE_EQ(v.gainTarget, 1.0);
    EXPECT_NEAR(v.hammerVel / v.velScale, 1.0, 0.04);
    EXPECT_GT(v.noiseSamples, 0);
    EXPECT_GT(v.tickLevel, 0.0);
    // The tine, tone bar and strike modes start at zero while the clang and bell modes start above
    // zero.
    for (const Mode& m : { v.modes[kTine], v.modes[kToneBar], v.modes[kStrike] })
        EXPECT_EQ(m.re, 0.0);
    EXPECT_GT(v.modes[kClang].re, 0.0);
    EXPECT_GT(v.modes[kBell].re, 0.0);
}

TEST(NoteOn, SilentStrikeStillSetsUpTheVoice)
{
    for (int model : { 0, 1, 2 })
    {
        auto synth = preparedSynth(model);
        Synth::Voice& v = synth->voices[64];
        synth->noteOn(64, 0.0f);
        EXPECT_EQ(v.gainTarget, 0.0) << model;
        EXPECT_EQ(v.airLevel, 0.0);
        EXPECT_EQ(v.tickLevel, 0.0);
        // Only voicings with no resonator bank are required to have zero hammer noise at zero
        // velocity.
        if (voicingMut(model).bankCount == 0)
        {
            EXPECT_EQ(v.noiseLevel, 0.0); // the plain hammer noise scales with the velocity
        }
        EXPECT_TRUE(v.active);
        EXPECT_TRUE(v.keyDown);
        // A zero velocity must not produce NaN or infinity in any mode.
        for (const Mode& m : v.modes)
            EXPECT_TRUE(std::isfinite(m.re) && std::isfinite(m.im)) << model;
        EXPECT_TRUE(std::isfinite(v.hammerVel));
    }
}

TEST(NoteOn, NeverShortensRunningHammerNoise)
{
    for (int model : { 0, 2 })
    {
        auto synth = preparedSynth(model);
        Synth::Voice& v = synth->voices[50];
        synth->noteOn(50, 1.0f);
        const int32_t loud = v.noiseSamples;
        ASSERT_GT(loud, 0);
        // A softer restrike keeps the longer noise count that is still running.
        synth->noteOn(50, 0.05f);
        EXPECT_EQ(v.noiseSamples, loud) << model;
    }
}

// Soft strikes move an own bell toward its soft frequency; a hard strike
// after one that pushed it above the mode limit sounds again.
TEST(NoteOn, BellRetuningFollowsTheSoftStrikeWeight)
{
    auto synth = preparedSynth(0);
    const int note = 84;
    synth->noteOn(note, 1.0f);
    Synth::Voice& v = synth->voices[note];
    // A full-velocity strike has soft weight 0, so the bell sits at its own frequency.
    EXPECT_NEAR(modeHz(v.modes[kBell], synth->rate2), v.bellFreq, 1e-6);

    // A soft strike sounds at the soft frequency with half as much decay time again.
    v.bellSoftFreq = 1.5 * v.bellFreq;
    synth->noteOn(note, 0.05f); // soft weight 1
    const Mode& bell = v.modes[kBell];
    EXPECT_NEAR(modeHz(bell, synth->rate2), v.bellSoftFreq, 1e-6);
    // The per-sample radius is exp(-6.91 dt / T60), with 6.91 about ln 1000, the 60 dB of T60;
    // here T60 is 1.5 times bellT60.
    EXPECT_NEAR(std::hypot(bell.freeCos, bell.freeSin), std::exp(-6.91 * synth->dt / (1.5 * v.bellT60)), 1e-12);
    EXPECT_EQ(bell.outIm, 0.0);
    EXPECT_EQ(bell.forceGain, 0.0);

    // Put the soft frequency far above the limit.
    v.bellSoftFreq = 30000.0;
    // Far above the mode limit the bell is switched off through outRe 0; a hard strike must switch
    // it back on.
    synth->noteOn(note, 0.05f); // soft weight 1: 30 kHz, switched off
    EXPECT_EQ(v.modes[kBell].outRe, 0.0);
    synth->noteOn(note, 1.0f); // soft weight 0: the bell's own frequency again
    EXPECT_EQ(v.modes[kBell].outRe, 1.0);
    EXPECT_NEAR(modeHz(v.modes[kBell], synth->rate2), v.bellFreq, 1e-6);
}

TEST(NoteOn, GhostSlotsFillFromTheTopAndFade)
{
    auto synth = preparedSynth(0);
    const int note = 60;
    Synth::Voice* slots = slotsOf(*synth, note);

    // The first strike finds the key silent, so no ghost is made; its gainTarget is the level the
    // ghosts are compared with.
    synth->noteOn(note, 0.64f);
    EXPECT_EQ(activeSlots(*synth, note), 0) << "a silent key hands off nothing";
    const double target = synth->voices[note].gainTarget;

    for (int strike = 1; strike <= kGhostsPerKey; ++strike)
    {
        synth->noteOn(note, 0.64f);
        // Slots fill from the last index down: strike 1 uses slot kGhostsPerKey-1, strike 2 the
        // one below it.
        const int newest = kGhostsPerKey - strike;
        ASSERT_EQ(activeSlots(*synth, note), strike);
        EXPECT_TRUE(slots[newest].active) << strike;
        EXPECT_FALSE(slots[newest].keyDown);
        EXPECT_FALSE(slots[newest].contact);
        EXPECT_EQ(slots[newest].noiseSamples, 0);
        EXPECT_EQ(slots[newest].noiseLevel, 0.0);
        // A handed-off ghost fades with fadeCoef and takes no hammer noise or contact along.
        EXPECT_EQ(slots[newest].gainCoef, synth->fadeCoef);
        // Each older ghost lost another 0.35 at every hand-off.
        for (int s = newest; s < kGhostsPerKey; ++s)
            EXPECT_NEAR(slots[s].gainTarget, target * std::pow(0.35, s - newest + 1), 1e-12) << strike << " " << s;
    }
    // Other keys' ghosts are untouched.
    EXPECT_EQ(activeSlots(*synth, note - 1), 0);
    EXPECT_EQ(activeSlots(*synth, note + 1), 0);
}

TEST(NoteOn, FullGhostSetReplacesTheQuietestLowestSlotOnTies)
{
    auto synth = preparedSynth(0);
    const int note = 60;
    Synth::Voice* slots = slotsOf(*synth, note);
    // kGhostsPerKey + 1 strikes fill every slot, since the first one hands off nothing.
    for (int i = 0; i <= kGhostsPerKey; ++i)
        synth->noteOn(note, 0.5f);
    ASSERT_EQ(activeSlots(*synth, note), kGhostsPerKey);

    // Slots 1 and 3 tie as quietest at 0.2; the lower slot 1 takes the voice's 0.8 * 0.35, and
    // every other slot is scaled by 0.35.
    const double targets[kGhostsPerKey] { 0.5, 0.2, 0.7, 0.2, 0.9, 0.3 };
    for (int s = 0; s < kGhostsPerKey; ++s)
        slots[s].gainTarget = targets[s];
    synth->voices[note].gainTarget = 0.8;
    synth->noteOn(note, 0.5f);

    for (int s = 0; s < kGhostsPerKey; ++s)
    {
        const double expected = s == 1 ? 0.8 * 0.35 : targets[s] * 0.35;
        EXPECT_NEAR(slots[s].gainTarget, expected, 1e-12) << s;
    }
}

TEST(NoteOn, IgnoresNotesOutsideTheKeyboard)
{
    auto synth = preparedSynth(0);
    const uint32_t a = synth->rngA;
    const uint32_t b = synth->rngB;
    // Includes the int extremes; none may touch a voice or draw from either generator.
    for (int note : { -1, 128, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() })
    {
        synth->noteOn(note, 1.0f);
        synth->noteOff(note);
    }
    EXPECT_EQ(synth->rngA, a);
    EXPECT_EQ(synth->rngB, b);
    for (const auto& v : synth->voices)
        EXPECT_FALSE(v.active);
}

TEST(NoteOff, ReleaseNoiseTakesTwoDrawsFromB)
{
    for (int note : { 0, 28, 47, 60, 100, 127 })
    {
        auto synth = preparedSynth(0);
        synth->noteOn(note, 0.8f);
        const uint32_t a = synth->rngA;
        const uint32_t b = synth->rngB;
        synth->noteOff(note);
        const Synth::Voice& v = synth->voices[note];
        EXPECT_FALSE(v.keyDown);
        EXPECT_TRUE(v.active);
        EXPECT_GT(v.relSamples, 0) << note;
        // Truncated from 0.03 * 96000 and 0.25 * 96000: 2880 and 24000 samples.
        EXPECT_EQ(v.relDelay1, int32_t(0.03 * 96000.0));
        EXPECT_EQ(v.relDelay2, int32_t(0.25 * 96000.0));
        EXPECT_EQ(synth->rngB, advanced(b, 2)) << note;
        EXPECT_EQ(synth->rngA, a) << note;
    }
}

// The release partials come from the row whose note is nearest, the lower
// row on a tie.
TEST(NoteOff, ReleaseRowIsTheNearestLowerOnTies)
{
    struct Case
    {
        int note;
        int partials;
        double firstHz;
    };
    // Each pair of notes 31 and 32 and of 37 and 38 straddles a switch between rows; notes 100 and
    // 127 get no partials and a release of 0.55 * rate2 samples.
    const Case cases[] {
        { 0, 5, 192.0 },  { 31, 5, 192.0 },  { 32, 7, 188.0 }, { 37, 7, 188.0 },
        { 38, 8, 260.0 }, { 85, 5, 996.0 },  { 91, 8, 1416.0 }, { 100, 0, 0.0 }, { 127, 0, 0.0 },
    };
    for (const auto& c : cases)
    {
        auto synth = preparedSynth(0);
        synth->noteOn(c.note, 1.0f);
        synth->noteOff(c.note);
        const Synth::Voice& v = synth->voices[c.note];
        ASSERT_EQ(v.relPartials, c.partials) << c.note;
        if (c.partials > 0)
            EXPECT_NEAR(std::atan2(v.relPartSin[0], v.relPartCos[0]), 2.0 * M_PI * c.firstHz * synth->dt, 1e-12)
                << c.note;
        else
            EXPECT_EQ(v.relSamples, int32_t(0.55 * synth->rate2)) << c.note;
    }
}

TEST(NoteOff, WithoutReleaseNoiseOnlyClearsTheKey)
{
    struct Case
    {
        const char* what;
        bool strike;
        bool pedal;
        float releaseNoise;
    };
    // Any one of a held pedal, releaseNoise at zero or a key never struck must leave the release
    // noise unset and rngB unchanged.
    const Case cases[] {
        { "pedal down", true, true, 0.21f },
        { "release noise off", true, false, 0.0f },
        { "never struck", false, false, 0.21f },
    };
    for (const auto& c : cases)
    {
        auto synth = preparedSynth(0);
        Params p = synth->params;
        p.releaseNoise = c.releaseNoise;
        synth->setParams(p);
        if (c.strike)
            synth->noteOn(60, 0.9f);
        // keyDown is forced true so that the never-struck case also has a key to release.
        synth->voices[60].keyDown = true;
        synth->pedalDown = c.pedal;
        const uint32_t b = synth->rngB;
        synth->noteOff(60);
        const Synth::Voice& v = synth->voices[60];
        EXPECT_FALSE(v.keyDown) << c.what;
        EXPECT_EQ(v.relSamples, 0) << c.what;
        // Only a struck key stays active; noteOff by itself does not activate a voice.
        EXPECT_EQ(v.active, c.strike) << c.what;
        EXPECT_EQ(synth->rngB, b) << c.what;
        EXPECT_EQ(synth->pedalDown, c.pedal) << c.what;
    }
}

TEST(AllNotesOff, ReleasesEveryKeyAndThePedalWithoutReleaseNoise)
{
    auto synth = preparedSynth(0);
    for (int note : { 30, 60, 90 })
        synth->noteOn(note, 0.9f);
    synth->pedalDown = true;
    const uint32_t b = synth->rngB;
    // All keys and the pedal are released without drawing from rngB.
    synth->allNotesOff();
    EXPECT_FALSE(synth->pedalDown);
    EXPECT_EQ(synth->rngB, b);
    for (const auto& v : synth->voices)
    {
        EXPECT_FALSE(v.keyDown);
        EXPECT_EQ(v.relSamples, 0);
    }
    // Struck voices stay active with their dampers down.
    for (int note : { 30, 60, 90 })
        EXPECT_TRUE(synth->voices[note].active) << "keeps sounding with its damper down";
}
