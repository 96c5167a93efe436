#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{

// A flat text button: primary (filled with the accent, bold text) or
// secondary (dark grey with an outline).
class FlatButton : public juce::Button
{
public:
    FlatButton(const juce::String& name, bool primary);
    ~FlatButton() override;

    void paintButton(juce::Graphics& g, bool over, bool down) override;

    bool primary;
};

} // namespace ui
