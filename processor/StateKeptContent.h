#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// True when what a state's root keeps as it is (the root without its program
// attribute and key tuning, and everything else inside it, which the
// processor writes back with every state) fits the kept-content limits of
// StateUnwrap.h.
bool keptContentFits(const juce::XmlElement& root, const juce::AudioProcessorValueTreeState& parameters);
