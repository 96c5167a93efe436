#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{

// A page tab drawn as spaced capitals; when its toggle state is on it shows
// white text over a short accent bar. Its owner sets the toggle state.
class TextTab : public juce::Button
{
public:
    explicit TextTab(const juce::String& name);
    ~TextTab() override;

    void paintButton(juce::Graphics& g, bool over, bool down) override;
};

} // namespace ui
