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
#include "tests/editor/ToolkitTestSupport.h"
#include "tests/presets/PresetTestSupport.h"

namespace preset_ui_test
{

using presets_test::bytesOf;
using presets_test::plainValue;
using presets_test::presetText;
using presets_test::setPlainValue;

// Runs the message loop for about this long.
inline void pump(int milliseconds = 50)
{
    toolkit_test::runMessageLoopFor(milliseconds);
}

// Runs the message loop until done() holds or the time is up.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMilliseconds = 3000)
{
    return toolkit_test::runMessageLoopUntil(done, timeoutMilliseconds);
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
        return focusWindow();
    }

    // Waits until the editor's window has the keyboard focus again (after a
    // window of the framework's own, such as a file chooser, took it).
    bool focusWindow()
    {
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
