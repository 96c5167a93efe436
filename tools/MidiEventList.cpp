#include "tools/MidiEventList.h"

#include <algorithm>
#include <cmath>

#include "presets/RegularFile.h"

namespace
{

struct Placed
{
    double tick;
    int track, index;
    const juce::MidiMessage* message;
    double seconds;
};

bool tickOrder(const Placed& a, const Placed& b)
{
    if (a.tick != b.tick)
        return a.tick < b.tick;
    return a.track != b.track ? a.track < b.track : a.index < b.index;
}

// The framework's conversion of ticks to seconds for the whole file, done in
// one walk over events sorted by tick instead of one walk of the tempo map per
// event; the sums are formed in the same order, so every time is the same
// double. Tempo and time-signature events both start a new stretch; the last
// tempo event at a tick sets the tempo after it.
void convertToSeconds(std::vector<Placed>& events, int timeFormat)
{
    if (timeFormat < 0)
    {
        const int ticksPerSecond = -(timeFormat >> 8) * (timeFormat & 0xff);
        for (auto& e : events)
            e.seconds = e.tick / ticksPerSecond;
        return;
    }
    std::vector<const Placed*> stretches;
    for (const auto& e : events)
        if (e.message->isTempoMetaEvent() || e.message->isTimeSignatureMetaEvent())
            stretches.push_back(&e);

    const double tickLength = 1.0 / (timeFormat & 0x7fff);
    double secondsPerTick = 0.5 * tickLength; // 120 bpm until a tempo event
    double lastTick = 0.0, corrected = 0.0;
    size_t next = 0;
    for (auto& e : events)
    {
        while (next < stretches.size() && stretches[next]->tick < e.tick)
        {
            const double tick = stretches[next]->tick;
            corrected += (tick - lastTick) * secondsPerTick;
            lastTick = tick;
            for (; next < stretches.size() && stretches[next]->tick == tick; ++next)
                if (stretches[next]->message->isTempoMetaEvent())
                    secondsPerTick = tickLength * stretches[next]->message->getTempoSecondsPerQuarterNote();
        }
        e.seconds = corrected + (e.tick - lastTick) * secondsPerTick;
    }
}

// The events of one track, with the note-offs that the framework's reader
// adds where a key is struck again before its note-off: one before the second
// strike, at its time. (The framework inserts each one into its array, which
// costs the square of the event count on a file of repeated strikes.)
void pairNotes(const juce::MidiMessageSequence& track, int trackIndex, std::deque<juce::MidiMessage>& added,
               std::vector<Placed>& out)
{
    bool sounding[16][256] {}; // by channel and note byte
    int index = 0;
    for (int i = 0; i < track.getNumEvents(); ++i)
    {
        const auto& message = track.getEventPointer(i)->message;
        const bool on = message.isNoteOn(), off = message.isNoteOff();
        if (on || off)
        {
            const int channel = message.getChannel(), note = message.getNoteNumber();
            bool& held = sounding[channel - 1][note];
            if (held && on)
            {
                added.push_back(juce::MidiMessage::noteOff(channel, note));
                added.back().setTimeStamp(message.getTimeStamp());
                out.push_back({ message.getTimeStamp(), trackIndex, index++, &added.back(), 0.0 });
            }
            held = on;
        }
        out.push_back({ message.getTimeStamp(), trackIndex, index++, &message, 0.0 });
    }
}

} // namespace

juce::String MidiEventList::read(const juce::File& file, const MidiFileLimits& limits)
{
    merged.clear();
    juce::MemoryBlock bytes;
    juce::String error;
    if (!storage::readRegularFile(file, limits.maxFileBytes, bytes, error))
        return error == "no such file" ? "no such file: " + file.getFullPathName()
                                       : "cannot read MIDI file " + file.getFullPathName() + ": " + error;

    juce::MemoryInputStream in(bytes, false);
    if (!midi.readFrom(in, false) || midi.getTimeFormat() == 0)
        return "not a readable standard MIDI file: " + file.getFullPathName();
    const int timeFormat = midi.getTimeFormat();
    if (timeFormat < 0 && (timeFormat & 0xff) == 0)
        return "bad SMPTE time division (0 ticks per frame): " + file.getFullPathName();
    if (midi.getNumTracks() > limits.maxTracks)
        return juce::String(midi.getNumTracks()) + " tracks, more than " + juce::String(limits.maxTracks) + ": "
               + file.getFullPathName();

    size_t count = 0;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        count += static_cast<size_t>(midi.getTrack(t)->getNumEvents());
    if (count > static_cast<size_t>(limits.maxEvents))
        return juce::String(static_cast<juce::int64>(count)) + " events, more than " + juce::String(limits.maxEvents)
               + ": " + file.getFullPathName();

    std::vector<Placed> events;
    events.reserve(count);
    addedNoteOffs.clear();
    for (int t = 0; t < midi.getNumTracks(); ++t)
        pairNotes(*midi.getTrack(t), t, addedNoteOffs, events);
    const bool anyNote = std::any_of(events.begin(), events.end(), [](const Placed& e) { return e.message->isNoteOn(); });
    if (!anyNote)
        return "no notes in " + file.getFullPathName();

    std::sort(events.begin(), events.end(), tickOrder);
    convertToSeconds(events, timeFormat);
    for (const auto& e : events)
        if (!std::isfinite(e.seconds))
            return "event times that are not finite in " + file.getFullPathName();
    const double end = events.back().seconds; // times never fall as ticks rise
    if (end > limits.maxSeconds)
        return "the events run for " + juce::String(end, 1) + " s, longer than --max-seconds "
               + juce::String(limits.maxSeconds) + ": " + file.getFullPathName();

    // Playing order: by time, then as the tracks were concatenated.
    std::sort(events.begin(), events.end(), [](const Placed& a, const Placed& b) {
        if (a.seconds != b.seconds)
            return a.seconds < b.seconds;
        return a.track != b.track ? a.track < b.track : a.index < b.index;
    });
    merged.reserve(events.size());
    for (const auto& e : events)
        merged.push_back({ e.seconds, e.message });
    return {};
}
