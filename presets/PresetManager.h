#pragma once

#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "presets/XmlFile.h"

class MarloAudioProcessor;

// Listing reads every preset file at each call, so a file is read only within
// bounds far above what the app's own sounds need: its presets are 2 to 75 kB
// with some 50 to 130 elements. A state it accepts keeps at most 1024
// elements and 1024 attributes more, which stay within the element and
// attribute bounds, but may write out past the byte bound (the writer indents
// every wrapped line of attributes by the length of their tag): such a preset
// is not saved or imported. The time the framework's reader takes grows with
// the size, the elements and above all the attributes. A file past a bound is
// skipped like an unreadable one.
inline constexpr storage::XmlFileLimits kPresetFileLimits { 2 * 1024 * 1024, 4096, 8192 };

// The message for a preset that would be written past kPresetFileLimits;
// `what` names it ("The preset", or the file it was imported from).
juce::String presetTooLargeMessage(const juce::String& what);

// Far above any name a person types (file names end at 255 bytes), and short
// enough to show, edit and ask about at once. A preset file naming itself
// longer is skipped like an unreadable one; the app writes none.
inline constexpr int kMaxPresetNameLength = 4096;

inline bool isPresetNameWithinBound(const juce::String& name)
{
    return name.length() <= kMaxPresetNameLength;
}

// One entry of the preset list.
struct PresetInfo
{
    juce::String name;
    bool factory = false;
    juce::File file; // empty for a factory program
};

// The user's presets as files in one folder, listed behind the factory programs.
class PresetManager
{
public:
    PresetManager(MarloAudioProcessor& processor, const juce::File& folder);

    // Every factory program, then every readable user preset (sorted by name).
    std::vector<PresetInfo> list() const;

    // The root of a valid preset file, or null.
    static std::unique_ptr<juce::XmlElement> parsePreset(const juce::File& file);

    // The same for the bytes of a preset file read beforehand.
    static std::unique_ptr<juce::XmlElement> parsePreset(const juce::MemoryBlock& bytes);

    // Applies an entry to the processor and makes it current.
    void load(const PresetInfo& info);

    // Saves the current sound under a name, in the file that fileFor names.
    juce::Result save(const juce::String& name);

    // The same, in the given file of the folder: a listed preset of that
    // name, which the save replaces.
    juce::Result save(const juce::String& name, const juce::File& file);

    // The file a preset of that name is stored in (does not look at the disk).
    juce::File fileFor(const juce::String& name) const;

    // Whether the entry is the current preset: named exactly like it, letter
    // case counting. An empty current name is no preset, so matches none.
    bool isCurrent(const PresetInfo& entry) const;

    // The listed user entry that the current preset was loaded from or saved
    // to, or null: when no preset is current, when a factory program is, or
    // when that file is no longer listed under the current name. Several
    // files can carry one name; this is the one the player has.
    const PresetInfo* currentFileEntry(const std::vector<PresetInfo>& list) const;

    // The entry of the current preset: the current file's entry when it is
    // known, else the first entry of the current name; null when none.
    const PresetInfo* currentEntry(const std::vector<PresetInfo>& list) const;

    // The listed user entry that saving under this name replaces: the current
    // file's entry when it carries the name, else the first user entry of
    // that name; null when no user entry carries it.
    const PresetInfo* entryToReplace(const std::vector<PresetInfo>& list, const juce::String& name) const;

    MarloAudioProcessor& processor;
    const juce::File folder;
    juce::String current;
    juce::MemoryBlock snapshot;
    // The file of the last load or save; empty for a factory program.
    juce::File currentFile;

private:
    // The entry of this name whose file is the current file, else the first
    // entry of this name (a user preset's only, when asked); null when none.
    const PresetInfo* entryNamed(const std::vector<PresetInfo>& list, const juce::String& name,
                                 bool usersOnly) const;
};
