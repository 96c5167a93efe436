#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui
{

enum class Icon
{
    Previous, // chevron pointing left
    Next,     // chevron pointing right
    List,     // three centred lines, shorter downwards
    Save,     // floppy disk
    More,     // three dots in a row
    Close,    // cross
    Search    // magnifier
};

// Draws the icon in the square of side min(w, h) centred in the area, so it
// is never stretched. A value outside the enumeration draws nothing.
void drawIcon(juce::Graphics& g, Icon icon, juce::Rectangle<float> area, juce::Colour colour);

} // namespace ui
