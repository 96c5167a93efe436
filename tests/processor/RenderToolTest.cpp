#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "ProcessorTestSupport.h"
#include "tests/support/ScratchFolder.h"

namespace
{

// Longer than any render here takes; a tool that hangs is killed by then.
constexpr int kToolTimeoutSeconds = 60;

struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};

// Runs the tool under coreutils' timeout, so that a hanging tool ends the
// test instead of blocking it. `shellPrefix` runs before the tool in the same
// shell (limits, ignored signals).
ToolRun runTool(const juce::StringArray& arguments, const juce::String& shellPrefix = {})
{
    juce::StringArray command { "sh", "-c",
                                shellPrefix + " exec timeout -k 5 " + juce::String(kToolTimeoutSeconds) + " \"$0\" \"$@\"",
                                QUILLORY_RENDER_TOOL };
    command.addArray(arguments);
    juce::ChildProcess process;
    ToolRun run;
    if (!process.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish((kToolTimeoutSeconds + 10) * 1000);
    run.exitCode = static_cast<int>(process.getExitCode());
    return run;
}

// Polls until `done` holds or the time is up; whether it held.
template <typename Condition>
bool pollUntil(Condition done, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The tool running as a child of this process, to be signalled (timeout would
// take the signal itself). It starts with SIGINT, SIGTERM and SIGHUP at their
// default and unblocked, whatever this process inherited; `shellPrefix` runs
// before it in the same process. Killed at the end unless it has ended.
class RunningTool
{
public:
    RunningTool(const juce::StringArray& arguments, const char* shellPrefix)
    {
        std::vector<std::string> words { "sh", "-c", std::string(shellPrefix) + " exec \"$0\" \"$@\"",
                                         QUILLORY_RENDER_TOOL };
        for (const auto& argument : arguments)
            words.push_back(argument.toStdString());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);

        sigset_t none, handled;
        sigemptyset(&none);
        sigemptyset(&handled);
        for (const int number : { SIGINT, SIGTERM, SIGHUP })
            sigaddset(&handled, number);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setsigdefault(&attributes, &handled);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        if (posix_spawnp(&pid, "sh", nullptr, &attributes, argv.data(), environ) != 0)
            pid = -1;
        posix_spawnattr_destroy(&attributes);
    }

    ~RunningTool()
    {
        if (pid > 0 && shellStatus < 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    bool started() const { return pid > 0; }
    void send(int number) const { kill(pid, number); }

    // The exit status as a shell shows it (128 + N after signal N), or -1
    // when the tool is still running at the deadline.
    int waitForExit(std::chrono::seconds limit)
    {
        pollUntil(
            [this] {
                int status = 0;
                if (waitpid(pid, &status, WNOHANG) == pid)
                    shellStatus = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
                return shellStatus >= 0;
            },
            limit);
        return shellStatus;
    }

private:
    pid_t pid = -1;
    int shellStatus = -1;
};

// 480 ticks per quarter. Track 0: the tempo map (120 bpm, then 60 bpm from
// the second beat). Track 1: one note from the given tick, one beat long
// unless told.
void writeMidi(const juce::File& file, int noteTick, int note = 60, int lengthTicks = 480)
{
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote(480);
    juce::MidiMessageSequence tempo, notes;
    tempo.addEvent(juce::MidiMessage::tempoMetaEvent(500000), 0);
    tempo.addEvent(juce::MidiMessage::tempoMetaEvent(1000000), 480);
    notes.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)), noteTick);
    notes.addEvent(juce::MidiMessage::noteOff(1, note), noteTick + lengthTicks);
    midi.addTrack(tempo);
    midi.addTrack(notes);
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    ASSERT_TRUE(midi.writeTo(out));
}

// A standard MIDI file from its parts: the header's division word and each
// track's raw event bytes (delta times included).
std::string rawMidi(int division, const std::vector<std::string>& tracks)
{
    auto word = [](std::string& s, unsigned value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            s += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    std::string s = "MThd";
    word(s, 6, 4);
    word(s, 1, 2);
    word(s, static_cast<unsigned>(tracks.size()), 2);
    word(s, static_cast<unsigned>(division), 2);
    for (const auto& track : tracks)
    {
        s += "MTrk";
        word(s, static_cast<unsigned>(track.size()), 4);
        s += track;
    }
    return s;
}

const std::string kNoteOnAndOff { "\x00\x90\x3C\x64\x60\x80\x3C\x00\x00\xFF\x2F\x00", 12 };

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

std::string bytesOf(const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData(data);
    return std::string(static_cast<const char*>(data.getData()), data.getSize());
}

bool writeBytes(const juce::File& file, const std::string& bytes) { return file.replaceWithData(bytes.data(), bytes.size()); }

class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.isDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File file(const char* name) const { return folder.getChildFile(name); }
    juce::String path(const char* name) const { return file(name).getFullPathName(); }

    // The names in the scratch folder, hidden ones included.
    juce::StringArray names() const
    {
        juce::StringArray result;
        for (const auto& entry : folder.findChildFiles(juce::File::findFilesAndDirectories, false))
            result.add(entry.getFileName());
        result.sort(false);
        return result;
    }

    const juce::File folder = test_support::makeScratchFolder("quillory-render-test");
};

TEST_F(RenderTool, RendersATwentyFourBitStereoWavHonouringTheTempoMap)
{
    // Tick 960 is one beat at 120 bpm plus one at 60 bpm: 1.5 s.
    writeMidi(file("in.mid"), 960);
    const ToolRun run = runTool({ path("in.mid"), path("out.wav"), "--rate", "44100", "--block", "300" });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.output.contains("real-time factor")) << run.output;
    EXPECT_EQ(run.output.trim().indexOfChar('\n'), -1) << "one line";

    const auto reader = openWav(file("out.wav"));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->bitsPerSample, 24u);
    EXPECT_EQ(reader->sampleRate, 44100.0);
    const double seconds = static_cast<double>(reader->lengthInSamples) / reader->sampleRate;
    EXPECT_GT(seconds, 2.5);          // the note ends at 2.5 s and rings on
    EXPECT_LE(seconds, 2.5 + 10.01); // the tail stops after 10 s at most
    EXPECT_NEAR(onsetSeconds(*reader), 1.5, 0.01);
}

TEST_F(RenderTool, TwoRendersOfOneFileAreIdenticalAndReplaceTheTarget)
{
    writeMidi(file("in.mid"), 0);
    ASSERT_TRUE(writeBytes(file("first.wav"), "old contents"));
    ASSERT_EQ(runTool({ path("in.mid"), path("first.wav"), "--block", "77" }).exitCode, 0);
    ASSERT_EQ(runTool({ path("in.mid"), path("second.wav"), "--block", "77" }).exitCode, 0);
    const auto first = bytesOf(file("first.wav"));
    EXPECT_GT(first.size(), 1000u);
    EXPECT_TRUE(first == bytesOf(file("second.wav")));
    EXPECT_EQ(names(), juce::StringArray({ "first.wav", "in.mid", "second.wav" }));
}

TEST_F(RenderTool, StateFileIsApplied)
{
    auto processor = std::make_unique<MarloAudioProcessor>();
    setPlainValue(*processor, "volume", 0.0f);
    const auto state = stateOf(*processor);
    ASSERT_TRUE(file("silent.state").replaceWithData(state.getData(), state.getSize()));

    writeMidi(file("in.mid"), 0);
    const ToolRun run = runTool({ path("in.mid"), path("out.wav"), "--state", path("silent.state") });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto reader = openWav(file("out.wav"));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(onsetSeconds(*reader), -1.0); // volume 0: silence
}

TEST_F(RenderTool, BadInputFailsWithAMessage)
{
    writeMidi(file("in.mid"), 0);
    const auto midiBytes = bytesOf(file("in.mid"));
    ASSERT_EQ(link(path("in.mid").toRawUTF8(), path("in-hard-link.wav").toRawUTF8()), 0);
    ASSERT_TRUE(file("in.mid").createSymbolicLink(file("in-symlink.wav"), true));
    {
        auto processor = std::make_unique<MarloAudioProcessor>();
        const auto state = stateOf(*processor);
        ASSERT_TRUE(file("good.state").replaceWithData(state.getData(), state.getSize()));
    }
    const auto stateBytes = bytesOf(file("good.state"));
    ASSERT_TRUE(writeBytes(file("text.mid"), "this is not a MIDI file"));
    ASSERT_TRUE(writeBytes(file("text.state"), "<Parameters/> is not a state"));
    ASSERT_TRUE(writeBytes(file("other.state"), std::string("VC2!\x0a\0\0\0<NotOurs/>\0", 19)));
    const auto keepsTooMuch = wrapXml("<params>" + juce::String::repeatedString("<Extra/>", 2000) + "</params>");
    ASSERT_TRUE(file("keeps-too-much.state").replaceWithData(keepsTooMuch.getData(), keepsTooMuch.getSize()));
    ASSERT_EQ(mkfifo(path("fifo").toRawUTF8(), 0600), 0);
    ASSERT_TRUE(writeBytes(file("huge"), "x"));
    ASSERT_EQ(truncate(path("huge").toRawUTF8(), 3'000'000'000LL), 0); // sparse
    ASSERT_TRUE(file("folder").createDirectory());

    // Files that hold no playable time line.
    ASSERT_TRUE(writeBytes(file("smpte0.mid"), rawMidi(0xE700, { kNoteOnAndOff })));
    ASSERT_TRUE(writeBytes(file("no-tracks.mid"), rawMidi(480, {})));
    ASSERT_TRUE(writeBytes(file("no-notes.mid"), rawMidi(480, { std::string("\x00\xB0\x40\x7F\x00\xFF\x2F\x00", 8) })));
    // The longest delta at the slowest tempo with one tick per quarter: ~143 years.
    ASSERT_TRUE(writeBytes(file("centuries.mid"),
                           rawMidi(1, { std::string("\x00\xFF\x51\x03\xFF\xFF\xFF\x00\x90\x3C\x64"
                                                    "\xFF\xFF\xFF\x7F\x80\x3C\x00\x00\xFF\x2F\x00",
                                                    22) })));
    ASSERT_TRUE(writeBytes(file("many-tracks.mid"), rawMidi(480, std::vector<std::string>(1025, kNoteOnAndOff))));
    {
        // Over a million events: note-ons at delta 0 with running status.
        std::string track("\x00\x90\x3C\x64", 4);
        for (int i = 0; i < 1'000'001; ++i)
            track += std::string("\x00\x3C\x64", 3);
        ASSERT_TRUE(writeBytes(file("many-events.mid"), rawMidi(480, { track })));
    }

    const struct
    {
        const char* what;
        juce::StringArray arguments;
        const char* message;
    } cases[] {
        { "missing file", { path("missing.mid"), path("out.wav") }, "no such file" },
        { "not MIDI", { path("text.mid"), path("out.wav") }, "not a readable standard MIDI file" },
        { "MIDI from a pipe", { path("fifo"), path("out.wav") }, "not a regular file" },
        { "MIDI from a folder", { path("folder"), path("out.wav") }, "not a regular file" },
        { "MIDI file too large", { path("huge"), path("out.wav") }, "larger than" },
        { "no output", { path("in.mid") }, "usage" },
        { "bad block size", { path("in.mid"), path("out.wav"), "--block", "0" }, "bad option" },
        { "fractional block size", { path("in.mid"), path("out.wav"), "--block", "1.5" }, "bad option" },
        { "block size with an exponent", { path("in.mid"), path("out.wav"), "--block", "1e3" }, "bad option" },
        { "block size beyond an int", { path("in.mid"), path("out.wav"), "--block", "4294967808" }, "bad option" },
        { "fractional program", { path("in.mid"), path("out.wav"), "--program", "1.0" }, "bad option" },
        { "rate with two points", { path("in.mid"), path("out.wav"), "--rate", "44100.0.5" }, "bad option" },
        { "bad program", { path("in.mid"), path("out.wav"), "--program", "4" }, "bad option" },
        { "bad length bound", { path("in.mid"), path("out.wav"), "--max-seconds", "0" }, "bad option" },
        { "missing state", { path("in.mid"), path("out.wav"), "--state", path("missing.state") }, "cannot read state file" },
        { "state from a device", { path("in.mid"), path("out.wav"), "--state", "/dev/zero" }, "not a regular file" },
        { "state from a pipe", { path("in.mid"), path("out.wav"), "--state", path("fifo") }, "not a regular file" },
        { "state too large", { path("in.mid"), path("out.wav"), "--state", path("huge") }, "larger than" },
        { "text as state", { path("in.mid"), path("out.wav"), "--state", path("text.state") }, "not a state of this instrument" },
        { "other root as state", { path("in.mid"), path("out.wav"), "--state", path("other.state") }, "not a state of this instrument" },
        { "state keeping too much", { path("in.mid"), path("out.wav"), "--state", path("keeps-too-much.state") }, "not a state of this instrument" },
        { "SMPTE without subframes", { path("smpte0.mid"), path("out.wav") }, "time division" },
        { "no tracks", { path("no-tracks.mid"), path("out.wav") }, "no notes" },
        { "no notes", { path("no-notes.mid"), path("out.wav") }, "no notes" },
        { "centuries of audio", { path("centuries.mid"), path("out.wav") }, "--max-seconds" },
        { "beyond the length bound", { path("in.mid"), path("out.wav"), "--max-seconds", "0.25" }, "--max-seconds" },
        { "too many tracks", { path("many-tracks.mid"), path("out.wav") }, "tracks, more than" },
        { "too many events", { path("many-events.mid"), path("out.wav") }, "events, more than" },
        { "output is a hard link to the input", { path("in.mid"), path("in-hard-link.wav") }, "is the input file" },
        { "output is a symbolic link to the input", { path("in.mid"), path("in-symlink.wav") }, "is the input file" },
        { "output is the state", { path("in.mid"), path("good.state"), "--state", path("good.state") }, "is the input file" },
        { "output is the input", { path("in.mid"), path("in.mid") }, "is the input file" },
    };
    for (const auto& c : cases)
    {
        const ToolRun run = runTool(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.what << ": " << run.output;
        EXPECT_TRUE(run.output.contains(c.message)) << c.what << ": " << run.output;
        EXPECT_FALSE(file("out.wav").exists()) << c.what;
        EXPECT_TRUE(bytesOf(file("in.mid")) == midiBytes) << c.what;
        EXPECT_TRUE(bytesOf(file("good.state")) == stateBytes) << c.what;
        file("out.wav").deleteFile(); // so that one fault shows in its own row only
    }
    EXPECT_TRUE(file("in-symlink.wav").isSymbolicLink());
}

// Whatever is at the output path stays as it was unless a whole WAV took its
// place, and no partial file is left beside it.
TEST_F(RenderTool, FailedWritesLeaveTheTargetAndNoPartialFile)
{
    writeMidi(file("in.mid"), 0);
    ASSERT_TRUE(file("dir").createDirectory());
    ASSERT_TRUE(writeBytes(file("dir/kept"), "kept"));
    ASSERT_TRUE(file("empty").createDirectory());
    ASSERT_TRUE(writeBytes(file("old.wav"), "old contents"));
    ASSERT_TRUE(file("old.wav").createSymbolicLink(file("link.wav"), true));
    ASSERT_EQ(mkfifo(path("pipe.wav").toRawUTF8(), 0600), 0);
    const auto before = names();

    const struct
    {
        const char* what;
        juce::String target, shellPrefix;
        const char* message;
    } cases[] {
        { "folder", path("dir"), {}, "not a regular file" },
        { "empty folder", path("empty"), {}, "not a regular file" },
        { "link", path("link.wav"), {}, "not a regular file" },
        { "pipe", path("pipe.wav"), {}, "not a regular file" },
        { "missing folder", path("missing/out.wav"), {}, "cannot create a file in" },
        { "a file as folder", path("old.wav") + "/out.wav", {}, "cannot create a file in" },
        // The file size limit stands in for a full disk: writes fail part-way.
        { "full disk", path("old.wav"), "trap '' XFSZ; ulimit -f 40;", "cannot write" },
    };
    for (const auto& c : cases)
    {
        const ToolRun run = runTool({ path("in.mid"), c.target }, c.shellPrefix);
        EXPECT_EQ(run.exitCode, 1) << c.what << ": " << run.output;
        EXPECT_TRUE(run.output.contains(c.message)) << c.what << ": " << run.output;
        EXPECT_EQ(names(), before) << c.what;
    }
    EXPECT_TRUE(file("empty").isDirectory());
    EXPECT_EQ(bytesOf(file("dir/kept")), "kept");
    EXPECT_TRUE(file("link.wav").isSymbolicLink());
    EXPECT_EQ(bytesOf(file("old.wav")), "old contents");
    struct stat info {};
    ASSERT_EQ(lstat(path("pipe.wav").toRawUTF8(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A render ended by a signal leaves the folder as it was (the partial file
// gone, the old target kept) and the tool dies of that signal, as the shell
// expects.
TEST_F(RenderTool, SignalsRemoveThePartialFileAndEndTheTool)
{
    writeMidi(file("in.mid"), 0, 60, 480 * 600); // ten minutes of note: a render of many seconds
    ASSERT_TRUE(writeBytes(file("out.wav"), "old contents"));
    const auto before = names();
    const auto partialFileExists = [this] { return names().joinIntoString("/").contains(".out.wav."); };

    const struct
    {
        const char* what;
        const char* shellPrefix;
        std::vector<int> signals;
        bool oncePartialFileExists;
        int status;
    } cases[] {
        { "SIGINT", "", { SIGINT }, true, 130 },
        { "SIGTERM", "", { SIGTERM }, true, 143 },
        { "SIGHUP", "", { SIGHUP }, true, 129 },
        // As under nohup: a hang-up ignored from the start stays ignored.
        { "SIGHUP ignored from the start", "trap '' HUP;", { SIGHUP, SIGTERM }, true, 143 },
        // Mostly before the partial file exists: there is nothing to remove yet.
        { "SIGTERM at once", "", { SIGTERM }, false, 143 },
    };
    for (const auto& c : cases)
    {
        RunningTool tool({ path("in.mid"), path("out.wav"), "--rate", "8000", "--block", "1" }, c.shellPrefix);
        ASSERT_TRUE(tool.started()) << c.what;
        if (c.oncePartialFileExists)
        {
            EXPECT_TRUE(pollUntil(partialFileExists, std::chrono::seconds(kToolTimeoutSeconds))) << c.what;
        }
        for (const int number : c.signals)
            tool.send(number);
        EXPECT_EQ(tool.waitForExit(std::chrono::seconds(kToolTimeoutSeconds)), c.status) << c.what;
        EXPECT_EQ(names(), before) << c.what;
        EXPECT_EQ(bytesOf(file("out.wav")), "old contents") << c.what;
        for (const auto& name : names()) // so that one fault shows in its own row only
            if (!before.contains(name))
                folder.getChildFile(name).deleteFile();
    }
}

} // namespace
