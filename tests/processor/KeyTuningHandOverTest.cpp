/*
 * Checks how key-tuning tables pass from the message thread to the audio engine. setKeyTuning
 * updates the processor's own keyTuning copy at once and leaves a pending copy. processBlock moves
 * that copy into the synth's liveTuning and bumps tuningVersion once. Each voice keeps the
 * calibration it was struck with until it is struck again. The tests drive both sides by hand or
 * from two threads and read the audio-side members through ProcessorTestAccess. That lets them see
 * when the tables arrive, whether several edits merge into one, and whether a copy is ever torn.
 */
#include <atomic>
#include <thread>
#include <vector>

#include "ProcessorTestSupport.h"

namespace
{

using Tables = std::array<ombrel::KeyTuning, 3>;

// Tables whose probed values all equal `mark`, so a torn copy shows.
std::unique_ptr<Tables> markedTables(float mark)
{
    auto tables = std::make_unique<Tables>();
    // All three tables carry the same mark in the same three slots, so markOf can tell whether
    // every table came from one edit.
    for (auto& table : *tables)
    {
        table.cents[0] = mark;
        table.levelDb[36] = mark;
        table.glockVel[72] = mark;
    }
    return tables;
}

// Takes table 0's first cents entry as the mark and sets `consistent` only if every probed slot of
// all three tables matches it; fresh all-zero tables give mark 0 and consistent.
float markOf(const ombrel::KeyTuning (&live)[3], bool& consistent)
{
    const float mark = live[0].cents[0];
    consistent = true;
    for (const auto& table : live)
        consistent = consistent && table.cents[0] == mark && table.levelDb[36] == mark && table.glockVel[72] == mark;
    return mark;
}

// The buffer has the same 128-sample size the processor was prepared for; the MIDI buffer is
// reused by every block, so a test that strikes a key must clear it afterwards.
class HandOver : public ::testing::Test
{
protected:
    std::unique_ptr<MarloAudioProcessor> processor = makePreparedProcessor(128);
    juce::AudioBuffer<float> buffer { 2, 128 };
    juce::MidiBuffer midi;

    void runBlock() { processor->processBlock(buffer, midi); }
};

TEST_F(HandOver, MessageThreadCopyChangesAtOnceAndEngineAtTheNextBlock)
{
    processor->setKeyTuning(*markedTables(5.0f));
    EXPECT_EQ(processor->keyTuning[2].cents[0], 5.0f);
    // The synth still plays the old, all-zero tables until a block runs.
    EXPECT_EQ(ProcessorTestAccess::synth(*processor).liveTuning[2].cents[0], 0.0f);
    EXPECT_TRUE(ProcessorTestAccess::tuningPending(*processor));
    runBlock();
    EXPECT_EQ(ProcessorTestAccess::synth(*processor).liveTuning[2].cents[0], 5.0f);
    EXPECT_FALSE(ProcessorTestAccess::tuningPending(*processor));
}

TEST_F(HandOver, ThreeEditsBetweenBlocksArriveAsOne)
{
    runBlock();
    // Taken after a first block so that the version reflects any hand-over already done during
    // setup.
    const int version = ProcessorTestAccess::synth(*processor).tuningVersion;
    for (float mark : { 1.0f, 2.0f, 3.0f })
        processor->setKeyTuning(*markedTables(mark));
    runBlock();
    bool consistent = false;
    EXPECT_EQ(markOf(ProcessorTestAccess::synth(*processor).liveTuning, consistent), 3.0f);
    EXPECT_TRUE(consistent);
    // Three edits between blocks cost one version bump, and the last edit (mark 3) wins.
    EXPECT_EQ(ProcessorTestAccess::synth(*processor).tuningVersion, version + 1);

    runBlock(); // nothing pending: no further bump
    EXPECT_EQ(ProcessorTestAccess::synth(*processor).tuningVersion, version + 1);
}

TEST_F(HandOver, HeldLockDefersTheTablesToALaterBlock)
{
    runBlock();
    const int version = ProcessorTestAccess::synth(*processor).tuningVersion;
    processor->setKeyTuning(*markedTables(7.0f));

    // With the lock held by this thread, processBlock does not wait for it; it leaves the tables
    // pending, so liveTuning and the version stay unchanged.
    ProcessorTestAccess::tuningLock(*processor).enter();
    runBlock();
    EXPECT_EQ(ProcessorTestAccess::synth(*processor).liveTuning[0].cents[0], 0.0f);
    EXPECT_EQ(ProcessorTestAccess::synth(*processor).tuningVersion, version);
    ProcessorTestAccess::tuningLock(*processor).exit();

    runBlock();
    EXPECT_EQ(ProcessorTestAccess::synth(*processor).liveTuning[0].cents[0], 7.0f);
    EXPECT_EQ(ProcessorTestAccess::synth(*processor).tuningVersion, version + 1);
}

TEST_F(HandOver, SoundingKeyKeepsItsCalibrationUntilItsNextStrike)
{
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 0);
    runBlock();
    midi.clear();
    // calibratedVersion records the tuningVersion a key was struck with, and freeCos stands for
    // the calibrated tine rotation.
    const int struckAt = ProcessorTestAccess::synth(*processor).calibratedVersion[60];
    const auto tineBefore = ProcessorTestAccess::synth(*processor).voices[60].modes[0].freeCos;

    auto tables = std::make_unique<Tables>();
    (*tables)[0].cents[60 - 28] = 100.0f; // a semitone up on Mark I
    processor->setKeyTuning(*tables);
    runBlock();
    // The new tables were taken by this block, yet the key that is still sounding keeps both its
    // version and its rotation.
    EXPECT_EQ(ProcessorTestAccess::synth(*processor).calibratedVersion[60], struckAt);
    EXPECT_EQ(ProcessorTestAccess::synth(*processor).voices[60].modes[0].freeCos, tineBefore);

    midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 0);
    runBlock();
    // Striking again calibrates the key with the current version, which changes its rotation.
    EXPECT_EQ(ProcessorTestAccess::synth(*processor).calibratedVersion[60], ProcessorTestAccess::synth(*processor).tuningVersion);
    EXPECT_NE(ProcessorTestAccess::synth(*processor).voices[60].modes[0].freeCos, tineBefore);
}

// The block takes pending tables before its own notes: a key struck in the
// very block that takes them is calibrated with them, exactly as a strike in
// a later block would be.
TEST_F(HandOver, ANoteInTheBlockThatTakesTheTablesUsesThem)
{
    auto tables = std::make_unique<Tables>();
    (*tables)[0].cents[60 - 28] = 100.0f; // a semitone up on Mark I

    // Key 60's tine rotations right after a block that strikes it.
    auto strikeKey60 = [](MarloAudioProcessor& p) {
        juce::AudioBuffer<float> block(2, 128);
        juce::MidiBuffer notes;
        notes.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 0);
        p.processBlock(block, notes);
        std::vector<double> rotations;
        for (const auto& mode : ProcessorTestAccess::synth(p).voices[60].modes)
            rotations.push_back(mode.freeCos);
        return rotations;
    };

    // Reference with no tuning change: key 60 struck on fresh tables.
    auto untuned = makePreparedProcessor(128);
    untuned->processBlock(buffer, midi);
    const auto plain = strikeKey60(*untuned);

    // Reference where the tables are taken one block before the strike.
    auto takenEarlier = makePreparedProcessor(128);
    takenEarlier->processBlock(buffer, midi);
    takenEarlier->setKeyTuning(*tables);
    takenEarlier->processBlock(buffer, midi);
    const auto tuned = strikeKey60(*takenEarlier);
    // Guards the comparison below: the tuning edit must visibly change key 60's rotations, or an
    // equal result would prove nothing.
    ASSERT_NE(tuned, plain);

    runBlock();
    // No block runs between this edit and the strike, so the striking block must take the tables
    // first to match `tuned`.
    processor->setKeyTuning(*tables);
    EXPECT_EQ(strikeKey60(*processor), tuned);
    const auto& synth = ProcessorTestAccess::synth(*processor);
    EXPECT_EQ(synth.calibratedVersion[60], synth.tuningVersion);
}

TEST_F(HandOver, ConcurrentWriterNeverTearsTheTables)
{
    // Each edit writes its own number as the mark, so marks seen by the audio side must never
    // decrease.
    constexpr int kEdits = 3000;
    std::atomic<bool> writerDone { false };

    std::thread writer([&] {
        auto tables = std::make_unique<Tables>();
        for (int edit = 1; edit <= kEdits; ++edit)
        {
            for (auto& table : *tables)
                table.cents[0] = table.levelDb[36] = table.glockVel[72] = static_cast<float>(edit);
            processor->setKeyTuning(*tables);
        }
        // Set only after the last setKeyTuning has returned, so the audio thread's final block is
        // sure to find edit 3000 pending or already taken.
        writerDone = true;
    });

    // The audio side: blocks until the writer is done, then one more.
    float lastMark = 0.0f;
    bool allConsistent = true, monotonic = true;
    auto check = [&] {
        bool consistent = false;
        const float mark = markOf(ProcessorTestAccess::synth(*processor).liveTuning, consistent);
        allConsistent = allConsistent && consistent;
        // The mark must not fall; an earlier value after a later one would mean an older copy
        // replaced a newer one.
        monotonic = monotonic && mark >= lastMark;
        lastMark = mark;
    };
    std::thread audio([&] {
        while (!writerDone)
        {
            runBlock();
            check();
        }
        // One more block after the writer finishes picks up any edit still pending, which makes
        // lastMark equal kEdits.
        runBlock();
        check();
    });
    writer.join();
    audio.join();

    EXPECT_TRUE(allConsistent);
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(lastMark, static_cast<float>(kEdits));
    EXPECT_FALSE(ProcessorTestAccess::tuningPending(*processor));
}

} // namespace
