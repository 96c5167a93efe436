#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/ui/IconButton.h"

namespace ui
{

// A dimmed layer over the whole parent that shows one component in a centred,
// titled panel with a close button. A click beside the panel or Escape closes
// it. It deletes itself on a later turn of the message loop once closed; the
// parent deletes any overlay still open when the parent goes.
class Overlay : public juce::Component
{
public:
    // Adds a new overlay over the whole of parent, which owns it from then
    // on, and gives it the keyboard focus.
    static Overlay* show(juce::Component& parent, std::unique_ptr<juce::Component> content, const juce::String& title);

    ~Overlay() override;

    // Hides the overlay at once; then, from the message loop, runs the
    // callback taken from onClose and deletes the overlay if it still exists.
    void close();

    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

    // Run once, asynchronously, after a close; set just before closing.
    std::function<void()> onClose;
    std::unique_ptr<juce::Component> content;
    juce::String title;
    IconButton closeButton { "Close", Icon::Close };

private:
    Overlay(std::unique_ptr<juce::Component> content, const juce::String& title);

    // The panel follows from the overlay's size and the content's current size.
    juce::Rectangle<int> panel() const;

    JUCE_DECLARE_NON_COPYABLE(Overlay)
};

} // namespace ui
