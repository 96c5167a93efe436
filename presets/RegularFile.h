#pragma once

#include <juce_core/juce_core.h>

namespace storage
{

// Reads a whole regular file of at most maxBytes: the one way the app and its
// tools read a file that may come from elsewhere. The file is opened once,
// without blocking, and everything is checked on what was opened, never on
// the name again, so swapping the entry meanwhile changes nothing. Anything
// else (a folder, a device, a pipe, a larger file, one that reads on past the
// size it reports, as files under /proc do) is refused with at most
// maxBytes + 1 bytes read; `error` then says why. A missing file gives
// "no such file".
bool readRegularFile(const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out, juce::String& error);

} // namespace storage
