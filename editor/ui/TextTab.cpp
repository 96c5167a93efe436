/*
 * Paints a tab's text centred in bold, spaced type whose size follows the tab's height. When the
 * toggle state is on, the text is white with an accent bar beneath it; otherwise the text is
 * brighter while hovered.
 */
#include "editor/ui/TextTab.h"

#include "editor/ui/Colours.h"
#include "editor/ui/Font.h"

namespace ui
{
namespace
{

constexpr float kFontShare = 0.42f; // font height as a share of the tab's
constexpr float kKerning = 0.12f;
constexpr float kBarStart = 0.22f;  // the bar spans the middle 56 %
constexpr float kBarWidth = 0.56f;
constexpr float kBarHeight = 2.0f;

} // namespace

TextTab::TextTab(const juce::String& name) : juce::Button(name)
{
}

TextTab::~TextTab() = default;

void TextTab::paintButton(juce::Graphics& g, bool over, bool)
{
    const bool on = getToggleState();
    const float w = (float) getWidth(), h = (float) getHeight();

    g.setColour(on ? juce::Colours::white : over ? colour::text : colour::muted);
    g.setFont(font(kFontShare * h, true).withExtraKerningFactor(kKerning));
    g.drawText(getButtonText(), getLocalBounds(), juce::Justification::centred, true);

    if (on)
    {
        const float b = juce::jmin(kBarHeight, h);
        g.setColour(colour::accent);
        // Example: a 100 by 40 tab gets a 16.8 px font and, when on, a 2 px bar at the bottom from
        // x = 22 to 78. A tab under 2 px tall gets a bar as tall as itself.
        g.fillRect(juce::Rectangle<float>(kBarStart * w, h - b, juce::jmax(0.0f, kBarWidth * w), b));
    }
}

} // namespace ui
