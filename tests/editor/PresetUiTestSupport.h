#pragma once
// Shared by the preset bar, operations and browser tests: an editor that
// holds only a bar, the message loop run for a bounded time, and lookups of
// the overlays and controls that the bar shows.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/PresetBar.h"
#include "editor/ui/Toolkit.h"
#include "presets/PresetManager.h"
#include "processor/MarloAudioProcessor.h"

namespace juce
{
// The platform's single step of the message loop (the framework's own modal
// loops are compiled out).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace preset_ui_test
{

// Runs the message loop for about this long.
inline void pump(int milliseconds = 50)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

// Runs the message loop until done() holds or the time is up.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMilliseconds = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (!done())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }

    return true;
}

// The smallest editor the bar needs: it holds the bar at the top, keeps
// overlays at full size and deletes those still open when it goes.
class BarEditor : public juce::AudioProcessorEditor
{
public:
    explicit BarEditor(MarloAudioProcessor& p) : juce::AudioProcessorEditor(p)
    {
        bar = std::make_unique<PresetBar>(p);
        addAndMakeVisible(*bar);
        setSize(1600, 900);
    }

    ~BarEditor() override
    {
        for (int i = getNumChildComponents(); --i >= 0;)
            if (auto* overlay = dynamic_cast<ui::Overlay*>(getChildComponent(i)))
                delete overlay;
    }

    void resized() override
    {
        if (bar != nullptr)
            bar->setBounds(0, 0, getWidth(), 38);

        for (auto* child : getChildren())
            if (dynamic_cast<ui::Overlay*>(child) != nullptr)
                child->setBounds(getLocalBounds());
    }

    std::unique_ptr<PresetBar> bar;
};

inline std::string bytesOf(const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData(data);
    return std::string(static_cast<const char*>(data.getData()), data.getSize());
}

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

// A preset file as someone else's copy of the program might have written it.
inline juce::String presetText(const juce::String& nameAttribute)
{
    return "<?xml version=\"1.0\"?>\n<QLPreset " + nameAttribute + "><params/></QLPreset>\n";
}

template <typename Type>
Type* findChild(juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* match = dynamic_cast<Type*>(child); match != nullptr && child->getName() == name)
            return match;

        if (auto* deeper = findChild<Type>(*child, name))
            return deeper;
    }

    return nullptr;
}

template <typename Type>
Type* findChildOfType(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* match = dynamic_cast<Type*>(child))
            return match;

        if (auto* deeper = findChildOfType<Type>(*child))
            return deeper;
    }

    return nullptr;
}

// A press and release of the main button on a component, at a point of it.
inline juce::MouseEvent mouseEventOn(juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position,
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1,
                            false);
}

// A bar inside an editor, over a preset folder emptied for each test.
class PresetUiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder().deleteRecursively();
        editor = std::make_unique<BarEditor>(processor);
    }

    void TearDown() override
    {
        editor.reset();
        pump(20);
        folder().deleteRecursively();
    }

    // Puts the editor in a window of its own and waits until that window has
    // the keyboard focus, so keys and menus behave as for the player.
    bool showOnScreen()
    {
        editor->addToDesktop(0);
        editor->setVisible(true);
        editor->toFront(true);

        const bool focused = pumpUntil([this] {
            auto* peer = editor->getPeer();
            if (peer != nullptr && !peer->isFocused())
                peer->grabFocus();
            return peer != nullptr && peer->isFocused();
        });

        EXPECT_TRUE(focused) << "the editor's window never got the focus";
        return focused;
    }

    PresetBar& bar() { return *editor->bar; }
    PresetManager& library() { return processor.presets(); }
    juce::File folder() { return processor.presets().folder; }

    // Overlays still shown, oldest first.
    std::vector<ui::Overlay*> shownOverlays()
    {
        std::vector<ui::Overlay*> found;

        for (auto* child : editor->getChildren())
            if (auto* overlay = dynamic_cast<ui::Overlay*>(child); overlay != nullptr && overlay->isVisible())
                found.push_back(overlay);

        return found;
    }

    ui::Overlay* topOverlay()
    {
        const auto overlays = shownOverlays();
        return overlays.empty() ? nullptr : overlays.back();
    }

    ui::Dialog* topDialog()
    {
        auto* overlay = topOverlay();
        return overlay == nullptr ? nullptr : dynamic_cast<ui::Dialog*>(overlay->content.get());
    }

    // Clicks a button as the player would and lets the posted steps run.
    void click(juce::Button& button)
    {
        button.triggerClick();
        pump(30);
    }

    void saveUser(const juce::String& name)
    {
        ASSERT_TRUE(library().save(name).wasOk()) << name;
    }

    PresetInfo userEntry(const juce::String& name)
    {
        for (const auto& entry : library().list())
            if (!entry.factory && entry.name == name)
                return entry;

        ADD_FAILURE() << "no user preset " << name;
        return {};
    }

    std::vector<juce::String> userNames()
    {
        std::vector<juce::String> names;
        for (const auto& entry : library().list())
            if (!entry.factory)
                names.push_back(entry.name);
        return names;
    }

    MarloAudioProcessor processor;
    std::unique_ptr<BarEditor> editor;
};

} // namespace preset_ui_test

namespace juce
{
inline void PrintTo(const File& file, std::ostream* out)
{
    *out << file.getFullPathName();
}

inline void PrintTo(const String& text, std::ostream* out)
{
    *out << '"' << text << '"';
}
} // namespace juce
