#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MarloAudioProcessor;

// The parameter page (page 1). Placeholder until the page is built.
class EditPanel : public juce::Component
{
public:
    explicit EditPanel(MarloAudioProcessor& processor);

    void paint(juce::Graphics& g) override;

private:
    [[maybe_unused]] MarloAudioProcessor& processor;
};
