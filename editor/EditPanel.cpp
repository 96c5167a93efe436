#include "editor/EditPanel.h"

EditPanel::EditPanel(MarloAudioProcessor& p) : processor(p) {}

void EditPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff202124));
    g.setColour(juce::Colours::white);
    g.drawText("EDIT", getLocalBounds(), juce::Justification::centred);
}
