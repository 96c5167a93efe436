#pragma once

#include <memory>

#include <juce_data_structures/juce_data_structures.h>

namespace settings
{

// The application's name, which also names its settings file and window.
inline constexpr const char* kProductName = "Quillory";
inline constexpr const char* kSuffix = ".settings";

// The framework files each value of the settings file under its key after
// searching the keys read before it, so reading takes time that grows with
// the square of their count. The app writes six values, its device setup a
// few elements more; a file with more elements than this is not read.
inline constexpr int kMaxElements = 1024;

// The framework's properties-file options: the product name and suffix, every
// other option at its default (XML, saved 3 s after the last change).
juce::PropertiesFile::Options options();

// "Quillory.settings" in the given folder.
juce::File fileIn(const juce::File& folder);

// Opens the settings file in the given folder and reads it at once, once,
// through the preset reader; the framework's own reader never sees it. A
// missing or unreadable file gives empty settings; so does one that the
// preset reader refuses (no regular file, too large, text that fails its
// checks) or that holds more than kMaxElements elements, and the first save
// replaces it. Values that the framework would parse as XML and that fail
// those checks are left out. While the framework's object is made the file
// steps aside under a hidden name (SettingsAside.h); a start that finds no
// settings file but finds it left aside by an earlier start (killed at that
// moment, or unable to rename it back) puts the newest such file back before
// reading it, or reads it where it lies when it cannot be put back.
std::unique_ptr<juce::PropertiesFile> open(const juce::File& folder);

} // namespace settings
