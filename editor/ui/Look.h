#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{

// Pop-up menus and tooltips in the toolkit's palette; everything else is the
// framework's dark scheme.
class Look : public juce::LookAndFeel_V4
{
public:
    Look();

    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    juce::Font getPopupMenuFont() override;
};

} // namespace ui
