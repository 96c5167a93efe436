#pragma once

#include <juce_core/juce_core.h>

namespace storage
{

// The folder that the system shares among the programs of an application
// group, or the empty file where the platform has no such container.
juce::File appGroupContainer(const juce::String& groupIdentifier);

} // namespace storage
