#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

class MarloAudioProcessor;

// The strip across the top of the picture. Placeholder until the bar is
// built: only the two page tabs work.
class PresetBar : public juce::Component
{
public:
    explicit PresetBar(MarloAudioProcessor& processor);

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Page switch, set by the editor: 1 = parameter page, 2 = key table page.
    std::function<void(int)> onTab;

    juce::TextButton keysTab { "KEYS" };
    juce::TextButton editTab { "EDIT" };

private:
    [[maybe_unused]] MarloAudioProcessor& processor;
};
