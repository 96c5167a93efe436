/*
 * Serialises the shared geometry constants into two JSON texts by string concatenation. The first
 * describes the keyboard band, its strips and the strips each note covers. The second describes
 * the knob sprite and where each knob sits. Both carry the same frame size.
 */
#include "tools/art/Layouts.h"

#include "tools/art/ArtLayout.h"

namespace art
{

juce::String keyboardLayoutJson()
{
    juce::String s;
    s << "{\n  \"frame\": [" << frameWidth << ", " << frameHeight << "],\n"
      << "  \"band_y\": " << bandY << ",\n"
      << "  \"band_height\": " << bandHeight << ",\n"
      << "  \"states\": " << bandStates << ",\n"
      << "  \"strips\": [";
    // Strip i spans stripBoundaries[i] to stripBoundaries[i + 1], so the array needs stripCount +
    // 1 entries; the prefix puts a comma before every entry but the first.
    for (int i = 0; i < stripCount; ++i)
        s << (i == 0 ? "\n    [" : ",\n    [") << stripBoundaries[size_t(i)] << ", " << stripBoundaries[size_t(i) + 1] << "]";
    s << "\n  ],\n  \"keys\": {";
    for (int note = lowestNote; note <= highestNote; ++note)
    {
        const auto run = noteStrips[size_t(note - lowestNote)];
        s << (note == lowestNote ? "\n    \"" : ",\n    \"") << note << "\": [";
        // Each note lists one pair per strip in its inclusive run, every pair carrying the same
        // keyBit(note).
        for (int strip = run.first; strip <= run.last; ++strip)
            s << (strip == run.first ? "[" : ", [") << strip << ", " << keyBit(note) << "]";
        s << "]";
    }
    s << "\n  }\n}\n";
    return s;
}

juce::String knobLayoutJson()
{
    juce::String s;
    s << "{\n  \"frame\": [" << frameWidth << ", " << frameHeight << "],\n"
      << "  \"frames\": " << knobFrames << ",\n"
      << "  \"cell\": " << knobCell << ",\n"
      << "  \"turn_degrees\": " << knobTurnDegrees << ",\n"
      << "  \"value_at_frame\": \"f / (frames - 1); 0 = '1' at the top, 1 = '10' at the top\",\n"
      << "  \"knobs\": [";
    for (int i = 0; i < knobCount; ++i)
        s << (i == 0 ? "\n    {" : ",\n    {") << "\"x\": " << knobX[size_t(i)] << ", \"y\": " << knobY << "}";
    s << "\n  ]\n}\n";
    return s;
}

} // namespace art
