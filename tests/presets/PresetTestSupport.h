#pragma once

#include <string>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "presets/PresetManager.h"
#include "processor/MarloAudioProcessor.h"
#include "tests/support/ScratchFolder.h"

namespace presets_test
{

inline std::string bytesOf(const juce::MemoryBlock& block)
{
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

inline std::string bytesOf(const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData(data);
    return bytesOf(data);
}

// Writes the bytes as they are (no line-ending or character conversion).
inline void writeBytes(const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
}

inline void writeText(const juce::File& file, const juce::String& text)
{
    writeBytes(file, text.toStdString());
}

// A preset file as a hand-editor might write it.
inline juce::String presetText(const juce::String& nameAttribute, const juce::String& state = "<params/>")
{
    return "<?xml version=\"1.0\"?>\n<QLPreset " + nameAttribute + ">" + state + "</QLPreset>\n";
}

inline juce::String repeated(const juce::String& text, int times)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < times; ++i)
        out << text;
    return out.toString();
}

// A state that the processor keeps whole (its extra content within the kept
// bounds) but that the framework's writer, which indents each wrapped line of
// an element's attributes by the length of its tag, writes out past a preset
// file's byte bound: one element with a 6000-letter tag and 1000 attributes
// of six quote marks each, two to a line. Some 50 kB as written here.
inline juce::String stateWrittenPastThePresetByteBound()
{
    juce::MemoryOutputStream out;
    out << "<params><" << repeated("t", 6000);
    for (int i = 0; i < 1000; ++i)
        out << " a" << i << "=\"" << repeated("&quot;", 6) << "\"";
    out << "/></params>";
    return out.toString();
}

// What a save or an import of such a state says, after the name of what.
inline const juce::String presetTooLarge =
    " would be too large: a preset file has at most 2 MiB, 4096 elements and 8192 attributes";

inline void setPlainValue(MarloAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.apvts.getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

inline float plainValue(MarloAudioProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.apvts.getParameter(id);
    return parameter == nullptr ? -1000.0f : parameter->convertFrom0to1(parameter->getValue());
}

inline std::string stateOf(MarloAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return bytesOf(block);
}

// A scratch folder per test; the preset folder is its child "Presets", not
// created in advance.
class TempFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Made atomically: test processes run side by side.
        root = test_support::makeScratchFolder("quillory-presets-test");
        ASSERT_TRUE(root.isDirectory());
    }

    void TearDown() override { root.deleteRecursively(); }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::File root;
};

class PresetManagerTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        presetFolder = root.getChildFile("Presets");
        manager = std::make_unique<PresetManager>(processor, presetFolder);
    }

    void TearDown() override
    {
        manager.reset();
        TempFolderTest::TearDown();
    }

    std::vector<PresetInfo> userEntries() const
    {
        std::vector<PresetInfo> user;
        for (const auto& entry : manager->list())
            if (!entry.factory)
                user.push_back(entry);
        return user;
    }

    MarloAudioProcessor processor;
    juce::File presetFolder;
    std::unique_ptr<PresetManager> manager;
};

} // namespace presets_test

namespace juce
{
// Readable paths in test failures.
inline void PrintTo(const File& file, std::ostream* out)
{
    *out << file.getFullPathName();
}
} // namespace juce
