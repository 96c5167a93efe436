#pragma once

#include <juce_core/juce_core.h>

namespace storage
{

// The per-user data folder, created if needed.
juce::File folder();

} // namespace storage
