// The painters of the generated pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "tools/art/Fonts.h"

namespace art
{

// The whole instrument with an empty key bed: body, name board, control
// panel (without the knobs), the rail and slip of the key band.
juce::Image paintInstrumentBody(const Fonts& fonts);

// The key band (bandHeight rows) over the body's band, with the keys for
// which pressed(note) holds drawn pressed.
juce::Image paintBand(const juce::Image& body, const std::function<bool(int note)>& pressed);

// The film strips of the eight knobs, each frame over the picture's own
// pixels of its knob cell.
juce::Image paintKnobStrips(const juce::Image& picture, const Fonts& fonts);

// The key map: per band pixel, row by row, the note of its key or 0.
const std::vector<uint8_t>& keyMapLevels();

} // namespace art
