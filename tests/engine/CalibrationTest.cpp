#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "EngineTestSupport.h"

using namespace ombrel;
using enginetest::modeHz;
using enginetest::preparedSynth;

namespace
{

constexpr double kRefTol = 1e-5; // relative

double pitch(int n)
{
    return 440.0 * std::pow(2.0, (n - 69) / 12.0);
}

void expectRelNear(double actual, double expected, double rel, const std::string& what)
{
    EXPECT_NEAR(actual, expected, rel * std::abs(expected)) << what;
}

struct Reference
{
    const char* what;
    int model;
    double expected;
    std::function<double(const Synth::Voice&)> get;
    double tolerance = kRefTol; // relative
};

} // namespace

// Reference calibration of note 60 at an internal rate of 96 kHz, every
// calibration input 0 and no key tuning.
TEST(Calibration, ReferenceValuesOfMiddleC)
{
    const auto velScaleStart = [](const Synth::Voice& v) { return v.refAmp / v.modes[kTine].dispGain; };
    const Reference cases[] {
        // Given to five digits only.
        { "Mark I key level (via tick)", 0, 0.19652, [](const Synth::Voice& v) { return v.tickKeyLevel / 0.05; },
          3e-5 },
        { "Mark I refAmp", 0, 1.47292, [](const Synth::Voice& v) { return v.refAmp; } },
        { "Mark I velScale before the strike", 0, 2421.24, velScaleStart },
        { "Mark I velScale after the strike", 0, 2000.0, [](const Synth::Voice& v) { return v.velScale; } },
        { "Mark I bellFreq", 0, 1870.62, [](const Synth::Voice& v) { return v.bellFreq; } },
        { "Mark I clangLevel", 0, 483.577, [](const Synth::Voice& v) { return v.clangLevel; } },
        { "Mark I gainCoef", 0, 0.0108419, [](const Synth::Voice& v) { return v.gainCoef; } },
        // Korvo's figures rest on its generated per-key tables.
        { "Korvo refAmp", 2, 2.38054, [](const Synth::Voice& v) { return v.refAmp; } },
        { "Korvo velScale before the strike", 2, 3913.23, velScaleStart },
        { "Korvo velScale after the strike", 2, 3251.63, [](const Synth::Voice& v) { return v.velScale; } },
        { "Korvo tinkLevel", 2, 0.000215484, [](const Synth::Voice& v) { return v.tinkLevel; } },
        { "Korvo glockLevel", 2, 0.0152551, [](const Synth::Voice& v) { return v.glockLevel; } },
    };
    for (const auto& c : cases)
    {
        auto synth = preparedSynth(c.model);
        ASSERT_EQ(synth->rate2, 96000.0);
        Synth::Voice& v = synth->voices[60];
        synth->calibrate(60, v);
        expectRelNear(c.get(v), c.expected, c.tolerance, c.what);
    }
}

TEST(Calibration, LeavesTheVoiceAtRestAfterTheReferenceStrike)
{
    for (int model : { 0, 1, 2 })
        for (int note : { 0, 28, 60, 100, 127 })
        {
            auto synth = preparedSynth(model);
            Synth::Voice& v = synth->voices[note];
            synth->calibrate(note, v);
            EXPECT_FALSE(v.contact) << model << " " << note;
            EXPECT_FALSE(v.active);
            EXPECT_GT(v.velScale, 0.0);
            EXPECT_TRUE(std::isfinite(v.velScale));
            for (const Mode& m : v.modes)
            {
                EXPECT_EQ(m.re, 0.0);
                EXPECT_EQ(m.im, 0.0);
            }
        }
}

// Notes outside 28..100 share the end keys' table values but keep their own
// pitch and note-dependent rules.
TEST(Calibration, NotesBeyondTheKeyboardKeepTheirOwnPitch)
{
    struct Case
    {
        int note;
        double bellHz;
    };
    const Case cases[] {
        { 0, 7.15 * pitch(0) },
        { 20, 7.15 * pitch(20) },
        { 85, (7.15 - 0.054 * 13) * pitch(85) },
        { 86, 2800.0 },
        { 101, 2800.0 },
        { 127, 2800.0 },
    };
    for (const auto& c : cases)
    {
        auto synth = preparedSynth(0);
        Synth::Voice& v = synth->voices[c.note];
        synth->calibrate(c.note, v);
        expectRelNear(1.0 / (2.0 * M_PI * v.modes[kTine].dispGain), pitch(c.note), 1e-12,
                      "tine pitch of note " + std::to_string(c.note));
        expectRelNear(v.bellFreq, c.bellHz, 1e-9, "bell of note " + std::to_string(c.note));
        expectRelNear(modeHz(v.modes[kBell], synth->rate2), c.bellHz, 1e-9, "bell mode of note " + std::to_string(c.note));
    }

    // The clang follows its note curve of the note, not of the end key.
    auto synth = preparedSynth(0);
    Synth::Voice& low = synth->voices[20];
    Synth::Voice& end = synth->voices[28];
    synth->calibrate(20, low);
    synth->calibrate(28, end);
    const double curve20 = std::exp(-std::pow((20 - 59) / 6.0, 2.0));
    const double curve28 = std::exp(-std::pow((28 - 59) / 6.0, 2.0));
    expectRelNear(low.clangLevel / end.clangLevel, curve20 / curve28, 1e-9, "clang curve below the keyboard");
}

TEST(Calibration, BellAbove14kHzIsSwitchedOff)
{
    struct Case
    {
        float ratioOffset;
        bool sounds;
    };
    // Note 84: default bell 6.502 x 1046.5 Hz = 6804 Hz.
    const Case cases[] { { 0.0f, true }, { 6.0f, true }, { 7.0f, false }, { 20.0f, false } };
    for (const auto& c : cases)
    {
        auto synth = preparedSynth(0);
        const int k = keyIndex(84);
        synth->liveTuning[0].bellRatio[k] = c.ratioOffset;
        Synth::Voice& v = synth->voices[84];
        synth->calibrate(84, v);
        const double expected = (6.502 + c.ratioOffset) * pitch(84);
        ASSERT_EQ(expected <= 14000.0, c.sounds);
        if (c.sounds)
        {
            EXPECT_NEAR(v.bellFreq, expected, 1e-9 * expected);
            EXPECT_EQ(v.bellSoftFreq, v.bellFreq);
            EXPECT_GT(v.bellLevel, 0.0);
            EXPECT_EQ(v.modes[kBell].outRe, 1.0);
        }
        else
        {
            EXPECT_EQ(v.bellFreq, 1e9) << c.ratioOffset;
            EXPECT_EQ(v.bellSoftFreq, 1e9);
            EXPECT_EQ(v.bellLevel, 0.0);
            EXPECT_EQ(v.modes[kBell].outRe, 0.0);
            EXPECT_EQ(v.modes[kBell].freeCos, 1.0);
            EXPECT_EQ(v.modes[kBell].dispGain, 0.0);
        }
    }
}

// Korvo has bells on key indices 40..54 and 58..72 only; bellOn borrows the
// nearest one, the lower key on a tie.
TEST(Calibration, BorrowedBellComesFromTheNearestKeyLowerFirst)
{
    struct Case
    {
        int key;
        int sourceKey;
    };
    const Case cases[] { { 20, 40 }, { 39, 40 }, { 56, 54 }, { 55, 54 }, { 57, 58 } };
    const Voicing& korvo = voicingMut(2);
    for (const auto& c : cases)
    {
        const int n = c.key + 28;
        auto synth = preparedSynth(2);
        ASSERT_LE(korvo.trimBell[c.key], -59.0f) << "key " << c.key << " must have no bell of its own";
        synth->liveTuning[2].bellOn[c.key] = true;
        Synth::Voice& v = synth->voices[n];
        synth->calibrate(n, v);
        EXPECT_NEAR(v.bellFreq, 6.92 * pitch(n), 1e-9 * v.bellFreq) << "key " << c.key;
        EXPECT_EQ(v.bellSoftFreq, v.bellFreq);
        EXPECT_DOUBLE_EQ(v.bellVelExp[0], korvo.bellVelLo[c.sourceKey] / 7.17) << "key " << c.key;
        EXPECT_DOUBLE_EQ(v.bellVelExp[1], korvo.bellVelHi[c.sourceKey] / 6.45) << "key " << c.key;
    }
    // The tie at key 56 is only a test when the two candidates differ.
    EXPECT_NE(korvo.bellVelHi[54], korvo.bellVelHi[58]);
}

TEST(Calibration, KeyWithoutBellAndBellOnClearKeepsItsOwnFaintBell)
{
    auto synth = preparedSynth(2);
    const int key = 20;
    ASSERT_LE(voicingMut(2).trimBell[key], -59.0f);
    Synth::Voice& v = synth->voices[key + 28];
    synth->calibrate(key + 28, v);
    EXPECT_NEAR(v.bellFreq, 7.15 * pitch(key + 28), 1e-9 * v.bellFreq);
    EXPECT_EQ(v.modes[kBell].outRe, 1.0);
    EXPECT_GT(v.bellLevel, 0.0);
}

// Mark I has no tink on any key: tinkOn borrows the fallback at 18.5 x f0.
TEST(Calibration, TinkSwitchedOnWithoutSource)
{
    struct Case
    {
        int note;
        bool tinkOn;
        float ratioOffset;
        double expectedRatio; // 0 = no tink
    };
    const Case cases[] {
        { 40, false, 0.0f, 0.0 },   // no tink of its own
        { 40, true, 0.0f, 18.5 },   // fallback ratio
        { 40, true, 1.5f, 20.0 },   // the offset moves the borrowed ratio
        { 40, false, 3.0f, 3.0 },   // an offset alone makes a tink of the key's own
        { 90, true, 0.0f, 0.0 },    // 18.5 x 1480 Hz is above the tink limit
    };
    for (const auto& c : cases)
    {
        auto synth = preparedSynth(0);
        const int k = keyIndex(c.note);
        synth->liveTuning[0].tinkOn[k] = c.tinkOn;
        synth->liveTuning[0].tinkRatio[k] = c.ratioOffset;
        Synth::Voice& v = synth->voices[c.note];
        synth->calibrate(c.note, v);
        const Mode& tink = v.modes[kTink];
        if (c.expectedRatio == 0.0)
        {
            EXPECT_EQ(v.tinkLevel, 0.0) << c.note;
            EXPECT_EQ(tink.outRe, 0.0);
            EXPECT_EQ(tink.freeCos, 1.0);
            continue;
        }
        EXPECT_NEAR(1.0 / (2.0 * M_PI * tink.dispGain), c.expectedRatio * pitch(c.note), 1e-6) << c.note;
        EXPECT_EQ(tink.outRe, 1.0);
        EXPECT_EQ(v.tinkFloor, c.tinkOn ? 1.0 : 0.0);
        const double keyLevel = v.tickKeyLevel / 0.05; // Mark I's tick fit is 0 dB
        if (c.tinkOn)
        {
            // The fallback: -60 dB of the key level, decaying in 0.2 s.
            EXPECT_NEAR(v.tinkLevel, 1e-3 * keyLevel, 1e-12);
            EXPECT_NEAR(tink.freeCos * tink.freeCos + tink.freeSin * tink.freeSin,
                        std::exp(-2.0 * 6.91 * synth->dt / 0.2), 1e-12);
        }
        else
        {
            // The key's own (empty) tink values: 0 dB and no decay time, so it dies at once.
            EXPECT_NEAR(v.tinkLevel, keyLevel, 1e-12);
            EXPECT_EQ(tink.freeCos, 0.0);
            EXPECT_EQ(tink.freeSin, 0.0);
        }
    }
}

// The glock level follows keyDb between notes 56 and 92, falling 3 dB a
// semitone below. The key level is read back from the tick's key level.
TEST(Calibration, GlockLevelFollowsTheKeyCurve)
{
    struct Case
    {
        int note;
        double db;
    };
    const Case cases[] {
        { 40, -22.0 - 3.0 * 16 }, { 56, -22.0 }, { 58, -17.0 }, { 60, -12.0 },
        { 66, -15.5 },            { 92, -49.0 }, { 100, -49.0 }, { 127, -49.0 },
    };
    const Voicing& korvo = voicingMut(2);
    for (const auto& c : cases)
    {
        auto synth = preparedSynth(2);
        Synth::Voice& v = synth->voices[c.note];
        synth->calibrate(c.note, v);
        const double keyLevel = v.tickKeyLevel / (0.05 * std::pow(10.0, korvo.tickFit[keyIndex(c.note)] / 20.0));
        expectRelNear(v.glockLevel, keyLevel * std::pow(10.0, c.db / 20.0), 1e-9, "note " + std::to_string(c.note));
    }
}

TEST(Calibration, GlockUsesTheDefaultPartialsWhereTheKeyHasNone)
{
    const Voicing& korvo = voicingMut(2);
    auto synth = preparedSynth(2);
    const int note = 50; // key 22: no glock partials of its own
    ASSERT_EQ(korvo.glockHz[keyIndex(note)][0], 0.0f);
    Synth::Voice& v = synth->voices[note];
    synth->calibrate(note, v);
    EXPECT_FALSE(v.glockOn);
    EXPECT_DOUBLE_EQ(v.glockExp, 2.4);
    for (int p = 0; p < kGlockModes; ++p)
    {
        const Mode& m = v.modes[kGlock0 + p];
        EXPECT_NEAR(modeHz(m, synth->rate2), Synth::kGlockHz[p], 1e-6) << p;
        EXPECT_EQ(m.outRe, 1.0);
        EXPECT_DOUBLE_EQ(v.glockGain[p], Synth::kGlockGain[p] * v.glockLevel) << p;
    }

    // Mark I has no glock at all.
    auto mark1 = preparedSynth(0);
    Synth::Voice& plain = mark1->voices[note];
    mark1->calibrate(note, plain);
    EXPECT_EQ(plain.glockLevel, 0.0);
    for (int p = 0; p < kGlockModes; ++p)
    {
        EXPECT_EQ(plain.glockGain[p], 0.0);
        EXPECT_EQ(plain.modes[kGlock0 + p].outRe, 0.0);
    }
}

TEST(Calibration, GlockUsesTheKeysOwnPartials)
{
    const Voicing& korvo = voicingMut(2);
    auto synth = preparedSynth(2);
    const int note = 65; // key 37, the lowest key with partials of its own
    const int k = keyIndex(note);
    ASSERT_GT(korvo.glockHz[k][0], 0.0f);
    Synth::Voice& v = synth->voices[note];
    synth->calibrate(note, v);
    EXPECT_TRUE(v.glockOn);
    EXPECT_DOUBLE_EQ(v.glockExp, korvo.glockPowKey[k]);
    for (int p = 0; p < kGlockModes; ++p)
    {
        const bool present = p < kGlockPartials && korvo.glockHz[k][p] > 0.0f;
        EXPECT_EQ(v.modes[kGlock0 + p].outRe, present ? 1.0 : 0.0) << p;
        if (present)
            EXPECT_NEAR(modeHz(v.modes[kGlock0 + p], synth->rate2), korvo.glockHz[k][p], 1e-3) << p;
        else
            EXPECT_EQ(v.glockGain[p], 0.0) << p;
    }
}

// The air sums harmonics hLo..hHi of f0 between 7 and 17 kHz.
TEST(Calibration, AirHarmonicBand)
{
    struct Case
    {
        int note;
        float cents;
        double count;
        bool sounds;
    };
    const Case cases[] {
        { 60, 0.0f, 64 - 27 + 1, true },  // 27 x 261.6 .. 64 x 261.6
        { 127, 0.0f, 1, true },           // 12.5 kHz alone
        { 127, 600.0f, 0, false },        // 17.7 kHz: no harmonic inside the band
    };
    for (const auto& c : cases)
    {
        auto synth = preparedSynth(2);
        synth->liveTuning[2].cents[keyIndex(c.note)] = c.cents;
        synth->liveTuning[2].airDb[keyIndex(c.note)] = 100.0f; // audible whatever the key's own level
        Synth::Voice& v = synth->voices[c.note];
        synth->calibrate(c.note, v);
        EXPECT_EQ(v.airCount, c.count) << c.note;
        EXPECT_EQ(v.airBase > 0.0, c.sounds) << c.note;
        const double f0 = pitch(c.note) * std::pow(2.0, c.cents / 1200.0);
        EXPECT_NEAR(std::arg(v.airStep[2]), M_PI * f0 * synth->dt, 1e-12);
        EXPECT_NEAR(std::abs(v.airStep[0]), 1.0, 1e-12);
    }
}

// A tine tuned above the mode limit must not fill the voice with infinities.
TEST(Calibration, TineAboveTheModeLimitStaysFinite)
{
    auto synth = preparedSynth(0);
    synth->liveTuning[0].cents[72] = 1200.0f; // note 127 an octave up: 25 kHz
    Synth::Voice& v = synth->voices[127];
    synth->calibrate(127, v);
    EXPECT_EQ(v.modes[kTine].outIm, 0.0);
    EXPECT_TRUE(std::isfinite(v.velScale));
    EXPECT_TRUE(std::isfinite(v.hammerK));
    synth->noteOn(127, 1.0f);
    for (const Mode& m : v.modes)
        EXPECT_TRUE(std::isfinite(m.re) && std::isfinite(m.im));
    EXPECT_TRUE(std::isfinite(v.gainTarget));
    EXPECT_TRUE(std::isfinite(v.hammerVel));
}
