#pragma once

#include <juce_core/juce_core.h>

// Reads a whole regular file of at most maxBytes. Anything else (a folder, a
// device, a pipe that would block, a larger file) is refused without reading
// it; `error` then says why. A missing file gives "no such file".
bool readRegularFile(const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out, juce::String& error);
