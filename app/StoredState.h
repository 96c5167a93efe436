#pragma once

#include <juce_core/juce_core.h>

namespace stored_state
{

// The settings key under which the framework's standalone holder keeps the
// processor state, in the framework's memory-block text form.
inline constexpr const char* kKey = "filterState";

// True when the text is safe to hand to the framework's decoder: no dot (it
// then refuses the text itself), or a plain decimal byte count that the
// characters after the dot can carry. A negative or inflated count would
// make the decoder allocate that many bytes before reading a character.
bool isSafeToDecode(const juce::String& text);

// Removes a stored state that is not safe to decode, before the holder reads
// it; a start with such a file then begins on the processor's defaults.
void dropUnsafe(juce::PropertySet& settings);

} // namespace stored_state
