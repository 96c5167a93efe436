// Renders a standard MIDI file through the instrument into a 24-bit stereo WAV:
//   quillory-render IN.mid OUT.wav [--rate HZ] [--block N] [--program I] [--state FILE] [--max-seconds S]
// All tracks are merged and the tempo map is honoured; after the last event the
// sound rings on until it has died away (or for 10 s at most), and the audio
// never runs past --max-seconds. The WAV replaces OUT.wav only when the whole
// render succeeded; SIGINT, SIGTERM or SIGHUP removes the partial file, and
// an output that is an input file is refused. Prints one line: audio length,
// CPU time and the real-time factor (CPU time / audio length).
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>

#include <sys/stat.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "presets/RegularFile.h"
#include "processor/MarloAudioProcessor.h"
#include "processor/MidiBufferAppend.h"
#include "processor/StateUnwrap.h"
#include "tools/MidiEventList.h"
#include "tools/RemoveOnSignal.h"
#include "tools/WavWriter.h"

namespace
{

constexpr double kMaxTailSeconds = 10.0;
constexpr double kSilentStretchSeconds = 0.1;
constexpr float kSilence = 1.0e-5f; // -100 dBFS
constexpr double kLongestMaxSeconds = 7.0 * 24 * 3600; // a week of audio: a bound on the bound
constexpr juce::int64 kMaxStateFileBytes = 16 * 1024 * 1024; // a state is tens of kilobytes

struct Options
{
    juce::File midiFile, wavFile, stateFile;
    double rate = 48000.0;
    int block = 512;
    int program = -1;
    double maxSeconds = 3600.0;
};

int fail(const juce::String& message)
{
    std::fprintf(stderr, "quillory-render: %s\n", message.toRawUTF8());
    return 1;
}

const char* const kUsage = "usage: quillory-render IN.mid OUT.wav [--rate HZ] [--block N] [--program I] [--state FILE] [--max-seconds S]";

// Digits only (no sign, point or exponent) and at most nine of them, so that
// the value fits an int; -1 otherwise.
int wholeNumber(const juce::String& text)
{
    if (text.isEmpty() || text.length() > 9 || !text.containsOnly("0123456789"))
        return -1;
    return text.getIntValue();
}

// Digits with at most one point; -1 otherwise.
double decimalNumber(const juce::String& text)
{
    if (!text.containsOnly("0123456789.") || !text.containsAnyOf("0123456789")
        || text.indexOfChar('.') != text.lastIndexOfChar('.'))
        return -1.0;
    return text.getDoubleValue();
}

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
        const int whole = wholeNumber(value);
        const double decimal = decimalNumber(value);
        if (arg == "--rate" && decimal >= 8000.0 && decimal <= 384000.0)
            options.rate = decimal;
        else if (arg == "--block" && whole >= 1 && whole <= 8192)
            options.block = whole;
        else if (arg == "--program" && whole >= 0 && whole <= 3)
            options.program = whole;
        else if (arg == "--max-seconds" && decimal > 0.0 && decimal <= kLongestMaxSeconds)
            options.maxSeconds = decimal;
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

// Whether both names lead to one file, through links of either kind; false
// when either is missing.
bool sameFile(const juce::File& a, const juce::File& b)
{
    struct stat first {}, second {};
    return stat(a.getFullPathName().toRawUTF8(), &first) == 0 && stat(b.getFullPathName().toRawUTF8(), &second) == 0
           && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Restores a raw processor state; empty text when the processor took it.
juce::String applyState(MarloAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock state;
    juce::String error;
    if (!storage::readRegularFile(file, kMaxStateFileBytes, state, error))
        return "cannot read state file " + file.getFullPathName() + ": " + error;
    // The processor ignores what it cannot use, by the same test.
    if (readableStateXml(state.getData(), static_cast<int>(state.getSize()), processor.apvts) == nullptr)
        return "not a state of this instrument: " + file.getFullPathName();
    processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    installRemoveOnSignal();

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    Options options;
    if (const auto error = parseArguments(args, options); error.isNotEmpty())
        return fail(error);
    for (const auto& input : { options.midiFile, options.stateFile })
        if (input != juce::File() && sameFile(input, options.wavFile))
            return fail(options.wavFile.getFullPathName() + " is the input file " + input.getFullPathName());

    MidiFileLimits limits;
    limits.maxSeconds = options.maxSeconds;
    MidiEventList list;
    if (const auto error = list.read(options.midiFile, limits); error.isNotEmpty())
        return fail(error);
    const auto& events = list.events();

    auto processor = std::make_unique<MarloAudioProcessor>();
    if (options.program >= 0)
        processor->loadFactoryProgram(options.program);
    if (options.stateFile != juce::File())
        if (const auto error = applyState(*processor, options.stateFile); error.isNotEmpty())
            return fail(error);
    processor->setRateAndBufferSizeDetails(options.rate, options.block);
    processor->prepareToPlay(options.rate, options.block);

    juce::String error;
    const auto wav = StereoWavFile::create(options.wavFile, options.rate, error);
    if (wav == nullptr)
        return fail(error);

    const double endOfEvents = events.back().seconds;
    const double lastSecond = std::min(endOfEvents + kMaxTailSeconds, options.maxSeconds);
    const auto lastSample = static_cast<juce::int64>(std::ceil(lastSecond * options.rate));
    const auto silentStretch = static_cast<juce::int64>(kSilentStretchSeconds * options.rate);

    juce::AudioBuffer<float> buffer(2, options.block);
    juce::MidiBuffer midi;
    size_t next = 0;
    juce::int64 position = 0, silentSince = 0;
    double cpuSeconds = 0.0;

    while (position < lastSample)
    {
        const int n = static_cast<int>(std::min<juce::int64>(options.block, lastSample - position));
        midi.clear();
        MidiBufferAppender append(midi);
        for (; next < events.size(); ++next)
        {
            const auto& message = *events[next].message;
            const auto at = static_cast<juce::int64>(std::llround(events[next].seconds * options.rate));
            if (at >= position + n)
                break;
            if (!message.isMetaEvent())
                append.add(message.getRawData(), message.getRawDataSize(),
                           static_cast<int>(std::max<juce::int64>(0, at - position)));
        }

        const std::clock_t start = std::clock();
        processor->processBlock(buffer, midi);
        cpuSeconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;

        if (!wav->write(buffer, n, error))
            return fail(error);
        position += n;

        const bool loud = buffer.getMagnitude(0, n) >= kSilence; // every channel
        if (loud || next < events.size())
            silentSince = position;
        else if (position - silentSince >= silentStretch && static_cast<double>(position) >= endOfEvents * options.rate)
            break;
    }
    if (!wav->commit(error))
        return fail(error);

    const double audioSeconds = static_cast<double>(position) / options.rate;
    std::printf("%s: %.3f s of audio, %.3f s CPU, real-time factor %.4f\n",
                options.wavFile.getFileName().toRawUTF8(), audioSeconds, cpuSeconds,
                audioSeconds > 0.0 ? cpuSeconds / audioSeconds : 0.0);
    return 0;
}
