#include "editor/ui/IconButton.h"

#include "editor/ui/Colours.h"

namespace ui
{
namespace
{

// The pressed tint: white at a low alpha.
const juce::Colour kPressedTint { 0x0fffffff };
constexpr float kPressedCorner = 3.0f;
// Margin around the icon as a share of the button's height, on every side.
constexpr float kIconMargin = 0.12f;

} // namespace

IconButton::IconButton(const juce::String& name, Icon i) : juce::Button(name), icon(i)
{
    setTooltip(name);
}

IconButton::~IconButton() = default;

void IconButton::paintButton(juce::Graphics& g, bool over, bool down)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    if (down)
    {
        g.setColour(kPressedTint);
        g.fillRoundedRectangle(1.0f, 1.0f, juce::jmax(0.0f, w - 2.0f), juce::jmax(0.0f, h - 2.0f), kPressedCorner);
    }

    const auto c = ! isEnabled() ? colour::dim : (over || down) ? colour::text : colour::muted;
    const float m = kIconMargin * h;
    drawIcon(g, icon, { m, m, juce::jmax(0.0f, w - 2.0f * m), juce::jmax(0.0f, h - 2.0f * m) }, c);
}

} // namespace ui
