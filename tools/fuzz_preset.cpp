// libFuzzer target: arbitrary bytes as a preset file, read by parsePreset,
// applied by PresetManager::load and listed by PresetManager::list.
#include <cstdint>
#include <cstdlib>

#include <juce_gui_basics/juce_gui_basics.h>

#include "presets/PresetManager.h"
#include "processor/MarloAudioProcessor.h"
#include "tests/support/ScratchFolder.h"

namespace
{

struct Harness
{
    // Kept alive for the whole run: the processor's parameters need the message manager.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::File folder = test_support::makeScratchFolder("quillory-fuzz-preset");
    MarloAudioProcessor processor;
    PresetManager manager { processor, folder };
    juce::File file = folder.getChildFile("input.qlpreset");
};

Harness* harness = nullptr;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    harness = new Harness();
    harness->folder.createDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& h = *harness;
    h.file.replaceWithData(data, size);

    const auto root = PresetManager::parsePreset(h.file);
    if (root != nullptr)
    {
        check(root->getTagName().equalsIgnoreCase("QLPreset"));
        check(root->getFirstChildElement() != nullptr);
    }

    h.manager.current = "Before";
    h.manager.load({ "Fuzz", false, h.file });
    check(h.manager.current == (root != nullptr ? "Fuzz" : "Before"));

    const auto entries = h.manager.list();
    check(entries.size() == (root != nullptr ? 5u : 4u));
    return 0;
}
