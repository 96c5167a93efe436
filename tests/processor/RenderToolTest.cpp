#include <juce_audio_formats/juce_audio_formats.h>

#include "ProcessorTestSupport.h"

namespace
{

struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};

ToolRun runTool(const juce::StringArray& arguments)
{
    juce::StringArray command { QUILLORY_RENDER_TOOL };
    command.addArray(arguments);
    juce::ChildProcess process;
    ToolRun run;
    if (!process.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish(60000);
    run.exitCode = static_cast<int>(process.getExitCode());
    return run;
}

// 480 ticks per quarter. Track 0: the tempo map (120 bpm, then 60 bpm from
// the second beat). Track 1: one note from the given tick for one beat.
void writeMidi(const juce::File& file, int noteTick, int note = 60)
{
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote(480);
    juce::MidiMessageSequence tempo, notes;
    tempo.addEvent(juce::MidiMessage::tempoMetaEvent(500000), 0);
    tempo.addEvent(juce::MidiMessage::tempoMetaEvent(1000000), 480);
    notes.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)), noteTick);
    notes.addEvent(juce::MidiMessage::noteOff(1, note), noteTick + 480);
    midi.addTrack(tempo);
    midi.addTrack(notes);
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    ASSERT_TRUE(midi.writeTo(out));
}

std::unique_ptr<juce::AudioFormatReader> openWav(const juce::File& file)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader>(wav.createReaderFor(file.createInputStream().release(), true));
}

// Seconds to the first sample above -80 dBFS, or -1.
double onsetSeconds(juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> audio(2, static_cast<int>(reader.lengthInSamples));
    reader.read(&audio, 0, audio.getNumSamples(), 0, true, true);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        if (std::abs(audio.getSample(0, i)) > 1e-4f || std::abs(audio.getSample(1, i)) > 1e-4f)
            return i / reader.sampleRate;
    return -1.0;
}

class RenderTool : public ::testing::Test
{
protected:
    juce::TemporaryFile midiFile { ".mid" }, wavFile { ".wav" }, stateFile { ".state" };
    juce::String mid() const { return midiFile.getFile().getFullPathName(); }
    juce::String wavPath() const { return wavFile.getFile().getFullPathName(); }
};

TEST_F(RenderTool, RendersATwentyFourBitStereoWavHonouringTheTempoMap)
{
    // Tick 960 is one beat at 120 bpm plus one at 60 bpm: 1.5 s.
    writeMidi(midiFile.getFile(), 960);
    const ToolRun run = runTool({ mid(), wavPath(), "--rate", "44100", "--block", "300" });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.output.contains("real-time factor")) << run.output;
    EXPECT_EQ(run.output.trim().indexOfChar('\n'), -1) << "one line";

    const auto reader = openWav(wavFile.getFile());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->bitsPerSample, 24u);
    EXPECT_EQ(reader->sampleRate, 44100.0);
    const double seconds = static_cast<double>(reader->lengthInSamples) / reader->sampleRate;
    EXPECT_GT(seconds, 2.5);          // the note ends at 2.5 s and rings on
    EXPECT_LE(seconds, 2.5 + 10.01); // the tail stops after 10 s at most
    EXPECT_NEAR(onsetSeconds(*reader), 1.5, 0.01);
}

TEST_F(RenderTool, StateFileIsApplied)
{
    auto processor = std::make_unique<MarloAudioProcessor>();
    setPlainValue(*processor, "volume", 0.0f);
    ASSERT_TRUE(stateFile.getFile().replaceWithData(stateOf(*processor).getData(), stateOf(*processor).getSize()));

    writeMidi(midiFile.getFile(), 0);
    const ToolRun run = runTool({ mid(), wavPath(), "--state", stateFile.getFile().getFullPathName() });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto reader = openWav(wavFile.getFile());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(onsetSeconds(*reader), -1.0); // volume 0: silence
}

TEST_F(RenderTool, BadInputFailsWithAMessage)
{
    writeMidi(midiFile.getFile(), 0);
    juce::TemporaryFile notMidi(".mid");
    ASSERT_TRUE(notMidi.getFile().replaceWithText("this is not a MIDI file"));
    const auto missing = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("no-such-file.mid");

    const struct
    {
        const char* what;
        juce::StringArray arguments;
        const char* message;
    } cases[] {
        { "missing file", { missing.getFullPathName(), wavPath() }, "no such file" },
        { "not MIDI", { notMidi.getFile().getFullPathName(), wavPath() }, "not a readable standard MIDI file" },
        { "no output", { mid() }, "usage" },
        { "bad block size", { mid(), wavPath(), "--block", "0" }, "bad option" },
        { "bad program", { mid(), wavPath(), "--program", "4" }, "bad option" },
        { "missing state", { mid(), wavPath(), "--state", missing.getFullPathName() }, "cannot read state file" },
    };
    for (const auto& c : cases)
    {
        const ToolRun run = runTool(c.arguments);
        EXPECT_NE(run.exitCode, 0) << c.what;
        EXPECT_TRUE(run.output.contains(c.message)) << c.what << ": " << run.output;
    }
}

} // namespace
