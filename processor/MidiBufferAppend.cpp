/*
 * Works out how many bytes a MIDI buffer keeps of a message, and appends messages straight onto
 * the buffer's byte store while they arrive in time order. The byte store is written as a time, a
 * byte count and the kept bytes, and any out-of-order event falls back to addEvent's sorted
 * insert.
 */
#include "processor/MidiBufferAppend.h"

#include <cstring>
#include <limits>

int storedMidiLength(const juce::uint8* data, int size) noexcept
{
    if (data == nullptr || size <= 0)
        return 0;
    const unsigned int status = data[0];
    if (status == 0xF0 || status == 0xF7)
    {
        // A system exclusive message is kept up to and including its first 0xF7 after the status
        // byte, or to the end when there is none: F0 7E 01 F7 00 keeps 4 bytes.
        int i = 1;
        while (i < size)
            if (data[i++] == 0xF7)
                break;
        return i;
    }
    if (status == 0xFF)
    {
        if (size == 1)
            return 1;
        // The length field is read from the byte after the status, and the result never exceeds
        // size.
        const auto length = juce::MidiMessage::readVariableLengthValue(data + 1, size - 1);
        return juce::jmin(size, length.value + 2 + length.bytesUsed);
    }
    if (status >= 0x80)
        return juce::jmin(size, juce::MidiMessage::getMessageLengthFromFirstByte(static_cast<juce::uint8>(status)));
    return 0;
}

MidiBufferAppender::MidiBufferAppender(juce::MidiBuffer& target) noexcept
    : buffer(target), last(std::numeric_limits<int>::min())
{
    // Appending needs the last event's time; a buffer that already holds
    // events gets every new one through addEvent.
    if (!buffer.isEmpty())
        last = std::numeric_limits<int>::max();
}

void MidiBufferAppender::add(const juce::uint8* data, int size, int samplePosition)
{
    const int stored = storedMidiLength(data, size);
    if (stored <= 0 || stored > std::numeric_limits<juce::uint16>::max())
        return; // addEvent keeps nothing of these either
    // An earlier event goes through addEvent's insert; when the buffer held events at
    // construction, last is the int maximum, so nearly every event goes that way. An equal time
    // appends after the events already at that time.
    if (samplePosition < last)
    {
        buffer.addEvent(data, size, samplePosition);
        return;
    }
    // The buffer's own layout: time (int32), byte count (uint16), the bytes.
    const juce::int32 time = samplePosition;
    const auto count = static_cast<juce::uint16>(stored);
    juce::uint8 header[sizeof(time) + sizeof(count)];
    // The header is copied byte by byte, so no aligned integer store into the byte array is
    // needed.
    std::memcpy(header, &time, sizeof(time));
    std::memcpy(header + sizeof(time), &count, sizeof(count));
    buffer.data.addArray(static_cast<const juce::uint8*>(header), static_cast<int>(sizeof(header)));
    // Only the kept bytes are copied, so bytes after a system exclusive end mark are dropped.
    buffer.data.addArray(data, stored);
    last = samplePosition;
}
