// The palette, font, look, text-field style, icons and the three buttons,
// checked on what they paint.
#include <gtest/gtest.h>

#include "editor/ui/Toolkit.h"
#include "tests/editor/ToolkitTestSupport.h"

namespace
{

using juce::Colour;
using juce::Image;
using toolkit_test::inkBounds;

// Every fully covered pixel inside the area has the given colour, and
// there is at least one.
::testing::AssertionResult solidPixelsAre(const Image& image, juce::Rectangle<int> area, Colour expected)
{
    // Only fully opaque pixels are counted and compared, so anti-aliased edge pixels, whose alpha
    // is below 0xff, never fail the check; the count of zero is rejected so that an area left
    // blank cannot pass.
    int solid = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            if (c.getAlpha() != 0xff)
                continue;
            ++solid;
            if (c != expected)
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is "
                                                     << c.toDisplayString(true) << ", not "
                                                     << expected.toDisplayString(true);
        }
    if (solid == 0)
        return ::testing::AssertionFailure() << "no fully covered pixel";
    return ::testing::AssertionSuccess();
}

// Calls paintButton directly on a transparent image of the button's size, so the hover and pressed
// states come from the test's arguments rather than from any real mouse.
template <typename ButtonType>
Image paintButton(ButtonType& b, bool over, bool down)
{
    Image image(Image::ARGB, b.getWidth(), b.getHeight(), true);
    juce::Graphics g(image);
    b.paintButton(g, over, down);
    return image;
}

TEST(ToolkitFont, OneInstalledFamilyInTwoWeights)
{
    // Both weights at height 15 must share one family name and differ only in the "Regular" or
    // "Bold" style.
    const auto regular = ui::font(15.0f, false);
    const auto bold = ui::font(15.0f, true);

    EXPECT_EQ(regular.getTypefaceName(), bold.getTypefaceName());
    EXPECT_EQ(regular.getTypefaceStyle(), "Regular");
    EXPECT_EQ(bold.getTypefaceStyle(), "Bold");
    EXPECT_FLOAT_EQ(regular.getHeight(), 15.0f);

    // The family must be one the system has, or the text would be drawn in a
    // fallback face without its bold weight.
    EXPECT_TRUE(juce::Font::findAllTypefaceNames().contains(regular.getTypefaceName()));
    // The typeface actually resolved must carry the requested name, and the bold text must measure
    // wider than the regular text, which shows that the bold weight really differs.
    EXPECT_EQ(regular.getTypefacePtr()->getName(), regular.getTypefaceName());
    EXPECT_GT(bold.getStringWidthFloat("Save As"), regular.getStringWidthFloat("Save As"));
}

TEST(ToolkitLook, MenusAndTooltipsInThePalette)
{
    ui::Look look;
    // Each pair is a colour id and its expected ARGB; 0x40e0853a is the accent colour 0xe0853a at
    // alpha 0x40, so the menu highlight is a faint accent tint.
    const std::pair<int, juce::uint32> colours[] = {
        { juce::PopupMenu::backgroundColourId, 0xff222427 },
        { juce::PopupMenu::textColourId, 0xffdcdcdc },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x40e0853a },
        { juce::PopupMenu::highlightedTextColourId, 0xffffffff },
        { juce::TooltipWindow::backgroundColourId, 0xff222427 },
        { juce::TooltipWindow::textColourId, 0xffdcdcdc },
        { juce::TooltipWindow::outlineColourId, 0xff34373b },
    };
    // std::hex makes a failure report the colour id in hex.
    for (const auto& [id, argb] : colours)
        EXPECT_EQ(look.findColour(id), Colour(argb)) << std::hex << id;

    EXPECT_EQ(look.getPopupMenuFont(), ui::font(15.0f, false));
}

TEST(ToolkitLook, MenuBorderLiesOnTheMenusOwnEdge)
{
    ui::Look look;
    Image image(Image::ARGB, 60, 30, true);
    {
        juce::Graphics g(image);
        look.drawPopupMenuBackground(g, 60, 30);
    }
    // These are the four corners and four edge midpoints, all in the outermost row or column; they
    // must be exactly the outline colour, so the border is drawn on the edge pixels and not half a
    // pixel outside them.
    for (auto [x, y] : { std::pair { 0, 0 }, { 59, 29 }, { 30, 0 }, { 0, 15 }, { 59, 15 }, { 30, 29 } })
        EXPECT_EQ(image.getPixelAt(x, y), ui::colour::outline) << x << "," << y;
    // One pixel in from each corner and the centre must already be the panel colour, so the border
    // is exactly one pixel wide.
    for (auto [x, y] : { std::pair { 1, 1 }, { 58, 28 }, { 30, 15 } })
        EXPECT_EQ(image.getPixelAt(x, y), ui::colour::panel) << x << "," << y;
}

TEST(ToolkitStyle, FieldTakesFontColoursAndIndents)
{
    juce::TextEditor field;
    ui::style(field);

    EXPECT_EQ(field.getFont(), ui::font(15.0f, false));
    EXPECT_EQ(field.findColour(juce::TextEditor::backgroundColourId), Colour(0xff141517));
    EXPECT_EQ(field.findColour(juce::TextEditor::outlineColourId), Colour(0xff34373b));
    EXPECT_EQ(field.findColour(juce::TextEditor::focusedOutlineColourId), Colour(0xcce0853a));
    EXPECT_EQ(field.findColour(juce::TextEditor::textColourId), Colour(0xffdcdcdc));
    EXPECT_EQ(field.findColour(juce::TextEditor::highlightColourId), Colour(0x59e0853a));
    EXPECT_EQ(field.findColour(juce::CaretComponent::caretColourId), Colour(0xffe0853a));
    EXPECT_EQ(field.getLeftIndent(), 10);
    EXPECT_EQ(field.getTopIndent(), 6);
}

// Takes the icon as an int and casts it, so tests can also pass values outside the named icons;
// the image may be larger than the area the icon is drawn in.
Image drawnIcon(int icon, juce::Rectangle<float> area, int w, int h)
{
    Image image(Image::ARGB, w, h, true);
    juce::Graphics g(image);
    ui::drawIcon(g, static_cast<ui::Icon>(icon), area, juce::Colours::white);
    return image;
}

TEST(ToolkitIcons, EveryIconDrawsInTheCentredSquareOfAWideArea)
{
    // Covers the values 0 to 6, while UnknownIconDrawsNothing shows that 7 and -1 draw nothing.
    for (int icon = 0; icon <= 6; ++icon)
    {
        SCOPED_TRACE(icon);
        // A 120 x 40 area: the icon's square is (40, 0, 40, 40).
        const auto ink = inkBounds(drawnIcon(icon, { 0, 0, 120, 40 }, 120, 40));
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_GE(ink.getX(), 40);
        EXPECT_LE(ink.getRight(), 80);
        EXPECT_NEAR(ink.getCentreX(), 60, 2);
    }
    // The cross is as wide as it is high: not stretched.
    const auto cross = inkBounds(drawnIcon(5, { 0, 0, 120, 40 }, 120, 40));
    EXPECT_EQ(cross.getWidth(), cross.getHeight());
    EXPECT_NEAR(cross.getCentreY(), 20, 1);
}

TEST(ToolkitIcons, UnknownIconDrawsNothing)
{
    // Out-of-range values, on either side of the icons, must leave the image empty rather than
    // falling back to some icon.
    for (int icon : { -1, 7, 100 })
        EXPECT_TRUE(inkBounds(drawnIcon(icon, { 0, 0, 40, 40 }, 40, 40)).isEmpty()) << icon;
}

TEST(ToolkitIcons, StrokeNeverThinnerThanItsFloor)
{
    // Strokes are 0.09 s thick, but at least 1.2 px. The ink down one column
    // of the List icon's top line adds up to the stroke's thickness.
    struct Case
    {
        float side, thickness;
    };
    // Worked thicknesses: 30 × 0.09 gives 2.7 and 20 × 0.09 gives 1.8, while 12 × 0.09 is 1.08 and
    // 10 × 0.09 is 0.9, and both of those are raised to the 1.2 floor.
    for (const auto& c : { Case { 30.0f, 2.7f }, Case { 20.0f, 1.8f }, Case { 12.0f, 1.2f }, Case { 10.0f, 1.2f } })
    {
        SCOPED_TRACE(c.side);
        const auto image = drawnIcon(2, { 0.0f, 0.0f, c.side, c.side }, 40, 40);
        const int column = (int) (0.5f * c.side);
        // Only rows above 0.41 of the side are summed, so that only the top line of icon 2
        // contributes; adding the alpha of each pixel gives its coverage in pixels, so an
        // anti-aliased 2.7-pixel stroke sums to about 2.7.
        const int aboveMiddleLine = juce::roundToInt(0.41f * c.side);
        float ink = 0.0f;
        for (int y = 0; y < aboveMiddleLine; ++y)
            ink += image.getPixelAt(column, y).getFloatAlpha();
        EXPECT_NEAR(ink, c.thickness, 0.05f);
    }
}

TEST(ToolkitIconButton, IconColourFollowsTheState)
{
    juce::Component holder;
    ui::IconButton button("Close", ui::Icon::Close);
    holder.addAndMakeVisible(button);
    button.setSize(30, 30);
    // The name passed to the constructor serves as both the tooltip and the button text.
    EXPECT_EQ(button.getTooltip(), "Close");
    EXPECT_EQ(button.getButtonText(), "Close");

    // This 22 × 22 square sits inside the 30 × 30 button, leaving a 4-pixel margin on each side.
    const juce::Rectangle<int> iconArea(4, 4, 22, 22);
    EXPECT_TRUE(solidPixelsAre(paintButton(button, false, false), iconArea, ui::colour::muted));
    EXPECT_TRUE(solidPixelsAre(paintButton(button, true, false), iconArea, ui::colour::text));

    // Held down: the same bright icon over a faint rounded tint.
    const auto down = paintButton(button, true, true);
    EXPECT_TRUE(solidPixelsAre(down, iconArea, ui::colour::text));
    // Pixel (2,15) lies left of the icon; its alpha of 0x0f when pressed, against 0 when only
    // hovered, shows that the tint appears only while the button is held.
    EXPECT_EQ(down.getPixelAt(2, 15).getAlpha(), 0x0f);
    EXPECT_EQ(paintButton(button, true, false).getPixelAt(2, 15).getAlpha(), 0);

    // Disabled through its parent: dim, however the mouse is.
    holder.setEnabled(false);
    EXPECT_TRUE(solidPixelsAre(paintButton(button, true, false), iconArea, ui::colour::dim));
}

TEST(ToolkitFlatButton, FillForEveryStyleAndState)
{
    struct Case
    {
        bool primary, enabled, over, down;
        juce::uint32 fill;
    };
    // Each disabled fill is the enabled resting fill at alpha 0x59, and it stays the same whether
    // or not the button is hovered or pressed.
    const Case cases[] = {
        { true, true, false, false, 0xffe0853a },  { true, true, true, false, 0xffe3924f },
        { true, true, true, true, 0xffba6e30 },    { true, false, false, false, 0x59e0853a },
        { true, false, true, true, 0x59e0853a },   { false, true, false, false, 0xff2a2d31 },
        { false, true, true, false, 0xff404347 },  { false, true, true, true, 0xff232528 },
        { false, false, false, false, 0x592a2d31 }, { false, false, true, false, 0x592a2d31 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.primary ? "primary" : "secondary") + (c.enabled ? "" : " disabled")
                     + (c.over ? " over" : "") + (c.down ? " down" : ""));
        ui::FlatButton button("Save", c.primary);
        button.setSize(110, 34);
        button.setEnabled(c.enabled);
        // Above the text, away from the rounded corners and the outline.
        const auto got = paintButton(button, c.over, c.down).getPixelAt(55, 3);
        const Colour want(c.fill);
        EXPECT_EQ(got.getAlpha(), want.getAlpha());
        // A translucent fill comes back through premultiplied storage.
        const int tolerance = want.getAlpha() == 0xff ? 0 : 2;
        EXPECT_NEAR(got.getRed(), want.getRed(), tolerance);
        EXPECT_NEAR(got.getGreen(), want.getGreen(), tolerance);
        EXPECT_NEAR(got.getBlue(), want.getBlue(), tolerance);
    }
}

TEST(ToolkitFlatButton, SecondaryHasAnOutlineAndPrimaryNone)
{
    ui::FlatButton secondary("Cancel", false), primary("OK", true);
    secondary.setSize(110, 34);
    primary.setSize(110, 34);
    // Column 0 at mid-height (row 17 of 34) must be the outline colour for the secondary button.
    EXPECT_EQ(paintButton(secondary, false, false).getPixelAt(0, 17), ui::colour::outline);
    // The primary fill starts half a pixel in, so its edge column is half covered.
    const auto edge = paintButton(primary, false, false).getPixelAt(0, 17);
    // 0x80 is about half of 0xff, which matches a fill edge that lies half a pixel in.
    EXPECT_NEAR(edge.getAlpha(), 0x80, 3);
    EXPECT_EQ(paintButton(primary, false, false).getPixelAt(1, 17), ui::colour::accent);
}

TEST(ToolkitTextTab, ToggleStateGivesWhiteTextAndTheAccentBar)
{
    ui::TextTab tab("KEYS");
    tab.setSize(80, 32);
    // Rows 0 to 28 hold the text; row 29 is a gap and rows 30 and 31 are where the bar goes.
    const juce::Rectangle<int> textArea(0, 0, 80, 29);

    const auto rest = paintButton(tab, false, false);
    EXPECT_TRUE(solidPixelsAre(rest, textArea, ui::colour::muted));
    EXPECT_TRUE(solidPixelsAre(paintButton(tab, true, false), textArea, ui::colour::text));
    // When untoggled, row 31 is transparent, so no bar is drawn.
    EXPECT_EQ(rest.getPixelAt(40, 31).getAlpha(), 0);

    tab.setToggleState(true, juce::dontSendNotification);
    for (bool over : { false, true })
    {
        const auto on = paintButton(tab, over, false);
        EXPECT_TRUE(solidPixelsAre(on, textArea, juce::Colours::white));
        // The bar: rows 30 and 31 under the middle 56 %, columns 17.6 .. 62.4.
        EXPECT_TRUE(solidPixelsAre(on, { 18, 30, 44, 2 }, ui::colour::accent));
        // solidPixelsAre skips pixels that are not opaque, so these exact checks confirm that the
        // bar's end columns, 18 and 61, are fully covered.
        EXPECT_EQ(on.getPixelAt(18, 30), ui::colour::accent);
        EXPECT_EQ(on.getPixelAt(61, 31), ui::colour::accent);
        // Columns 16 and 63 lie just outside the bar, and row 29 is the empty gap between the text
        // and the bar.
        EXPECT_EQ(on.getPixelAt(16, 31).getAlpha(), 0);
        EXPECT_EQ(on.getPixelAt(63, 31).getAlpha(), 0);
        EXPECT_EQ(on.getPixelAt(40, 29).getAlpha(), 0);
    }
}

TEST(ToolkitTextTab, BarTakesTheWholeHeightOfAFlatTab)
{
    ui::TextTab tab("EDIT");
    // With a height of 1 there is no room below the text, so the bar fills the tab's only row.
    tab.setSize(50, 1);
    tab.setToggleState(true, juce::dontSendNotification);
    EXPECT_EQ(paintButton(tab, false, false).getPixelAt(25, 0), ui::colour::accent);
}

TEST(ToolkitTextTab, DisabledTabLooksTheSame)
{
    juce::Component holder;
    ui::TextTab tab("EDIT");
    holder.addAndMakeVisible(tab);
    tab.setSize(80, 32);
    tab.setToggleState(true, juce::dontSendNotification);
    const auto enabled = paintButton(tab, false, false);
    holder.setEnabled(false);
    const auto disabled = paintButton(tab, false, false);

    // ASSERT_EQ stops at the first differing pixel, so a mismatch gives one failure rather than
    // one for each of the 2560 pixels.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(enabled.getPixelAt(x, y), disabled.getPixelAt(x, y)) << x << "," << y;
}

} // namespace
