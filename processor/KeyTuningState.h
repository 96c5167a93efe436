#pragma once

#include <array>

#include <juce_data_structures/juce_data_structures.h>

#include "engine/KeyTuning.h"

// The "KeyTuning" tree of the processor state: three "Model" children in
// index order, each with one child per array that is not all zero.
juce::ValueTree toValueTree(const std::array<ombrel::KeyTuning, 3>& tables);

// Reads the three tables back; anything unreadable stays zero. Values are
// limited per array; a value that is not a number reads as 0.
std::array<ombrel::KeyTuning, 3> keyTuningFromValueTree(const juce::ValueTree& tree);
