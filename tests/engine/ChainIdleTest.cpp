// Silence passes the output chain's resting stages without per-sample work.
// Each case plays a script twice, with that shortcut and with the full
// per-sample path, and compares every output sample and, after every step,
// the chain's whole state bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ombrel.h"

using namespace ombrel;

namespace
{

// One recorded piece of the chain's state: its name and its bytes.
struct Record
{
    std::string name;
    std::vector<unsigned char> bytes;
};

// Copies the value's whole object representation, so two states compare equal only when every byte
// of the value matches.
template <class T>
void add(std::vector<Record>& out, const std::string& name, const T& value)
{
    // The record holds exactly sizeof value bytes, for example 4 for a float or a 32-bit position.
    Record r { name, std::vector<unsigned char>(sizeof value) };
    std::memcpy(r.bytes.data(), &value, sizeof value);
    out.push_back(std::move(r));
}

// Records the vector's elements rather than the vector object, whose pointer would differ between
// two synths even when their contents match.
template <class T>
void add(std::vector<Record>& out, const std::string& name, const std::vector<T>& values)
{
    Record r { name, std::vector<unsigned char>(values.size() * sizeof(T)) };
    // An empty vector may return a null data(), and memcpy must not be passed null even for zero
    // bytes, so an empty vector is recorded as zero bytes with no copy.
    if (!values.empty())
        std::memcpy(r.bytes.data(), values.data(), r.bytes.size());
    out.push_back(std::move(r));
}

// Records each piece of the chain's state in a fixed order. Two lists from different synths
// therefore line up index by index, and the test compares record i with record i.
std::vector<Record> chainState(const Synth& s)
{
    std::vector<Record> out;
    add(out, "voicingLP", s.voicingLP);
    add(out, "firRing", s.firRing);
    add(out, "firPos", s.firPos);
    add(out, "peak450", s.peak450);
    add(out, "shelf2k5", s.shelf2k5);
    add(out, "lp8k5", s.lp8k5);
    add(out, "bassShelf", s.bassShelf);
    add(out, "trebleTilt", s.trebleTilt);
    add(out, "svfS1", s.svfS1);
    add(out, "svfS2", s.svfS2);
    add(out, "exciterHP", s.exciterHP);
    add(out, "ampPrev", s.ampPrev);
    add(out, "cabHist", s.cabHist);
    add(out, "cabPos", s.cabPos);
    // The cabinet convolver's windows, ring positions and tail buffer are recorded field by field,
    // like the synth's own members.
    const CabinetConvolver& t = s.cabTail;
    add(out, "cabTail windowsRe", t.windowsRe);
    add(out, "cabTail windowsIm", t.windowsIm);
    add(out, "cabTail newest", t.newest);
    add(out, "cabTail silentWindows", t.silentWindows);
    add(out, "cabTail recent", t.recent);
    add(out, "cabTail fill", t.fill);
    add(out, "cabTail tail", t.tail);
    add(out, "chorusBuf", s.chorusBuf);
    add(out, "chorusPos", s.chorusPos);
    add(out, "chorusPhase", s.chorusPhase);
    add(out, "chorusLP", s.chorusLP);
    add(out, "tremGain", s.tremGain);
    add(out, "tremPhase", s.tremPhase);
    add(out, "plateOn", s.plateOn);
    add(out, "symSmoothed", s.symSmoothed);
    const Plate& p = s.plate;
    // Thirteen plate delay lines. Each one contributes its buffer and its position, named by its
    // index in this array.
    const DelayLine* lines[] = { &p.in1, &p.in2, &p.in3, &p.in4, &p.modL, &p.delL1, &p.apL,
                                 &p.delL2, &p.modR, &p.delR1, &p.apR, &p.delR2, &p.predelay };
    for (size_t i = 0; i < std::size(lines); ++i)
    {
        add(out, "plate line " + std::to_string(i), lines[i]->buf);
        add(out, "plate line pos " + std::to_string(i), lines[i]->pos);
    }
    add(out, "plate bandState", p.bandState);
    add(out, "plate lowCutState", p.lowCutState);
    add(out, "plate dampL", p.dampL);
    add(out, "plate dampR", p.dampR);
    add(out, "plate lfoPhase", p.lfoPhase);
    return out;
}

// Whether every stage that is on rests (a tremolo with depth keeps moving):
// silence costs no per-sample work.
bool everyStageRests(const Synth& s)
{
    // Drive, preamp and chorus must rest whether or not they are on. Enhancer, exciter and amp
    // count only when their setting is on.
    const ChainSettings& c = s.chainSettings;
    const ChainRest& r = s.chainRest;
    // The tremolo condition holds when either its rest flag or its setting flag is set. The plate
    // is checked only while it is on, and its rest test depends on the current reverb decay.
    return r.drive && r.preamp && (!c.enhancer || r.enhancer) && (!c.exciter || r.exciter) && (!c.amp || r.amp)
           && r.chorus && (r.tremolo || c.tremolo) && (!s.plateOn || s.plate.rests(c.reverbDecay));
}

// One scripted action. Only the field its kind needs is read: seconds for play, note for strike
// and lift, edit for change.
struct Step
{
    enum Kind
    {
        play,   // renders `seconds`
        strike, // note on at velocity 0.8
        lift,   // note off
        change, // applies `edit` to the snapshot
        rested  // expects every stage to rest (the shortcut is what ran)
    } kind;
    double seconds = 0.0;
    int note = 0;
    std::function<void(Params&)> edit = nullptr;
};

Step play(double seconds)
{
    // Aggregate initialisation fills kind and then seconds in order. note and edit keep their
    // defaults.
    return { Step::play, seconds };
}
Step strike(int note)
{
    return { Step::strike, 0.0, note };
}
Step lift(int note)
{
    return { Step::lift, 0.0, note };
}
Step change(std::function<void(Params&)> edit)
{
    return { Step::change, 0.0, 0, std::move(edit) };
}
Step rested()
{
    return { Step::rested };
}

// rate is passed to prepare, and block is the largest number of samples per render call. The
// script runs with the snapshot that setup fills.
struct Case
{
    const char* name;
    std::function<void(Params&)> setup;
    double rate;
    int block;
    std::vector<Step> script;
};

// Turns on every effect stage that everyStageRests can check, with Korvo as the model.
void allOn(Params& p)
{
    p.model = 2;
    p.treble = 0.66f;
    p.bassBoost = 0.5f;
    p.korvoOvertone = 0.4f;
    p.contourLo = 0.5f;
    p.contourHi = 0.3f;
    p.exciter = 0.5f;
    p.drive = 0.3f;
    p.amp = 1.0f;
    p.ampDrive = 0.5f;
    p.chorus = 0.6f;
    p.tremDepth = 0.5f;
    p.reverb = 0.4f;
}

// Fresh silence, a note and its tail, a long silence, another note.
std::vector<Step> noteAndTail(std::vector<Step> whileIdle = {})
{
    // The first rested() check follows 0.1 s of fresh silence. At 48000 Hz that is 4800 samples,
    // or 37 blocks of 128 and one block of 64.
    std::vector<Step> s { play(0.1), rested(), strike(60), play(0.3), lift(60), play(4.0) };
    // whileIdle steps land after the 4 s tail, before the final second of silence and the second
    // note.
    s.insert(s.end(), whileIdle.begin(), whileIdle.end());
    s.insert(s.end(), { play(1.0), strike(64), play(0.3) });
    return s;
}

const std::vector<Case>& cases()
{
    // Built once as a function-local static, so the reference handed to ValuesIn stays valid for
    // the whole run.
    static const std::vector<Case> list {
        { "Defaults", [](Params&) {}, 48000.0, 128, noteAndTail() },
        { "Drive", [](Params& p) { p.drive = 0.6f; }, 48000.0, 128, noteAndTail() },
        { "TrebleAndBass", [](Params& p) { p.treble = -0.5f; p.bassBoost = 0.7f; }, 48000.0, 128, noteAndTail() },
        { "KorvoOvertones", [](Params& p) { p.model = 2; p.korvoOvertone = 0.8f; }, 48000.0, 128, noteAndTail() },
        { "Enhancer", [](Params& p) { p.contourLo = 0.7f; p.contourHi = 0.2f; }, 48000.0, 128, noteAndTail() },
        { "Exciter", [](Params& p) { p.exciter = 0.7f; }, 48000.0, 128, noteAndTail() },
        { "Amp", [](Params& p) { p.amp = 1.0f; p.ampDrive = 0.8f; }, 44100.0, 128, noteAndTail() },
        { "Chorus", [](Params& p) { p.chorus = 0.6f; }, 48000.0, 128, noteAndTail() },
        { "TremoloSine", [](Params& p) { p.tremDepth = 0.5f; }, 48000.0, 128, noteAndTail() },
        { "TremoloSquareTriStereo", [](Params& p) { p.tremDepth = 1.0f; p.tremShape = 1; p.tremMode = 1; }, 48000.0,
          100, noteAndTail() },
        { "TremoloSawtooth", [](Params& p) { p.tremDepth = 0.3f; p.tremShape = 2; p.tremRate = 11.0f; }, 48000.0, 128,
          noteAndTail() },
        { "TremoloDepthToZeroWhileIdle", [](Params& p) { p.tremDepth = 0.8f; }, 48000.0, 128,
          { play(0.2), change([](Params& p) { p.tremDepth = 0.0f; }), play(0.5), rested(), strike(60), play(0.3),
            change([](Params& p) { p.tremDepth = 0.4f; p.tremShape = 3; }), play(0.3) } },
        { "Reverb", [](Params& p) { p.reverb = 0.5f; }, 48000.0, 128, noteAndTail() },
        { "ReverbOffAndOnWhileIdle", [](Params& p) { p.reverb = 0.5f; }, 48000.0, 128,
          noteAndTail({ change([](Params& p) { p.reverb = 0.0f; }), play(0.2),
                        change([](Params& p) { p.reverb = 0.3f; p.reverbDecay = 0.9f; }), play(0.2) }) },
        { "EveryEffect", allOn, 48000.0, 128, noteAndTail() },
        { "EveryEffectChangingWhileIdle", allOn, 48000.0, 64,
          { play(0.2), rested(),
            change([](Params& p) { p.treble = -0.4f; p.harpTone = 0.3f; p.exciterTune = 0.8f; p.ampDrive = 0.9f; }),
            play(0.1), rested(), change([](Params& p) { p.chorus = 0.0f; p.volume = 0.0f; }), play(0.1),
            change([](Params& p) { p.chorus = 0.5f; p.volume = 0.7f; p.drive = 0.0f; }), play(0.1), strike(50),
            play(0.2), lift(50), play(0.5),
            change([](Params& p) { p.contourLo = 0.0f; p.contourHi = 0.0f; p.exciter = 0.0f; p.amp = 0.0f; }),
            play(0.5), strike(70), play(0.2) } },
        { "EveryEffect96kOddBlocks", allOn, 96000.0, 37, noteAndTail() },
        { "LongSilenceThenNote", [](Params& p) { p.reverb = 0.3f; p.chorus = 0.4f; }, 44100.0, 512,
          { play(0.1), rested(), strike(40), play(0.5), lift(40), play(12.0), strike(40), play(0.3) } },
    };
    return list;
}

class ChainIdle : public testing::TestWithParam<Case>
{
};

TEST_P(ChainIdle, ShortcutGivesTheFullPathsOutputAndState)
{
    const Case& c = GetParam();
    Params p;
    c.setup(p);
    std::unique_ptr<Synth> synths[2] { std::make_unique<Synth>(), std::make_unique<Synth>() };
    Synth& fast = *synths[0];
    Synth& full = *synths[1];
    // Only the second synth takes the per-sample path. Both get the same rate, snapshot and calls
    // from here on.
    full.idleShortcut = false;
    for (auto& s : synths)
    {
        s->prepare(c.rate);
        s->setParams(p);
    }

    // Indexed as out[synth][channel]. Each buffer holds one block and is reused for every block.
    std::vector<float> out[2][2];
    for (auto& pair : out)
        for (auto& channel : pair)
            channel.resize(static_cast<size_t>(c.block));
    // done carries across play steps, so each play's end is measured from where the previous play
    // left off. It also labels blocks in failure messages.
    long done = 0;
    for (size_t stepIndex = 0; stepIndex < c.script.size(); ++stepIndex)
    {
        const Step& step = c.script[stepIndex];
        switch (step.kind)
        {
            case Step::play:
            {
                // Truncates to whole samples. For example, 0.3 s at 44100 Hz gives 13230 samples.
                const long end = done + static_cast<long>(step.seconds * c.rate);
                for (; done < end; done += c.block)
                {
                    // Only the last block of a play step can be shorter than c.block.
                    const int n = static_cast<int>(std::min<long>(c.block, end - done));
                    for (int k = 0; k < 2; ++k)
                    {
                        // The snapshot is reapplied before every block, as a host processor would.
                        // This way the shortcut is exercised across repeated setParams calls.
                        synths[k]->setParams(p);
                        synths[k]->render(out[k][0].data(), out[k][1].data(), n);
                    }
                    const size_t bytes = static_cast<size_t>(n) * sizeof(float);
                    // memcmp compares bit patterns, so +0 against -0 counts as a difference, which
                    // == would not catch. ASSERT stops the case at the first differing block.
                    ASSERT_EQ(std::memcmp(out[0][0].data(), out[1][0].data(), bytes), 0)
                        << "left differs in the block at sample " << done << ", step " << stepIndex;
                    ASSERT_EQ(std::memcmp(out[0][1].data(), out[1][1].data(), bytes), 0)
                        << "right differs in the block at sample " << done << ", step " << stepIndex;
                }
                break;
            }
            case Step::strike:
                for (auto& s : synths)
                    s->noteOn(step.note, 0.8f);
                break;
            case Step::lift:
                for (auto& s : synths)
                    s->noteOff(step.note);
                break;
            case Step::change:
                // The edited snapshot persists in p, so every later play block reapplies it.
                step.edit(p);
                for (auto& s : synths)
                    s->setParams(p);
                break;
            // Checked on the shortcut synth alone. The full-path synth's state is already tied to
            // it by the byte comparison below.
            case Step::rested: EXPECT_TRUE(everyStageRests(fast)) << "step " << stepIndex; break;
        }
        // State is compared after every step, including strikes, lifts and changes, not only after
        // rendering.
        const std::vector<Record> a = chainState(fast), b = chainState(full);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_TRUE(a[i].bytes == b[i].bytes) << a[i].name << " differs after step " << stepIndex;
    }
}

// The case names become test names, so they must be made of letters, digits and underscores, as
// all the names in cases() are.
INSTANTIATE_TEST_SUITE_P(Scripts, ChainIdle, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& test) { return std::string(test.param.name); });

// Renders the script (without its checks) on the synth; returns left then right.
std::vector<float> renderScript(Synth& synth, const Case& c)
{
    Params p;
    c.setup(p);
    synth.prepare(c.rate);
    synth.setParams(p);
    // out grows by n left samples and then n right samples per block, so the two channels
    // alternate block by block.
    std::vector<float> out, left(static_cast<size_t>(c.block)), right(static_cast<size_t>(c.block));
    for (const Step& step : c.script)
        switch (step.kind)
        {
            case Step::play:
                // Unlike the test above, done restarts at zero for each play step.
                for (long done = 0, end = static_cast<long>(step.seconds * c.rate); done < end; done += c.block)
                {
                    const int n = static_cast<int>(std::min<long>(c.block, end - done));
                    synth.setParams(p);
                    synth.render(left.data(), right.data(), n);
                    out.insert(out.end(), left.begin(), left.begin() + n);
                    out.insert(out.end(), right.begin(), right.begin() + n);
                }
                break;
            case Step::strike: synth.noteOn(step.note, 0.8f); break;
            case Step::lift: synth.noteOff(step.note); break;
            case Step::change:
                step.edit(p);
                synth.setParams(p);
                break;
            // The rest check is left to the other tests, and rendering is unaffected by it.
            case Step::rested: break;
        }
    return out;
}

// While the chain's input is silent, filter states below 2^-1000 become +0.
// Such a state reaches the output scaled by the chain's gains, far below 2^900,
// so the flush may change an output sample by less than 2^-100: nothing a
// float shows but the sign of a zero, and far below the 24-bit step (2^-23).
constexpr double kFlushBound = 0x1p-100;

class IdleFlush : public testing::TestWithParam<Case>
{
};

TEST_P(IdleFlush, ChangesTheOutputByLessThanTheBound)
{
    const Case& c = GetParam();
    auto flushed = std::make_unique<Synth>(), kept = std::make_unique<Synth>();
    // Only kept turns the flush off. Both synths run the same script, so their outputs have equal
    // lengths.
    kept->idleFlush = false;
    const std::vector<float> a = renderScript(*flushed, c), b = renderScript(*kept, c);
    ASSERT_EQ(a.size(), b.size());
    double largest = 0.0;
    size_t signsOfZero = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        // The difference is taken in double, where subtracting two floats is exact, so no rounding
        // hides a tiny change.
        largest = std::max(largest, std::abs(double(a[i]) - double(b[i])));
        // Counts samples that are equal under == but differ in sign bit, that is, +0 against -0.
        signsOfZero += a[i] == b[i] && std::signbit(a[i]) != std::signbit(b[i]);
    }
    EXPECT_LE(largest, kFlushBound);
    // Reported for reading only. The bound check above is the assertion.
    std::printf("[ measured ] largest difference %g, %zu zeros of the other sign\n", largest, signsOfZero);
}

// The scripts above, and notes rung out long enough for every stage to come
// to rest through the flush, then sound resuming.
std::vector<Case> flushCases()
{
    // Every ChainIdle script is reused here, so the flush is measured over the same idle
    // stretches.
    std::vector<Case> list = cases();
    // 40 s of silence follows the release, matching the time the rest test below allows the
    // plate's tank.
    const std::vector<Step> rungOut { strike(60), play(0.5), lift(60), play(40.0), strike(64), play(0.5) };
    list.push_back({ "EveryEffectRungOutThenNote", allOn, 48000.0, 128, rungOut });
    list.push_back({ "EnhancerAndExciterRungOutThenNote",
                     [](Params& p) { p.contourLo = 0.7f; p.contourHi = 0.4f; p.exciter = 0.8f; }, 44100.0, 256,
                     rungOut });
    return list;
}

INSTANTIATE_TEST_SUITE_P(Scripts, IdleFlush, testing::ValuesIn(flushCases()),
                         [](const testing::TestParamInfo<Case>& test) { return std::string(test.param.name); });

// After a note has rung out with every effect on, the flush lets every stage
// rest (the shortcut runs); without it the filters keep circulating values
// just above the flush-to-zero limit and never rest.
TEST(IdleFlushRest, EveryStageRestsAfterANoteHasRungOut)
{
    // The expectation below inverts with the flag: the chain rests with the flush and does not
    // rest without it.
    for (const bool flush : { true, false })
    {
        auto synth = std::make_unique<Synth>();
        synth->idleFlush = flush;
        Params p;
        allOn(p);
        synth->prepare(48000.0);
        synth->setParams(p);
        float l[128], r[128];
        // Renders only whole 128-sample blocks, rounding up. For example, 0.5 s is 24000 samples,
        // or 188 blocks, the last running 64 samples past.
        const auto play = [&](double seconds) {
            for (long done = 0; done < static_cast<long>(seconds * 48000.0); done += 128)
                synth->render(l, r, 128);
        };
        synth->noteOn(60, 1.0f);
        synth->noteOn(64, 1.0f);
        play(0.5);
        synth->noteOff(60);
        synth->noteOff(64);
        play(40.0); // the plate's tank needs about 30 s to fall below the float's smallest normal
        // Confirms both released notes have stopped sounding, so any remaining motion comes from
        // the effect chain.
        EXPECT_TRUE(synth->sounding.empty());
        EXPECT_EQ(everyStageRests(*synth), flush) << (flush ? "with" : "without") << " the flush";
    }
}

// The comparison above sees a difference: a chain whose tremolo phase moved
// on differs from one whose did not.
TEST(ChainIdleState, RecordsSeeTheMovingParts)
{
    auto a = std::make_unique<Synth>(), b = std::make_unique<Synth>();
    for (Synth* s : { a.get(), b.get() })
        s->prepare(48000.0);
    float l[64], r[64];
    // Both synths are prepared alike with their default snapshot. One sample less of rendering
    // must leave at least one record different, for instance the tremolo phase.
    a->render(l, r, 64);
    b->render(l, r, 63);
    const std::vector<Record> x = chainState(*a), y = chainState(*b);
    bool differs = false;
    // x and y have the same length because chainState always records the same pieces in the same
    // order.
    for (size_t i = 0; i < x.size(); ++i)
        differs = differs || x[i].bytes != y[i].bytes;
    EXPECT_TRUE(differs);
}

} // namespace
