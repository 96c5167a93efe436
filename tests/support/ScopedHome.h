#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include <juce_core/juce_core.h>

namespace test_support
{

// Points HOME at a folder for as long as it lives, then puts back what was
// there (or nothing). The framework reads HOME on every lookup of the home,
// documents and settings folders.
class ScopedHome
{
public:
    explicit ScopedHome(const juce::File& folder)
    {
        if (const char* current = std::getenv("HOME"))
            previous = current;
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        if (previous.has_value())
            setenv("HOME", previous->c_str(), 1);
        else
            unsetenv("HOME");
    }

    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

private:
    std::optional<std::string> previous;
};

} // namespace test_support
