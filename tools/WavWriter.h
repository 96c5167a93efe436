#pragma once

#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>

// A writer of 24-bit stereo WAV into the file (replaced if it exists), or
// null when the file cannot be created or the rate is not one WAV can hold.
inline std::unique_ptr<juce::AudioFormatWriter> openStereoWav24(const juce::File& file, double rate)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (!stream->openedOk())
        return nullptr;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), rate, 2, 24, {}, 0));
    if (writer != nullptr)
        stream.release(); // the writer owns it now
    return writer;
}
