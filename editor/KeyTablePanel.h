#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MarloAudioProcessor;

// The key table page (page 2). Placeholder until the page is built.
class KeyTablePanel : public juce::Component
{
public:
    explicit KeyTablePanel(MarloAudioProcessor& processor);

    void paint(juce::Graphics& g) override;

private:
    [[maybe_unused]] MarloAudioProcessor& processor;
};
