/*
 * Draws a flat rounded button in two styles. A primary button is filled with the accent and
 * carries dark bold text; a secondary one has a dark fill, a 1 px outline and light text. fillFor
 * picks the fill from the button's state, and paintButton draws the fill, the outline where one
 * applies, and the centred label.
 */
#include "editor/ui/FlatButton.h"

#include "editor/ui/Colours.h"
#include "editor/ui/Font.h"

namespace ui
{
namespace
{

const juce::Colour kSecondaryFill { 0xff2a2d31 };
const juce::Colour kPrimaryText { 0xd9000000 };
constexpr juce::uint8 kDisabledAlpha = 0x59;
constexpr float kDownDarken = 0.2f;
constexpr float kOverBrighten = 0.12f;
constexpr float kCorner = 4.0f;
constexpr float kFontHeight = 14.0f;

// The first of disabled, down and over that holds decides the fill.
juce::Colour fillFor(bool primary, bool enabled, bool over, bool down)
{
    const auto base = primary ? colour::accent : kSecondaryFill;
    // Disabled wins over pressed and hover: a disabled button keeps its base colour at reduced
    // alpha whatever the mouse does.
    if (! enabled)
        return base.withAlpha(kDisabledAlpha);
    if (down)
        return base.darker(kDownDarken);
    if (over)
        return base.brighter(kOverBrighten);
    return base;
}

} // namespace

FlatButton::FlatButton(const juce::String& name, bool isPrimary) : juce::Button(name), primary(isPrimary)
{
}

FlatButton::~FlatButton() = default;

void FlatButton::paintButton(juce::Graphics& g, bool over, bool down)
{
    const bool enabled = isEnabled();
    // Half-pixel inset so the 1 px outline falls on whole pixels.
    const juce::Rectangle<float> a(0.5f, 0.5f, juce::jmax(0.0f, (float) getWidth() - 1.0f),
                                   juce::jmax(0.0f, (float) getHeight() - 1.0f));

    g.setColour(fillFor(primary, enabled, over, down));
    g.fillRoundedRectangle(a, kCorner);

    if (! primary)
    {
        g.setColour(colour::outline);
        g.drawRoundedRectangle(a, kCorner, 1.0f);
    }

    // Disabled text is dim in both styles, so it reads as inactive on the faded fill.
    g.setColour(! enabled ? colour::dim : primary ? kPrimaryText : colour::text);
    g.setFont(font(kFontHeight, primary));
    g.drawText(getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}

} // namespace ui
