#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/ui/Icon.h"

namespace ui
{

// A button drawn as one icon; its name is also its text and its tooltip.
class IconButton : public juce::Button
{
public:
    IconButton(const juce::String& name, Icon icon);
    ~IconButton() override;

    void paintButton(juce::Graphics& g, bool over, bool down) override;

    Icon icon;
};

} // namespace ui
