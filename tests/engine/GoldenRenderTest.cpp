// Golden renders: the engine's exact output for fixed performances, as a
// 64-bit FNV-1a hash of the raw float bytes. Any change to the arithmetic of
// the engine (order of a sum, a fused multiply-add, a skipped term that is
// not an exact zero) changes a hash. The hashes were recorded from a gcc
// build with -ffp-contract=off on x86-64 and glibc's libm. The hammer-noise
// resonator bank keeps four partial sums where the CPU has AVX2 and two
// elsewhere, so the two kinds of machine differ in rounding. clang vectorises
// the output chain's long sums (decimator, cabinet) in another order than gcc.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/ombrel.h"

using namespace ombrel;

namespace
{

struct Hash
{
    uint64_t value = 14695981039346656037ull;

    void add(const float* x, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            uint32_t bits;
            std::memcpy(&bits, &x[i], sizeof bits);
            for (int b = 0; b < 4; ++b)
            {
                value ^= (bits >> (8 * b)) & 0xffu;
                value *= 1099511628211ull;
            }
        }
    }
};

Params effectsOn(int model)
{
    Params p;
    p.model = model;
    p.treble = 0.66f;
    p.amp = 1.0f;
    p.ampDrive = 0.5f;
    p.chorus = 0.6f;
    p.reverb = 0.4f;
    p.exciter = 0.5f;
    p.contourLo = 0.5f;
    p.contourHi = 0.3f;
    p.tremDepth = 0.5f;
    p.tremMode = model % 2;
    p.tremShape = model;
    p.drive = 0.3f;
    p.korvoOvertone = 0.4f;
    p.bassBoost = 0.5f;
    return p;
}

enum class Script
{
    performance, // melody, broken chords, pedal, re-strikes, a recalibration, effect changes
    worstCase,   // every key struck with the pedal down, then more re-strikes than ghosts may sound
    idle         // nothing played, effects changing
};

enum Kind
{
    on,
    off,
    pedal,
    allOff,
    recalibrate,
    effects
};

struct Event
{
    long at; // sample
    Kind kind;
    int note = 0;
    float velocity = 0.0f;
};

// Fixed, machine-independent event list; times scale with the rate.
std::vector<Event> events(Script script, double fs)
{
    std::vector<Event> list;
    const auto at = [fs](double seconds) { return static_cast<long>(seconds * fs); };
    if (script == Script::worstCase)
    {
        for (int n = 0; n < 128; ++n)
            list.push_back({ at(0.0), on, n, 0.9f });
        for (int n = 36; n < 84; ++n) // 48 ghosts: more than may sound at once
            list.push_back({ at(0.01 + 0.001 * (n - 36)), on, n, 0.6f + 0.005f * float(n % 8) });
        list.push_back({ at(0.2), pedal, 0, 0.0f });
        return list;
    }
    if (script == Script::idle)
    {
        list.push_back({ at(0.3), effects });
        return list;
    }
    uint32_t rng = 12345;
    const auto next = [&rng](int range) {
        rng = rng * 1664525u + 1013904223u;
        return static_cast<int>((rng >> 8) % static_cast<uint32_t>(range));
    };
    // Melody with held notes, released with and without the pedal.
    for (int i = 0; i < 14; ++i)
    {
        const double t = 0.02 + 0.11 * i;
        const int note = 60 + next(19);
        list.push_back({ at(t), on, note, 0.15f + 0.06f * float(next(15)) });
        list.push_back({ at(t + 0.05 + 0.01 * next(8)), off, note });
    }
    // Broken chords in the bass and middle, each struck twice (ghosts).
    for (int c = 0; c < 4; ++c)
    {
        const int root = 28 + 7 * c;
        for (int k = 0; k < 4; ++k)
        {
            const double t = 0.05 + 0.4 * c + 0.03 * k;
            list.push_back({ at(t), on, root + 4 * k, 0.4f + 0.1f * float(k) });
            list.push_back({ at(t + 0.2), on, root + 4 * k, 0.3f + 0.05f * float(k) });
            list.push_back({ at(t + 0.35), off, root + 4 * k });
        }
    }
    // Pedal down and up; keys released under the pedal, then after it.
    list.push_back({ at(0.3), pedal, 1 });
    list.push_back({ at(0.9), pedal, 0 });
    list.push_back({ at(1.0), pedal, 1 });
    list.push_back({ at(1.45), pedal, 0 });
    // The top and bottom of the keyboard, a silent strike and full force.
    list.push_back({ at(0.5), on, 0, 1.0f });
    list.push_back({ at(0.52), on, 127, 1.0f });
    list.push_back({ at(0.54), on, 100, 0.0f });
    list.push_back({ at(0.6), off, 127 });
    // A calibration input changes: the next strikes recalibrate their keys.
    list.push_back({ at(0.7), recalibrate });
    list.push_back({ at(0.72), on, 64, 0.8f });
    list.push_back({ at(0.74), on, 67, 0.7f });
    list.push_back({ at(0.85), off, 64 });
    list.push_back({ at(1.1), effects });
    list.push_back({ at(1.3), allOff });
    list.push_back({ at(1.35), on, 72, 0.9f });
    list.push_back({ at(1.5), off, 72 });
    std::stable_sort(list.begin(), list.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
    return list;
}

struct Case
{
    const char* name;
    Script script;
    int model;
    double rate;
    int block;
    bool fx;
    double seconds;
    uint64_t expected;         // the resonator bank's sum in its AVX2 build
    uint64_t expectedBaseline; // in its baseline build (the vectorised sum is ordered by lane)
};

constexpr uint64_t kSame = 0; // no resonator-bank sum in the output's path, or no difference

// Renders the case as the processor does: setParams once per block, events
// at their sample within the block. Returns the hash of left then right per
// block; peak receives the largest magnitude.
uint64_t render(const Case& c, float& peak, InstructionSet lanes = instructionSet())
{
    auto synth = std::make_unique<Synth>();
    synth->laneSet = lanes;
    Params p = c.fx ? effectsOn(c.model) : Params {};
    p.model = c.model;
    synth->prepare(c.rate);
    synth->setParams(p);
    const std::vector<Event> list = events(c.script, c.rate);
    const long total = static_cast<long>(c.seconds * c.rate);
    std::vector<float> left(static_cast<size_t>(c.block)), right(static_cast<size_t>(c.block));
    Hash hash;
    size_t e = 0;
    for (long start = 0; start < total; start += c.block)
    {
        const int n = static_cast<int>(std::min<long>(c.block, total - start));
        synth->setParams(p);
        int done = 0;
        for (; e < list.size() && list[e].at < start + n; ++e)
        {
            const Event& ev = list[e];
            const int q = static_cast<int>(std::max(ev.at - start, 0L));
            synth->render(left.data() + done, right.data() + done, q - done);
            done = q;
            switch (ev.kind)
            {
                case on: synth->noteOn(ev.note, ev.velocity); break;
                case off: synth->noteOff(ev.note); break;
                case pedal: synth->pedalDown = ev.note != 0; break;
                case allOff: synth->allNotesOff(); break;
                case recalibrate:
                    p.hammerStiffness = 0.25f;
                    p.tineDecay = -0.3f;
                    synth->setParams(p);
                    break;
                case effects:
                    p.tremDepth = c.fx ? 0.0f : 0.7f;
                    p.chorus = c.fx ? 0.0f : 0.5f;
                    p.reverb = c.fx ? 0.0f : 0.3f;
                    p.treble = -0.4f;
                    p.harpTone = 0.3f;
                    p.exciterTune = 0.8f;
                    synth->setParams(p);
                    break;
            }
        }
        synth->render(left.data() + done, right.data() + done, n - done);
        hash.add(left.data(), n);
        hash.add(right.data(), n);
        for (int i = 0; i < n; ++i)
            peak = std::max({ peak, std::abs(left[static_cast<size_t>(i)]), std::abs(right[static_cast<size_t>(i)]) });
    }
    return hash.value;
}

// clang-format off
const Case kCases[] = {
    { "MarkI_44k1_b128",          Script::performance, 0, 44100.0, 128, false, 2.0, 0xb5ce0cb5c76e6c19ull, kSame },
    { "MarkI_48k_b128",           Script::performance, 0, 48000.0, 128, false, 2.0, 0x3414198150765061ull, kSame },
    { "MarkI_96k_b128",           Script::performance, 0, 96000.0, 128, false, 2.0, 0x3ae783b61abb3530ull, kSame },
    { "MarkII_44k1_b128",         Script::performance, 1, 44100.0, 128, false, 2.0, 0x3add8516c576bf87ull, kSame },
    { "MarkII_48k_b128",          Script::performance, 1, 48000.0, 128, false, 2.0, 0x7e7e1779454b8eedull, kSame },
    { "MarkII_96k_b128",          Script::performance, 1, 96000.0, 128, false, 2.0, 0xc74d466d0b6b0b35ull, kSame },
    { "Korvo_44k1_b128",          Script::performance, 2, 44100.0, 128, false, 2.0, 0x926fb6ab8c57ab9eull, kSame },
    { "Korvo_48k_b128",           Script::performance, 2, 48000.0, 128, false, 2.0, 0x348b29bf935a87e4ull, kSame },
    { "Korvo_96k_b128",           Script::performance, 2, 96000.0, 128, false, 2.0, 0x2f4e0dc4a20b2ef9ull, kSame },
    { "MarkI_48k_b37_fx",         Script::performance, 0, 48000.0, 37, true, 2.0, 0x4654385d45372d50ull, kSame },
    { "MarkII_44k1_b512_fx",      Script::performance, 1, 44100.0, 512, true, 2.0, 0xafecda27e95349ceull, kSame },
    { "Korvo_48k_b37_fx",         Script::performance, 2, 48000.0, 37, true, 2.0, 0x4f6225e69644b9baull, 0x88c5c3d45ff7be4eull },
    { "Korvo_96k_b64_fx",         Script::performance, 2, 96000.0, 64, true, 2.0, 0xbd7674ffd002e93bull, 0x1b097cbda3c2f2a3ull },
    { "Korvo_44k1_b1_fx",         Script::performance, 2, 44100.0, 1, true, 0.3, 0x86b35b1f1d9ec834ull, 0x13e7d6fa912f3fe5ull },
    { "WorstKorvo_48k_b128_fx",   Script::worstCase, 2, 48000.0, 128, true, 0.4, 0xe8feddfd36733635ull, kSame },
    { "WorstKorvo_96k_b128_fx",   Script::worstCase, 2, 96000.0, 128, true, 0.3, 0xcfc49e63d0647722ull, 0xdb86554759dedf40ull },
    { "WorstMarkI_44k1_b64",      Script::worstCase, 0, 44100.0, 64, false, 0.4, 0x2b1e83a394eba1e5ull, kSame },
    { "WorstMarkII_48k_b100_fx",  Script::worstCase, 1, 48000.0, 100, true, 0.3, 0x80999f00ffacfe97ull, kSame },
    { "IdleKorvo_48k_b128_fx",    Script::idle, 2, 48000.0, 128, true, 0.6, 0x326e0739b4ae7325ull, kSame },
    { "IdleMarkI_96k_b256",       Script::idle, 0, 96000.0, 256, false, 0.6, 0xe9994f514a3ac325ull, kSame },
};
// clang-format on

class GoldenRender : public testing::TestWithParam<Case>
{
};

TEST_P(GoldenRender, OutputIsBitForBitTheRecordedOne)
{
    const Case& c = GetParam();
#if defined(__clang__)
    GTEST_SKIP() << "hashes recorded from gcc builds";
#endif
    const bool wideBank = instructionSet() != InstructionSet::baseline;
    const uint64_t expected = !wideBank && c.expectedBaseline != kSame ? c.expectedBaseline : c.expected;
    float peak = 0.0f;
    const uint64_t actual = render(c, peak);
    char text[32];
    std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(actual));
    EXPECT_EQ(actual, expected) << c.name << " rendered " << text << " (" << instructionSetName(instructionSet())
                                 << ")";
    if (c.script == Script::idle)
        EXPECT_EQ(peak, 0.0f);
    else
        EXPECT_TRUE(peak > 1e-3f && peak < 4.0f) << peak;
}

INSTANTIATE_TEST_SUITE_P(Performances, GoldenRender, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& test) { return std::string(test.param.name); });

// The voices run side by side in the widest build the machine has; every
// narrower build it can run gives the same output.
TEST(GoldenRenderLanes, NarrowerBuildsGiveTheSameOutput)
{
#if defined(__clang__)
    GTEST_SKIP() << "hashes recorded from gcc builds";
#endif
    const bool wideBank = instructionSet() != InstructionSet::baseline;
    for (const InstructionSet lanes : { InstructionSet::baseline, InstructionSet::avx2 })
    {
        if (lanes >= instructionSet())
            continue;
        for (const Case& c : kCases)
        {
            const std::string name = c.name;
            if (name != "Korvo_48k_b128" && name != "MarkII_48k_b128" && name != "Korvo_96k_b64_fx"
                && name != "WorstKorvo_48k_b128_fx" && name != "WorstMarkII_48k_b100_fx")
                continue;
            float peak = 0.0f;
            const uint64_t expected = !wideBank && c.expectedBaseline != kSame ? c.expectedBaseline : c.expected;
            EXPECT_EQ(render(c, peak, lanes), expected) << c.name << " with the " << instructionSetName(lanes) << " lanes";
        }
    }
}

// The hash sees the output: another model gives another hash.
TEST(GoldenRenderHash, DistinguishesOutputs)
{
    const Case a { "a", Script::performance, 2, 48000.0, 128, false, 0.3, 0, 0 };
    Case b = a;
    b.model = 0;
    float peak = 0.0f;
    EXPECT_NE(render(a, peak), render(b, peak));
}

} // namespace
