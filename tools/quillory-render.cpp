// Renders a standard MIDI file through the instrument into a 24-bit stereo WAV:
//   quillory-render IN.mid OUT.wav [--rate HZ] [--block N] [--program I] [--state FILE]
// All tracks are merged and the tempo map is honoured; after the last event the
// sound rings on until it has died away (or for 10 s at most). Prints one line:
// audio length, CPU time and the real-time factor (CPU time / audio length).
#include <cstdio>
#include <ctime>
#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>

#include "processor/MarloAudioProcessor.h"
#include "tools/WavWriter.h"

namespace
{

constexpr double kMaxTailSeconds = 10.0;
constexpr double kSilentStretchSeconds = 0.1;
constexpr float kSilence = 1.0e-5f; // -100 dBFS

struct Options
{
    juce::File midiFile, wavFile, stateFile;
    double rate = 48000.0;
    int block = 512;
    int program = -1;
};

int fail(const juce::String& message)
{
    std::fprintf(stderr, "quillory-render: %s\n", message.toRawUTF8());
    return 1;
}

const char* const kUsage = "usage: quillory-render IN.mid OUT.wav [--rate HZ] [--block N] [--program I] [--state FILE]";

// Empty error text when the arguments are good.
juce::String parseArguments(const juce::StringArray& args, Options& options)
{
    juce::StringArray positional;
    for (int i = 0; i < args.size(); ++i)
    {
        const juce::String& arg = args[i];
        if (!arg.startsWith("--"))
        {
            positional.add(arg);
            continue;
        }
        if (i + 1 >= args.size())
            return "missing value after " + arg;
        const juce::String value = args[++i];
        const bool numeric = value.containsOnly("0123456789.") && value.isNotEmpty();
        if (arg == "--rate" && numeric && value.getDoubleValue() >= 8000.0 && value.getDoubleValue() <= 384000.0)
            options.rate = value.getDoubleValue();
        else if (arg == "--block" && numeric && value.getIntValue() >= 1 && value.getIntValue() <= 8192)
            options.block = value.getIntValue();
        else if (arg == "--program" && value.containsOnly("0123") && value.length() == 1)
            options.program = value.getIntValue();
        else if (arg == "--state")
            options.stateFile = juce::File::getCurrentWorkingDirectory().getChildFile(value);
        else
            return "bad option " + arg + " " + value;
    }
    if (positional.size() != 2)
        return kUsage;
    options.midiFile = juce::File::getCurrentWorkingDirectory().getChildFile(positional[0]);
    options.wavFile = juce::File::getCurrentWorkingDirectory().getChildFile(positional[1]);
    return {};
}

// Every track merged into one sequence, time stamps in seconds.
bool readMidi(const juce::File& file, juce::MidiMessageSequence& events)
{
    juce::FileInputStream in(file);
    juce::MidiFile midi;
    if (!in.openedOk() || !midi.readFrom(in) || midi.getTimeFormat() == 0)
        return false;
    midi.convertTimestampTicksToSeconds();
    for (int t = 0; t < midi.getNumTracks(); ++t)
        events.addSequence(*midi.getTrack(t), 0.0);
    events.sort();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    Options options;
    if (const auto error = parseArguments(args, options); error.isNotEmpty())
        return fail(error);

    if (!options.midiFile.existsAsFile())
        return fail("no such file: " + options.midiFile.getFullPathName());
    juce::MidiMessageSequence events;
    if (!readMidi(options.midiFile, events))
        return fail("not a readable standard MIDI file: " + options.midiFile.getFullPathName());

    auto processor = std::make_unique<MarloAudioProcessor>();
    if (options.program >= 0)
        processor->loadFactoryProgram(options.program);
    if (options.stateFile != juce::File())
    {
        juce::MemoryBlock state;
        if (!options.stateFile.loadFileAsData(state))
            return fail("cannot read state file: " + options.stateFile.getFullPathName());
        processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    }
    processor->setRateAndBufferSizeDetails(options.rate, options.block);
    processor->prepareToPlay(options.rate, options.block);

    auto writer = openStereoWav24(options.wavFile, options.rate);
    if (writer == nullptr)
        return fail("cannot write a " + juce::String(options.rate) + " Hz WAV file at "
                    + options.wavFile.getFullPathName());

    const double endOfEvents = events.getNumEvents() > 0 ? events.getEndTime() : 0.0;
    const auto lastSample = static_cast<juce::int64>(std::ceil((endOfEvents + kMaxTailSeconds) * options.rate));
    const auto silentStretch = static_cast<juce::int64>(kSilentStretchSeconds * options.rate);

    juce::AudioBuffer<float> buffer(2, options.block);
    juce::MidiBuffer midi;
    int next = 0;
    juce::int64 position = 0, silentSince = 0;
    double cpuSeconds = 0.0;

    while (position < lastSample)
    {
        const int n = options.block;
        midi.clear();
        for (; next < events.getNumEvents(); ++next)
        {
            const auto& message = events.getEventPointer(next)->message;
            const auto at = static_cast<juce::int64>(std::llround(message.getTimeStamp() * options.rate));
            if (at >= position + n)
                break;
            if (!message.isMetaEvent())
                midi.addEvent(message, static_cast<int>(std::max<juce::int64>(0, at - position)));
        }

        const std::clock_t start = std::clock();
        processor->processBlock(buffer, midi);
        cpuSeconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;

        if (!writer->writeFromAudioSampleBuffer(buffer, 0, n))
            return fail("cannot write " + options.wavFile.getFullPathName());
        position += n;

        const bool loud = buffer.getMagnitude(0, n) >= kSilence || buffer.getMagnitude(1, n) >= kSilence;
        if (loud || next < events.getNumEvents())
            silentSince = position;
        else if (position - silentSince >= silentStretch && static_cast<double>(position) >= endOfEvents * options.rate)
            break;
    }
    writer.reset();

    const double audioSeconds = static_cast<double>(position) / options.rate;
    std::printf("%s: %.3f s of audio, %.3f s CPU, real-time factor %.4f\n",
                options.wavFile.getFileName().toRawUTF8(), audioSeconds, cpuSeconds,
                audioSeconds > 0.0 ? cpuSeconds / audioSeconds : 0.0);
    return 0;
}
