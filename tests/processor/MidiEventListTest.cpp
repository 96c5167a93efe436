#include <cstring>

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include "processor/MidiBufferAppend.h"
#include "tests/support/ScratchFolder.h"
#include "tools/MidiEventList.h"

namespace
{

// A file of several tracks with tempo and time-signature changes spread over
// them, events at equal ticks across tracks, keys struck again before their
// note-off, controllers whose number equals a sounding note, and SysEx.
juce::MidiFile busyFile(juce::Random& random, int timeFormat)
{
    juce::MidiFile midi;
    if (timeFormat > 0)
        midi.setTicksPerQuarterNote(timeFormat);
    else
        midi.setSmpteTimeFormat(-(timeFormat >> 8), timeFormat & 0xff);
    for (int t = 0; t < 4; ++t)
    {
        juce::MidiMessageSequence track;
        double tick = 0.0;
        for (int e = 0; e < 400; ++e)
        {
            tick += random.nextInt(4) == 0 ? 0 : random.nextInt(200);
            const int channel = 1 + random.nextInt(3);
            const int note = 60 + random.nextInt(5);
            juce::MidiMessage message;
            switch (random.nextInt(9))
            {
            case 0: message = juce::MidiMessage::tempoMetaEvent(100000 + random.nextInt(2000000)); break;
            case 1: message = juce::MidiMessage::timeSignatureMetaEvent(3, 4); break;
            case 2: message = juce::MidiMessage::controllerEvent(channel, note, random.nextInt(128)); break;
            case 3: {
                const juce::uint8 sysex[] { 0x7D, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
                message = juce::MidiMessage::createSysExMessage(sysex, sizeof(sysex));
                break;
            }
            case 4:
            case 5: message = juce::MidiMessage::noteOff(channel, note, static_cast<juce::uint8>(random.nextInt(128))); break;
            default: message = juce::MidiMessage::noteOn(channel, note, static_cast<juce::uint8>(random.nextInt(128))); break;
            }
            track.addEvent(message, tick);
        }
        midi.addTrack(track);
    }
    return midi;
}

// What the framework's own calls make of the file: paired notes, every
// timestamp converted on its own, the tracks merged one by one.
juce::MidiMessageSequence frameworkMerge(const juce::File& file)
{
    juce::FileInputStream in(file);
    juce::MidiFile midi;
    EXPECT_TRUE(midi.readFrom(in));
    midi.convertTimestampTicksToSeconds();
    juce::MidiMessageSequence merged;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        merged.addSequence(*midi.getTrack(t), 0.0);
    merged.sort();
    return merged;
}

std::vector<juce::uint8> bytesOf(const juce::MidiMessage& m)
{
    return { m.getRawData(), m.getRawData() + m.getRawDataSize() };
}

TEST(MidiEventList, MatchesTheFrameworksMergeExactly)
{
    const auto folder = test_support::makeScratchFolder("quillory-midi-list-test");
    ASSERT_TRUE(folder.isDirectory());
    juce::Random random(77);
    auto smpte = [](int framesPerSecond, int subframes) { return static_cast<int>(static_cast<short>((-framesPerSecond << 8) | subframes)); };
    for (const int timeFormat : { 480, 96, smpte(25, 40), smpte(30, 80) })
    {
        const auto file = folder.getChildFile("busy.mid");
        {
            file.deleteFile();
            juce::FileOutputStream out(file);
            ASSERT_TRUE(busyFile(random, timeFormat).writeTo(out));
        }
        const auto expected = frameworkMerge(file);
        MidiEventList list;
        MidiFileLimits limits;
        limits.maxSeconds = 1.0e9;
        ASSERT_EQ(list.read(file, limits), "") << timeFormat;
        const auto& events = list.events();
        ASSERT_EQ(static_cast<int>(events.size()), expected.getNumEvents()) << timeFormat;
        for (int i = 0; i < expected.getNumEvents(); ++i)
        {
            const auto& message = expected.getEventPointer(i)->message;
            ASSERT_EQ(events[static_cast<size_t>(i)].seconds, message.getTimeStamp()) << timeFormat << " event " << i;
            ASSERT_EQ(bytesOf(*events[static_cast<size_t>(i)].message), bytesOf(message)) << timeFormat << " event " << i;
        }
    }
    folder.deleteRecursively();
}

// The appender stores what addEvent would store, in the same order, for
// events in time order and out of it, for every length rule.
TEST(MidiBufferAppender, StoresWhatAddEventStores)
{
    const std::vector<std::pair<std::vector<juce::uint8>, int>> events {
        { { 0x90, 60, 100 }, 0 },
        { { 0xC0, 5, 99 }, 0 },                      // one data byte: the rest is dropped
        { { 0xF0, 1, 2, 0xF7, 9, 9 }, 3 },          // SysEx up to its end mark
        { { 0xFF, 0x51, 3, 7, 0xA1, 0x20, 1 }, 3 }, // meta by its length field
        { { 0x42, 1, 2 }, 4 },                       // no status byte: dropped
        { { 0x80, 60, 0 }, 2 },                      // earlier than the last
        { { 0xB0, 64, 127 }, 9 },
    };
    juce::MidiBuffer expected, appended;
    MidiBufferAppender append(appended);
    for (const auto& [bytes, position] : events)
    {
        expected.addEvent(bytes.data(), static_cast<int>(bytes.size()), position);
        append.add(bytes.data(), static_cast<int>(bytes.size()), position);
    }
    ASSERT_EQ(appended.data.size(), expected.data.size());
    EXPECT_EQ(std::memcmp(appended.data.begin(), expected.data.begin(), static_cast<size_t>(expected.data.size())), 0);
}

} // namespace
