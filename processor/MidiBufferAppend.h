#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Fills a MIDI buffer from events that arrive in time order. The framework's
// addEvent searches the buffer from its start for the insertion point, which
// makes filling a buffer cost the square of its event count; appending after
// the last event costs the message's size only. Events are stored exactly as
// addEvent would store them (same length rules), and an event earlier than the
// last one still goes through addEvent, so the order is always right.
class MidiBufferAppender
{
public:
    explicit MidiBufferAppender(juce::MidiBuffer& target) noexcept;

    void add(const juce::uint8* data, int size, int samplePosition);

private:
    juce::MidiBuffer& buffer;
    int last;
};

// The number of bytes the framework keeps of a message of `size` bytes:
// system exclusive up to its end mark, meta events by their length field,
// other messages by their status byte; 0 when nothing would be kept.
int storedMidiLength(const juce::uint8* data, int size) noexcept;
