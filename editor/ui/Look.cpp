/*
 * Sets the pop-up menu and tooltip colours once, at construction, and overrides only the menu's
 * background and font. All other drawing falls back to the dark scheme of the base class.
 */
#include "editor/ui/Look.h"

#include "editor/ui/Colours.h"
#include "editor/ui/Font.h"

namespace ui
{

Look::Look()
{
    setColour(juce::PopupMenu::backgroundColourId, colour::panel);
    setColour(juce::PopupMenu::textColourId, colour::text);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0x40e0853a));
    setColour(juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    setColour(juce::TooltipWindow::backgroundColourId, colour::panel);
    setColour(juce::TooltipWindow::textColourId, colour::text);
    setColour(juce::TooltipWindow::outlineColourId, colour::outline);
}

void Look::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.fillAll(colour::panel);
    g.setColour(colour::outline);
    // The border lies inside the menu's bounds.
    g.drawRect(juce::Rectangle<float>(0.0f, 0.0f, (float) width, (float) height), 1.0f);
}

juce::Font Look::getPopupMenuFont()
{
    // Uses the toolkit's family at 15 px, the same size style() gives text fields.
    return font(15.0f, false);
}

} // namespace ui
