// The voices' lanes against the one-voice-at-a-time reference. The lanes keep
// each voice's modes from chunk to chunk, regroup voices as they come, leave,
// drop modes or their dampers start and stop moving, and write the records
// back at the end of each render call: the same performance through both
// paths must give the same output and the same voice records, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/ombrel.h"

using namespace ombrel;

namespace
{

enum class Kind
{
    on,
    off,
    pedal,
    allOff,
    recalibrate, // a calibration input changes: the next strikes recalibrate their keys
    prepare,
    renderVoice // one voice rendered on its own between calls
};

struct Event
{
    long at; // sample
    Kind kind;
    int note = 0;
    float velocity = 0.0f;
};

enum class Script
{
    restrikes,   // keys struck again faster than they fade: every ghost slot busy and taken over
    pedal,       // many voices; keys released one by one under and without the pedal, which moves often
    recalibrate, // calibration inputs change while the struck keys still sound
    interrupted  // preparation, all notes off, a voice rendered alone, a silent key released
};

struct Lcg
{
    uint32_t state;
    int next(int range)
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(range));
    }
};

std::vector<Event> events(Script script, double fs)
{
    std::vector<Event> list;
    Lcg rng { 777u + static_cast<uint32_t>(script) };
    const auto at = [fs](double seconds) { return static_cast<long>(seconds * fs); };
    switch (script)
    {
        case Script::restrikes:
            for (int i = 0; i < 60; ++i)
                list.push_back({ at(0.01 + 0.012 * i), Kind::on, 48 + 5 * (i % 3), 0.3f + 0.01f * float(rng.next(60)) });
            for (int i = 0; i < 8; ++i)
                list.push_back({ at(0.05 + 0.1 * i), Kind::pedal, i % 2 });
            list.push_back({ at(0.9), Kind::off, 48 });
            list.push_back({ at(0.95), Kind::off, 53 });
            break;
        case Script::pedal:
            list.push_back({ at(0.0), Kind::pedal, 1 });
            for (int i = 0; i < 40; ++i)
                list.push_back({ at(0.005 * i), Kind::on, 30 + 2 * i, 0.2f + 0.02f * float(rng.next(40)) });
            for (int i = 0; i < 40; ++i)
                list.push_back({ at(0.25 + 0.02 * i + 0.001 * rng.next(10)), Kind::off, 30 + 2 * i });
            for (int i = 0; i < 12; ++i)
                list.push_back({ at(0.3 + 0.09 * i), Kind::pedal, (i + 1) % 2 });
            for (int i = 0; i < 10; ++i)
                list.push_back({ at(0.5 + 0.07 * i), Kind::on, 60 + rng.next(24), 0.5f });
            break;
        case Script::recalibrate:
            for (int i = 0; i < 30; ++i)
            {
                const double t = 0.02 + 0.04 * i;
                if (i % 5 == 2)
                    list.push_back({ at(t - 0.005), Kind::recalibrate });
                list.push_back({ at(t), Kind::on, 40 + rng.next(30), 0.3f + 0.02f * float(rng.next(30)) });
            }
            break;
        case Script::interrupted:
            for (int i = 0; i < 24; ++i)
                list.push_back({ at(0.01 * i), Kind::on, 36 + 3 * i, 0.6f });
            list.push_back({ at(0.03), Kind::off, 39 });
            list.push_back({ at(0.2), Kind::renderVoice, 45 });
            list.push_back({ at(0.25), Kind::renderVoice, 60 });
            list.push_back({ at(0.3), Kind::allOff });
            list.push_back({ at(0.45), Kind::prepare });
            for (int i = 0; i < 16; ++i)
                list.push_back({ at(0.5 + 0.005 * i), Kind::on, 50 + i, i == 0 ? 0.02f : 0.7f });
            for (int i = 1; i < 16; ++i)
                list.push_back({ at(0.7), Kind::off, 50 + i });
            list.push_back({ at(1.2), Kind::off, 50 }); // long silent by then: sounds again for its release noise
            list.push_back({ at(1.25), Kind::on, 51, 0.8f });
            break;
    }
    std::stable_sort(list.begin(), list.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
    return list;
}

// Every field of every record the lanes keep or write back.
void expectSameRecords(const Synth& lanes, const Synth& alone, long sample)
{
    for (int r = 0; r < kNumRecords; ++r)
    {
        const Synth::Voice& a = lanes.record(r);
        const Synth::Voice& b = alone.record(r);
        bool same = a.active == b.active && a.modeMask == b.modeMask && a.silentSamples == b.silentSamples;
        for (int m = 0; m < kNumModes; ++m)
            same = same && std::memcmp(&a.modes[m].re, &b.modes[m].re, sizeof(double)) == 0
                   && std::memcmp(&a.modes[m].im, &b.modes[m].im, sizeof(double)) == 0;
        for (const auto field : { &Synth::Voice::damper, &Synth::Voice::gain, &Synth::Voice::prevPickup,
                                  &Synth::Voice::level })
            same = same && std::memcmp(&(a.*field), &(b.*field), sizeof(double)) == 0;
        ASSERT_TRUE(same) << "record " << r << " differs after sample " << sample;
    }
}

struct Case
{
    const char* name;
    Script script;
    int model;
    double rate;
    double seconds;
};

// Renders the case through lanes of the given build and through the voices
// one at a time, in blocks of changing length, comparing output and records.
void compare(const Case& c, InstructionSet set)
{
    auto lanes = std::make_unique<Synth>();
    auto alone = std::make_unique<Synth>();
    lanes->laneSet = set;
    alone->sideBySide = false;
    Params p;
    p.model = c.model;
    p.attackLines = 1.0f;
    for (Synth* s : { lanes.get(), alone.get() })
    {
        s->prepare(c.rate);
        s->setParams(p);
    }
    const std::vector<Event> list = events(c.script, c.rate);
    const long total = static_cast<long>(c.seconds * c.rate);
    Lcg blocks { 99u };
    std::vector<float> l1(512), r1(512), l2(512), r2(512);
    size_t e = 0;
    for (long start = 0; start < total;)
    {
        const int n = static_cast<int>(std::min<long>(1 + blocks.next(300), total - start));
        for (; e < list.size() && list[e].at <= start; ++e)
        {
            const Event& ev = list[e];
            if (ev.kind == Kind::recalibrate)
            {
                p.hammerStiffness = p.hammerStiffness > 0.0f ? 0.0f : 0.3f;
                p.tineDecay = -p.tineDecay + 0.1f;
            }
            for (Synth* s : { lanes.get(), alone.get() })
                switch (ev.kind)
                {
                    case Kind::on: s->noteOn(ev.note, ev.velocity); break;
                    case Kind::off: s->noteOff(ev.note); break;
                    case Kind::pedal: s->pedalDown = ev.note != 0; break;
                    case Kind::allOff: s->allNotesOff(); break;
                    case Kind::recalibrate: s->setParams(p); break;
                    case Kind::prepare:
                        s->prepare(c.rate);
                        s->setParams(p);
                        break;
                    case Kind::renderVoice: s->renderVoice(s->voices[ev.note], 64); break;
                }
        }
        lanes->render(l1.data(), r1.data(), n);
        alone->render(l2.data(), r2.data(), n);
        ASSERT_EQ(std::memcmp(l1.data(), l2.data(), sizeof(float) * static_cast<size_t>(n)), 0)
            << c.name << ": left differs in the block from sample " << start;
        ASSERT_EQ(std::memcmp(r1.data(), r2.data(), sizeof(float) * static_cast<size_t>(n)), 0)
            << c.name << ": right differs in the block from sample " << start;
        start += n;
        if (blocks.next(8) == 0 || start >= total)
            expectSameRecords(*lanes, *alone, start);
    }
}

const Case kCases[] = {
    { "restrikes_Korvo", Script::restrikes, 2, 48000.0, 1.2 },
    { "restrikes_MarkI", Script::restrikes, 0, 44100.0, 1.2 },
    { "pedal_Korvo", Script::pedal, 2, 48000.0, 1.6 },
    { "pedal_MarkII", Script::pedal, 1, 96000.0, 1.0 },
    { "recalibrate_MarkI", Script::recalibrate, 0, 48000.0, 1.4 },
    { "interrupted_Korvo", Script::interrupted, 2, 48000.0, 1.5 },
};

class VoiceLanes : public testing::TestWithParam<Case>
{
};

TEST_P(VoiceLanes, MatchTheVoicesRenderedOneAtATime)
{
    for (const InstructionSet set : { InstructionSet::baseline, InstructionSet::avx2, InstructionSet::avx512 })
    {
        if (set > instructionSet())
            continue;
        SCOPED_TRACE(instructionSetName(set));
        compare(GetParam(), set);
    }
}

INSTANTIATE_TEST_SUITE_P(Performances, VoiceLanes, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& test) { return std::string(test.param.name); });

} // namespace
