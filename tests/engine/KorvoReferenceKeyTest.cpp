#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/ombrel.h"

using namespace ombrel;

// Korvo's note 60 with every calibration input at 0 and no key tuning must
// give the reference levels; its trims in the generated tables are solved
// for them, in float storage.
TEST(KorvoReferenceKey, Note60Levels)
{
    const Voicing& v = voicingMut(2);
    const int note = 60;
    const int k = keyIndex(note);
    const double x = keyPosition(note);
    ASSERT_EQ(k, 32);

    const double voiceLevel = std::pow(10.0, (v.trimDb[k] + lin3(v.levelCurveDb, x)) / 20.0);
    const double attack = std::pow(10.0, v.trimAmp[k] / 20.0) * anchor3(v.swingAmp, x);
    const double keyLevel = 0.5 * std::min(attack, 1.0) * voiceLevel;

    ASSERT_GT(v.tinkRatioKey[k], 0.0f) << "note 60 has a tink of its own";
    const double tinkLevel = std::pow(10.0, v.tinkDbKey[k] / 20.0) * keyLevel;

    // Glock: note 60 sits on the second keyDb point; it has no partials of its own.
    const double t = std::clamp((note - 56) / 4.0, 0.0, 9.0);
    const int i = std::min(int(t), 8);
    const double kd = keyDb[i] + (keyDb[i + 1] - keyDb[i]) * (t - i);
    const double glockLevel = v.glockAmount * keyLevel * std::pow(10.0, kd / 20.0);
    EXPECT_EQ(v.glockHz[k][0], 0.0f);

    EXPECT_NEAR(attack / 2.38054, 1.0, 1e-5);
    EXPECT_NEAR(keyLevel / 0.060732, 1.0, 1e-5);
    EXPECT_NEAR(tinkLevel / 0.000215484, 1.0, 1e-5);
    EXPECT_NEAR(glockLevel / 0.0152551, 1.0, 1e-5);
}
