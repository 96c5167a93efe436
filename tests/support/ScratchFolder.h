#pragma once

#include <cstdlib>
#include <string>

#include <juce_core/juce_core.h>

namespace test_support
{

// A new, empty folder in the temp folder whose name no other process can
// pick: mkdtemp creates it atomically with a random suffix. Returns an
// invalid File when it could not be made.
inline juce::File makeScratchFolder(const juce::String& prefix)
{
    const auto base = juce::File::getSpecialLocation(juce::File::tempDirectory);
    std::string pattern = base.getChildFile(prefix + "-XXXXXXXX").getFullPathName().toStdString();
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    return juce::File(juce::String(pattern));
}

} // namespace test_support
