// The typefaces the art is set in, read from the font files the build
// machine installs (tools/deps.sh), so the pictures never depend on which
// fonts a system happens to have.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace art
{

struct Fonts
{
    juce::Typeface::Ptr label;   // engraved panel labels
    juce::Typeface::Ptr numbers; // knob skirt numbers
    juce::Typeface::Ptr name;    // the name board
    juce::Typeface::Ptr maker;   // the maker's badge

    // Loads every face; on a missing file prints its path and returns false.
    bool load();
};

} // namespace art
