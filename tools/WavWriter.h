#pragma once

#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>

// A 24-bit stereo WAV written into a new file beside the target, which takes
// the target's place only when commit() succeeds: a failed or abandoned
// render leaves whatever was at the target untouched and no partial file,
// also when a signal ends it in a program that called installRemoveOnSignal()
// (one file at a time).
class StereoWavFile
{
public:
    // Null with a message in `error` when the target exists and is not a
    // regular file (a folder, a device, a link), when no file can be made in
    // its folder, or when WAV cannot hold the rate.
    static std::unique_ptr<StereoWavFile> create(const juce::File& target, double rate, juce::String& error);

    ~StereoWavFile(); // removes the new file unless committed

    // The first n samples of channels 0 and 1; false (with a message) on any
    // write error, such as a full disk.
    bool write(const juce::AudioBuffer<float>& buffer, int n, juce::String& error);

    // Finishes the file and renames it over the target; false with a message
    // when anything fails, and then the new file is gone.
    bool commit(juce::String& error);

    struct Output; // the open file, shared with the writer's stream

private:
    StereoWavFile() = default;
    void discard();

    juce::File target, temporary;
    std::shared_ptr<Output> output;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};
