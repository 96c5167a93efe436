#pragma once

#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

class MarloAudioProcessor;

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

    // Applies an entry to the processor and makes it current.
    void load(const PresetInfo& info);

    // Saves the current sound under a name.
    juce::Result save(const juce::String& name);

    // The file a preset of that name is stored in (does not look at the disk).
    juce::File fileFor(const juce::String& name) const;

    // Whether the entry is the current preset: named exactly like it, letter
    // case counting. An empty current name is no preset, so matches none.
    bool isCurrent(const PresetInfo& entry) const;

    MarloAudioProcessor& processor;
    const juce::File folder;
    juce::String current;
    juce::MemoryBlock snapshot;
};
