// The two JSON layouts, written from the geometry table.
#pragma once

#include <juce_core/juce_core.h>

namespace art
{

juce::String keyboardLayoutJson();
juce::String knobLayoutJson();

} // namespace art
