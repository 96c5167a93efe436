#include "editor/KeyTablePanel.h"

KeyTablePanel::KeyTablePanel(MarloAudioProcessor& p) : processor(p) {}

void KeyTablePanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff202124));
    g.setColour(juce::Colours::white);
    g.drawText("KEYS", getLocalBounds(), juce::Justification::centred);
}
