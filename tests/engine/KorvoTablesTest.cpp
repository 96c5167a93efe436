/*
 * Checks the per-key tables of the voicing from voicingMut(2) against fixed expectations: spot
 * values at chosen keys, inclusive bounds over all keys, which keys carry a value, group constants
 * for bell and tink ratios, glock partial rows, the air and thud shapes, and the resonator bank.
 * The helpers in the anonymous namespace build ascending key lists that the span test compares as
 * whole vectors, so expected spans must be written lowest key first. A last test requires mk1 and
 * mk2 to hold zeros in those same tables, an empty bank and lines switched off.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/ombrel.h"

using namespace ombrel;

namespace
{

// Read-only access; no test here writes to the voicing.
const Voicing& korvoVoicing() { return voicingMut(2); }

// The table name serves only the failure message, so a mislabelled entry still checks the right
// pointer.
struct KeyValue
{
    const char* table;
    const float* values;
    int key;
    float expected;
};

// Walks keys 0 to kNumKeys-1 in order, so the result is ascending and empty when no key matches
// pred.
std::vector<int> keysWhere(const float* table, bool (*pred)(float))
{
    std::vector<int> keys;
    for (int k = 0; k < kNumKeys; ++k)
        if (pred(table[k]))
            keys.push_back(k);
    return keys;
}

// Both ends are included, so keyRange(40, 42) gives 40, 41, 42; first greater than last gives an
// empty list.
std::vector<int> keyRange(int first, int last)
{
    std::vector<int> keys;
    for (int k = first; k <= last; ++k)
        keys.push_back(k);
    return keys;
}

// Appends b after a with no sorting or merging, so overlapping or out-of-order ranges would not
// equal the ascending list from keysWhere.
std::vector<int> join(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An exact float compare; -0.0f equals 0.0f and counts as no value.
bool nonZero(float v) { return v != 0.0f; }
// The -59 threshold sits just above the -60 that BellKeysAndDefaults requires on non-bell keys:
// key 44 at -16.17 passes, a key at -60 fails.
bool hasBell(float v) { return v > -59.0f; }

} // namespace

// Each expected value is compared against the stored float within 1e-5, so a change in the table
// generator's rounding shows up here.
TEST(KorvoTables, TellingKeyValues)
{
    const Voicing& v = korvoVoicing();
    const KeyValue cases[] {
        { "trimAmp", v.trimAmp, 0, -1.0f },
        { "trimAmp", v.trimAmp, 36, -2.8f },
        { "trimAmp", v.trimAmp, 72, -1.7f },
        { "trimDb", v.trimDb, 0, -0.3f },
        { "trimDb", v.trimDb, 36, -4.0f },
        { "trimDb", v.trimDb, 72, -5.6f },
        { "trimBell", v.trimBell, 44, -16.17f },
        { "trimBell", v.trimBell, 52, -14.98f },
        { "trimBell", v.trimBell, 72, 28.0f },
        { "trimBellT", v.trimBellT, 36, -3.0f },
        { "trimBellT", v.trimBellT, 44, -1.137f },
        { "trimBellT", v.trimBellT, 52, 0.263f },
        { "trimBellT", v.trimBellT, 72, -3.0f },
        { "trimClang", v.trimClang, 0, -7.0f },
        { "trimClang", v.trimClang, 36, -5.2f },
        { "trimClang", v.trimClang, 52, 4.3f },
        { "trimClang", v.trimClang, 72, -40.0f },
        { "trimClangP", v.trimClangP, 0, 0.6f },
        { "trimClangP", v.trimClangP, 36, 0.2f },
        { "trimClangP", v.trimClangP, 52, 0.6f },
        { "tickFit", v.tickFit, 0, -8.8f },
        { "tickFit", v.tickFit, 20, 18.6f },
        { "tickFit", v.tickFit, 36, 14.4f },
        { "tickFit", v.tickFit, 72, 9.4f },
        { "tinkDbKey", v.tinkDbKey, 24, -53.6f },
        { "tinkDbKey", v.tinkDbKey, 36, -49.3f },
        { "tinkDbKey", v.tinkDbKey, 48, -58.7f },
        { "tinkT60Key", v.tinkT60Key, 24, 0.7f },
        { "tinkT60Key", v.tinkT60Key, 36, 0.38f },
        { "tinkT60Key", v.tinkT60Key, 48, 0.13f },
        { "glockPowKey", v.glockPowKey, 37, 5.61f },
        { "glockPowKey", v.glockPowKey, 62, 3.9f },
        { "hammerDbKey", v.hammerDbKey, 0, -3.0f },
        { "hammerDbKey", v.hammerDbKey, 72, -3.0f },
        { "swingPowKey", v.swingPowKey, 0, 0.85f },
        { "swingPowKey", v.swingPowKey, 72, 1.15f },
        { "airDbKey", v.airDbKey, 0, -77.6f },
        { "airDbKey", v.airDbKey, 36, -92.4f },
        { "airDbKey", v.airDbKey, 49, -82.2f },
        { "thudDbKey", v.thudDbKey, 0, -17.7f },
        { "thudDbKey", v.thudDbKey, 35, -17.7f },
        { "thudDbKey", v.thudDbKey, 36, -22.7f },
        { "thudDbKey", v.thudDbKey, 42, -32.7f },
        { "thudDbKey", v.thudDbKey, 43, -37.7f },
        { "thudDbKey", v.thudDbKey, 44, -32.7f },
        { "thudDbKey", v.thudDbKey, 72, -32.7f },
    };
    // The table name and key go into the message because all cases share one loop.
    for (const KeyValue& c : cases)
        EXPECT_NEAR(c.values[c.key], c.expected, 1e-5f) << c.table << "[" << c.key << "]";
}

// Bounds are inclusive and apply to every key of each listed table, zeros included.
TEST(KorvoTables, TablesStayInTheirRanges)
{
    const Voicing& v = korvoVoicing();
    struct Range
    {
        const char* table;
        const float* values;
        float lo, hi;
    };
    const Range cases[] {
        { "trimAmp", v.trimAmp, -30.0f, 3.0f },
        { "trimDb", v.trimDb, -7.4f, 23.9f },
        { "trimShare", v.trimShare, 0.0f, 0.4f },
        { "hammerDbKey", v.hammerDbKey, -4.8f, 4.8f },
        { "swingPowKey", v.swingPowKey, 0.706f, 1.204f },
        { "symKey", v.symKey, -0.157f, 0.174f },
        { "linesDbKey", v.linesDbKey, -19.9f, 10.5f },
    };
    for (const Range& c : cases)
        for (int k = 0; k < kNumKeys; ++k)
        {
            EXPECT_GE(c.values[k], c.lo) << c.table << "[" << k << "]";
            EXPECT_LE(c.values[k], c.hi) << c.table << "[" << k << "]";
        }
}

// Which keys carry a value: a wrong span switches a bell, tink or glock on or off.
TEST(KorvoTables, KeySpansOfSparseTables)
{
    const Voicing& v = korvoVoicing();
    struct Span
    {
        const char* table;
        std::vector<int> actual;
        std::vector<int> expected;
    };
    // An empty expected list means the table holds zero at every key of this voicing, so that
    // feature never switches on for any key.
    const Span cases[] {
        { "trimBell (bell keys)", keysWhere(v.trimBell, hasBell), join(keyRange(40, 54), keyRange(58, 72)) },
        { "trimBellT", keysWhere(v.trimBellT, nonZero), join(keyRange(32, 54), keyRange(58, 72)) },
        { "trimClangP", keysWhere(v.trimClangP, nonZero), keyRange(0, 56) },
        { "bellRatioKey", keysWhere(v.bellRatioKey, nonZero), keyRange(40, 54) },
        { "bellVelLo", keysWhere(v.bellVelLo, nonZero), keyRange(52, 54) },
        { "bellVelHi", keysWhere(v.bellVelHi, nonZero), keyRange(40, 54) },
        { "tinkRatioKey", keysWhere(v.tinkRatioKey, nonZero), join(keyRange(24, 28), keyRange(32, 39)) },
        { "tinkDbKey", keysWhere(v.tinkDbKey, nonZero), join(keyRange(24, 28), keyRange(32, 48)) },
        { "tinkT60Key", keysWhere(v.tinkT60Key, nonZero), join(keyRange(24, 28), keyRange(32, 48)) },
        { "tinkFloorKey", keysWhere(v.tinkFloorKey, nonZero), join(keyRange(24, 26), keyRange(40, 48)) },
        { "glockPowKey", keysWhere(v.glockPowKey, nonZero), keyRange(37, 62) },
        { "linesDbKey", keysWhere(v.linesDbKey, nonZero), { 38, 39, 43, 45, 46, 47, 49, 50, 51, 52 } },
        { "bell6DbKey", keysWhere(v.bell6DbKey, nonZero), {} },
        { "thudToneKey", keysWhere(v.thudToneKey, nonZero), {} },
        { "thudDirectKey", keysWhere(v.thudDirectKey, nonZero), {} },
    };
    for (const Span& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.table;
}

TEST(KorvoTables, BellKeysAndDefaults)
{
    const Voicing& v = korvoVoicing();
    for (int k = 0; k < kNumKeys; ++k)
    {
        // The same keys that the trimBell span in KeySpansOfSparseTables lists as bell keys.
        const bool bellKey = (k >= 40 && k <= 54) || k >= 58;
        if (!bellKey)
        {
            // Exactly -60 on the other keys, which is why hasBell can use a plain threshold of
            // -59.
            EXPECT_EQ(v.trimBell[k], -60.0f) << "key " << k;
        }
        // Holds on every key, so bellSoftKey shares bellRatioKey's span of 40 to 54 and is zero
        // elsewhere.
        EXPECT_EQ(v.bellSoftKey[k], v.bellRatioKey[k]) << "key " << k;
    }
    struct Group
    {
        int first, last;
        float ratio;
    };
    // Each group shares one exact ratio, e.g. keys 43 to 48 all hold 6.933.
    for (const Group& g : { Group { 40, 42, 7.124f }, Group { 43, 48, 6.933f }, Group { 49, 51, 6.927f },
             Group { 52, 54, 6.669f } })
        for (int k = g.first; k <= g.last; ++k)
            EXPECT_EQ(v.bellRatioKey[k], g.ratio) << "key " << k;
    for (int k = 40; k <= 54; ++k)
    {
        // Keys 40 to 51 take the range 0 to 5 and keys 52 to 54 the range 5 to 26, which is why
        // bellVelLo is nonzero only on 52 to 54.
        EXPECT_EQ(v.bellVelHi[k], k < 52 ? 5.0f : 26.0f) << "key " << k;
        EXPECT_EQ(v.bellVelLo[k], k < 52 ? 0.0f : 5.0f) << "key " << k;
    }
}

TEST(KorvoTables, TinkRatiosPerGroup)
{
    const Voicing& v = korvoVoicing();
    // Small windows instead of exact values: the two tink groups vary slightly within themselves.
    for (int k = 24; k <= 28; ++k)
    {
        EXPECT_GE(v.tinkRatioKey[k], 20.47f) << "key " << k;
        EXPECT_LE(v.tinkRatioKey[k], 20.53f) << "key " << k;
    }
    for (int k = 32; k <= 39; ++k)
    {
        EXPECT_GE(v.tinkRatioKey[k], 18.64f) << "key " << k;
        EXPECT_LE(v.tinkRatioKey[k], 18.65f) << "key " << k;
    }
}

TEST(KorvoTables, GlockRows)
{
    const Voicing& v = korvoVoicing();
    // Key 37 is the first glock key, so its six partials are pinned exactly.
    const float hz[kGlockPartials] { 1602.2f, 1824.5f, 1944.6f, 2292.2f, 2619.3f, 2994.9f };
    const float db[kGlockPartials] { -16.5f, -20.2f, -19.5f, -18.6f, -22.5f, -24.8f };
    const float t60[kGlockPartials] { 0.1f, 0.5f, 0.5f, 0.1f, 0.2f, 0.2f };
    for (int p = 0; p < kGlockPartials; ++p)
    {
        EXPECT_EQ(v.glockHz[37][p], hz[p]) << "partial " << p;
        EXPECT_EQ(v.glockDb[37][p], db[p]) << "partial " << p;
        EXPECT_EQ(v.glockT60[37][p], t60[p]) << "partial " << p;
    }
    for (int k = 0; k < kNumKeys; ++k)
        for (int p = 0; p < kGlockPartials; ++p)
        {
            // Keys 37 to 62 need all partials present with decay times of at least 0.05; any other
            // key needs all partial frequencies zero.
            if (k >= 37 && k <= 62)
            {
                EXPECT_GT(v.glockHz[k][p], 0.0f) << "key " << k << " partial " << p;
                EXPECT_GE(v.glockT60[k][p], 0.05f) << "key " << k << " partial " << p;
            }
            else
                EXPECT_EQ(v.glockHz[k][p], 0.0f) << "key " << k << " partial " << p;
        }
    // Strictly falling from key 37 to key 62, e.g. 5.61 at 37 down to 3.9 at 62.
    for (int k = 38; k <= 62; ++k)
        EXPECT_LT(v.glockPowKey[k], v.glockPowKey[k - 1]) << "key " << k;
}

TEST(KorvoTables, AirSilentFromKey50)
{
    const Voicing& v = korvoVoicing();
    // From key 50 up the table holds the -200 marker; below it each key must stay above -100, e.g.
    // -82.2 at key 49.
    for (int k = 0; k < kNumKeys; ++k)
        if (k >= 50)
            EXPECT_EQ(v.airDbKey[k], -200.0f) << "key " << k;
        else
            EXPECT_GT(v.airDbKey[k], -100.0f) << "key " << k;
}

TEST(KorvoTables, ThudLoweringGrowsByAThirdOfFiveDbAKey)
{
    const Voicing& v = korvoVoicing();
    // Worked: key 36 gives -17.7 - 5 - 0 = -22.7 and key 42 gives -22.7 - 6 * 10/6 = -32.7,
    // matching the spot values in TellingKeyValues.
    for (int k = 36; k <= 42; ++k)
        EXPECT_NEAR(v.thudDbKey[k], -17.7 - 5.0 - (k - 36) * 10.0 / 6.0, 1e-5) << "key " << k;
}

TEST(KorvoTables, ResonatorBank)
{
    const Voicing& v = korvoVoicing();
    // The bank is filled to kBankSize, with frequencies strictly rising from 40.3 Hz to 1365.2 Hz.
    EXPECT_EQ(v.bankCount, kBankSize);
    EXPECT_EQ(v.bankHz[0], 40.3f);
    EXPECT_EQ(v.bankDb[0], -13.4f);
    EXPECT_EQ(v.bankT60[0], 1.263f);
    EXPECT_EQ(v.bankHz[kBankSize - 1], 1365.2f);
    EXPECT_EQ(v.bankDb[kBankSize - 1], -13.1f);
    EXPECT_EQ(v.bankT60[kBankSize - 1], 0.6f);
    for (int i = 1; i < kBankSize; ++i)
        EXPECT_GT(v.bankHz[i], v.bankHz[i - 1]) << "resonator " << i;
    for (int i = 0; i < kBankSize; ++i)
        EXPECT_GT(v.bankT60[i], 0.0f) << "resonator " << i;
}

// Mark I and Mark II carry no per-key data: every key table is zero in both.
TEST(MarkVoicings, PerKeyTablesAllZero)
{
    // Both Mark voicings go through the same checks by pointer.
    for (const Voicing* v : { &mk1, &mk2 })
    {
        const float* tables[] { v->trimAmp, v->trimDb, v->trimBell, v->trimBellT, v->trimClang, v->trimClangP,
            v->trimShare, v->tickFit, v->bellRatioKey, v->bellSoftKey, v->bellVelLo, v->bellVelHi, v->tinkRatioKey,
            v->tinkDbKey, v->tinkT60Key, v->tinkFloorKey, v->bell6DbKey, v->glockPowKey, v->hammerDbKey,
            v->swingPowKey, v->symKey, v->linesDbKey, v->airDbKey, v->thudDbKey, v->thudToneKey, v->thudDirectKey };
        for (const float* t : tables)
            EXPECT_TRUE(std::all_of(t, t + kNumKeys, [](float x) { return x == 0.0f; }));
        // glockHz is read as one contiguous run of kNumKeys times kGlockPartials floats starting
        // at [0][0].
        EXPECT_TRUE(std::all_of(&v->glockHz[0][0], &v->glockHz[0][0] + kNumKeys * kGlockPartials,
            [](float x) { return x == 0.0f; }));
        EXPECT_EQ(v->bankCount, 0);
        EXPECT_FALSE(v->linesOn);
    }
}
