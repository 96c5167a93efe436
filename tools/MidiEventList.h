#pragma once

#include <deque>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

// Bounds on what a MIDI file may ask of the renderer.
struct MidiFileLimits
{
    juce::int64 maxFileBytes = 8 * 1024 * 1024;
    int maxTracks = 1024;
    int maxEvents = 1000000;
    double maxSeconds = 3600.0; // the last event's time
};

// Every event of a standard MIDI file, all tracks merged, in playing order
// (by time; at equal times by track, then by place in the track), with its
// time in seconds under the file's tempo map.
class MidiEventList
{
public:
    struct Event
    {
        double seconds;
        const juce::MidiMessage* message; // owned by the list
    };

    // Empty text when the file was read; else what is wrong with it.
    juce::String read(const juce::File& file, const MidiFileLimits& limits);

    const std::vector<Event>& events() const { return merged; }

private:
    juce::MidiFile midi;
    std::deque<juce::MidiMessage> addedNoteOffs;
    std::vector<Event> merged;
};
