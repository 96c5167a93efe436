/*
 * Checks the voicing records that voicingMut returns. Sixteen threads asking for the third record
 * at once must all get the same fully built record. Each record's scalars must match a table of
 * expected values, and the first two must carry no per-key data. korvoScalarsComplete samples
 * scalars from across the third record as evidence that a thread saw it finished.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <latch>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/Voicing.h"

using namespace ombrel;

namespace
{

bool korvoScalarsComplete(const Voicing& v)
{
    // Exact compares hold because the record's values are checked against the same float literals.
    return v.contactMs[0] == 7.6f && v.contactMs[1] == 0.9f && v.contactMs[2] == 0.12f && v.clangGain == 0.16f
        && v.bankCount == 32 && v.linesOn && v.thudTailMs == 192.0923f && v.airPow == 2.0f;
}

} // namespace

// Many threads asking for the third voicing at the same moment all get the
// one record, and none sees it half built.
TEST(VoicingBuild, KorvoIsBuiltOnceUnderConcurrentFirstUse)
{
    constexpr int kThreads = 16;
    // The latch holds every thread until all 16 arrive, so their first calls to voicingMut start
    // together.
    std::latch start(kThreads);
    std::vector<const Voicing*> seen(kThreads, nullptr);
    std::atomic<int> complete { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            // t % 3 × 5 gives 0, 5 or 10, so the models asked for are 2, 7 and 12. Models 7 and 12
            // map to the third record, as VoicingSelection checks.
            const Voicing& v = voicingMut(2 + t % 3 * 5); // 2, 7 and 12 all reach Korvo
            // Each thread writes only its own slot, so the vector needs no lock.
            seen[static_cast<size_t>(t)] = &v;
            if (korvoScalarsComplete(v))
                ++complete;
        });
    for (auto& thread : threads)
        thread.join();

    // Every thread must have seen all sampled scalars at their final values.
    EXPECT_EQ(complete.load(), kThreads);
    for (const Voicing* v : seen)
        EXPECT_EQ(v, seen[0]);
    // A later call returns the same address, so the record is not replaced after first use.
    EXPECT_EQ(&voicingMut(2), seen[0]);
}

// Scalars of the three voicings against the factory table.
struct ScalarCase
{
    std::string name;
    // Extracts one scalar as a float; the int and bool fields are converted so every row shares
    // one signature.
    std::function<float(const Voicing&)> get;
    float mark1, mark2, korvo;
};

// Googletest uses this overload to print a case in failure messages, showing its name instead of
// raw bytes.
void PrintTo(const ScalarCase& c, std::ostream* os)
{
    *os << c.name;
}

class VoicingScalars : public ::testing::TestWithParam<ScalarCase>
{
};

// Each row checks the same scalar in all three models, in order 0, 1, 2.
TEST_P(VoicingScalars, MatchTheFactoryTable)
{
    const ScalarCase& c = GetParam();
    EXPECT_FLOAT_EQ(c.get(voicingMut(0)), c.mark1) << "Mark I";
    EXPECT_FLOAT_EQ(c.get(voicingMut(1)), c.mark2) << "Mark II";
    EXPECT_FLOAT_EQ(c.get(voicingMut(2)), c.korvo) << "Korvo";
}

// Each row's name becomes its test's name through the lambda at the end.
INSTANTIATE_TEST_SUITE_P(Table, VoicingScalars,
    ::testing::Values(
        ScalarCase { "contactMsBottom", [](const Voicing& v) { return v.contactMs[0]; }, 10.0f, 8.4f, 7.6f },
        ScalarCase { "contactMsTop", [](const Voicing& v) { return v.contactMs[2]; }, 0.17f, 0.135f, 0.12f },
        ScalarCase { "hammerExp", [](const Voicing& v) { return v.hammerExp; }, 1.6f, 1.8f, 1.6f },
        ScalarCase { "swingAmpMiddle", [](const Voicing& v) { return v.swingAmp[1]; }, 1.3f, 1.4f, 3.1f },
        ScalarCase { "pickupSym", [](const Voicing& v) { return v.pickupSym; }, 0.3f, 0.34f, 0.4f },
        ScalarCase { "toneBarT60Middle", [](const Voicing& v) { return v.toneBarT60[1]; }, 16.0f, 15.0f, 16.0f },
        ScalarCase { "toneBarShareTop", [](const Voicing& v) { return v.toneBarShare[1]; }, 0.55f, 0.5f, 0.55f },
        ScalarCase { "clangGain", [](const Voicing& v) { return v.clangGain; }, 0.05f, 0.07f, 0.16f },
        ScalarCase { "clangT60Bottom", [](const Voicing& v) { return v.clangT60[0]; }, 0.3f, 0.3f, 0.6f },
        ScalarCase { "bellGain", [](const Voicing& v) { return v.bellGain; }, 0.003f, 0.004f, 0.02f },
        ScalarCase { "strikeGainTop", [](const Voicing& v) { return v.strikeGain[2]; }, 0.3f, 0.35f, 0.85f },
        ScalarCase { "noiseLpHzTop", [](const Voicing& v) { return v.noiseLpHz[1]; }, 400.0f, 450.0f, 400.0f },
        ScalarCase { "noiseDecayMsBottom", [](const Voicing& v) { return v.noiseDecayMs[0]; }, 45.0f, 40.0f, 45.0f },
        ScalarCase { "damperT60Top", [](const Voicing& v) { return v.damperT60[1]; }, 0.05f, 0.3f, 0.05f },
        ScalarCase { "velShape", [](const Voicing& v) { return v.velShape; }, 0.0f, 0.0f, 3.5f },
        ScalarCase { "levelCurveDbBottom", [](const Voicing& v) { return v.levelCurveDb[0]; }, -17.0f, -14.0f, -23.0f },
        ScalarCase { "levelCurveDbTop", [](const Voicing& v) { return v.levelCurveDb[2]; }, 13.0f, 12.0f, 16.0f },
        ScalarCase { "voicingLpHz", [](const Voicing& v) { return v.voicingLpHz; }, 4500.0f, 6000.0f, 3500.0f },
        ScalarCase { "voicingLpQ", [](const Voicing& v) { return v.voicingLpQ; }, 0.7f, 0.8f, 0.7f },
        ScalarCase { "normalTrim", [](const Voicing& v) { return v.normalTrim; }, 1.0f, 1.0f, 0.9f },
        ScalarCase { "overtoneTrim", [](const Voicing& v) { return v.overtoneTrim; }, 0.0f, 0.0f, 0.05f },
        ScalarCase { "damperT60CurveMiddle", [](const Voicing& v) { return v.damperT60Curve[1]; }, 0.0f, 0.0f, 0.15f },
        ScalarCase { "toneBarDamp", [](const Voicing& v) { return v.toneBarDamp; }, 1.0f, 1.0f, 1.2f },
        ScalarCase { "tickHoldMs", [](const Voicing& v) { return v.tickHoldMs; }, 0.0f, 0.0f, 16.0f },
        ScalarCase { "tickHpHz", [](const Voicing& v) { return v.tickHpHz; }, 3000.0f, 3000.0f, 2000.0f },
        ScalarCase { "tickVelPow", [](const Voicing& v) { return v.tickVelPow; }, 3.4f, 3.4f, 3.2f },
        ScalarCase { "glockAmount", [](const Voicing& v) { return v.glockAmount; }, 0.0f, 0.0f, 1.0f },
        ScalarCase { "glockPowDefault", [](const Voicing& v) { return v.glockPowDefault; }, 2.4f, 2.4f, 3.82f },
        ScalarCase { "airPow", [](const Voicing& v) { return v.airPow; }, 0.0f, 0.0f, 2.0f },
        ScalarCase { "airHiHz", [](const Voicing& v) { return v.airHiHz; }, 17000.0f, 17000.0f, 17000.0f },
        ScalarCase { "bankCount", [](const Voicing& v) { return static_cast<float>(v.bankCount); }, 0.0f, 0.0f, 32.0f },
        ScalarCase { "linesOn", [](const Voicing& v) { return v.linesOn ? 1.0f : 0.0f; }, 0.0f, 0.0f, 1.0f },
        ScalarCase { "thudVelSlope", [](const Voicing& v) { return v.thudVelSlope; }, 6.0f, 6.0f, 4.8517f },
        ScalarCase { "thudLpHz", [](const Voicing& v) { return v.thudLpHz; }, 0.0f, 0.0f, 700.0f },
        ScalarCase { "thudLpVel", [](const Voicing& v) { return v.thudLpVel; }, 0.0f, 0.0f, 0.7f },
        ScalarCase { "thudDirectGain", [](const Voicing& v) { return v.thudDirectGain; }, 1.0f, 1.0f, 2.32883f },
        ScalarCase { "thudDecayMs", [](const Voicing& v) { return v.thudDecayMs; }, 10.0f, 10.0f, 23.46867f },
        ScalarCase { "thudTailMs", [](const Voicing& v) { return v.thudTailMs; }, 300.0f, 300.0f, 192.0923f },
        ScalarCase { "thudVelCurve", [](const Voicing& v) { return v.thudVelCurve; }, 0.0f, 0.0f, -1.75244f }),
    [](const ::testing::TestParamInfo<ScalarCase>& test) { return test.param.name; });

// Mark I and Mark II sound from their scalars alone.
TEST(VoicingBuild, MarkVoicingsHaveNoPerKeyData)
{
    // Both records are addressed directly; per-key tables must hold only zeros.
    for (const Voicing* v : { &mk1, &mk2 })
    {
        // Generic lambda, so it works on any of the per-key float arrays below.
        const auto allZero = [](const auto& table) {
            return std::all_of(std::begin(table), std::end(table), [](float x) { return x == 0.0f; });
        };
        EXPECT_TRUE(allZero(v->trimAmp));
        EXPECT_TRUE(allZero(v->trimBell));
        EXPECT_TRUE(allZero(v->tickFit));
        EXPECT_TRUE(allZero(v->bellRatioKey));
        EXPECT_TRUE(allZero(v->glockPowKey));
        EXPECT_TRUE(allZero(v->linesDbKey));
        EXPECT_TRUE(allZero(v->bankHz));
        EXPECT_TRUE(allZero(v->thudDbKey));
        // glockHz holds one row per key, each checked on its own so a failure names its key.
        for (int k = 0; k < kNumKeys; ++k)
            EXPECT_TRUE(allZero(v->glockHz[k])) << "key " << k;
    }
}
