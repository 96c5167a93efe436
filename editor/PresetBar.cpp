#include "editor/PresetBar.h"

PresetBar::PresetBar(MarloAudioProcessor& p) : processor(p)
{
    addAndMakeVisible(keysTab);
    addAndMakeVisible(editTab);
    keysTab.onClick = [this] { if (onTab) onTab(2); };
    editTab.onClick = [this] { if (onTab) onTab(1); };
}

void PresetBar::paint(juce::Graphics& g)
{
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff2a2b2e), 0.0f, 0.0f,
                                           juce::Colour(0xff19191c), 0.0f, (float) getHeight(), false));
    g.fillAll();
}

void PresetBar::resized()
{
    const int w = getWidth(), h = getHeight();
    const int t = juce::jmin(w, 180);
    const int hw = juce::jmax(t - 16, 0);
    const int e = juce::jmin(hw, 80);
    const int k = juce::jmin(hw - e, 80);
    editTab.setBounds(w - t + 8 + hw - e, 3, e, juce::jmax(h - 6, 0));
    keysTab.setBounds(w - t + 8 + hw - e - k, 3, k, juce::jmax(h - 6, 0));
}
