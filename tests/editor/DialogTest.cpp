// The dialog inside an overlay: layout, what OK hands on, and the ways out
// that never call back.
#include <cmath>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "editor/ui/Dialog.h"
#include "editor/ui/Font.h"
#include "editor/ui/Overlay.h"
#include "tests/editor/ToolkitTestSupport.h"

namespace
{

using juce::Rectangle;

// Each test owns a 1600 × 900 parent. show() puts a Dialog into an overlay on it and records what
// the callback receives, and whether the overlay was already hidden at that moment.
class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override { parent.setSize(1600, 900); }

    void TearDown() override
    {
        // The message loop runs first so that work posted during the test, such as a deferred
        // deletion, finishes before the remaining children are deleted.
        toolkit_test::runMessageLoopFor(50);
        parent.deleteAllChildren();
    }

    // The overlay takes ownership of the dialog, so the returned reference is usable only while
    // the overlay exists.
    ui::Dialog& show(bool withText, const juce::String& initialText = {})
    {
        auto d = std::make_unique<ui::Dialog>("Name the preset", "Save", withText, initialText,
                                              [this](const juce::String& text)
                                              {
                                                  result = text;
                                                  // A null overlay counts as not hidden, so the flag
                                                  // is true only when the overlay still existed but
                                                  // was no longer visible.
                                                  overlayHiddenAtCallback = overlay != nullptr && ! overlay->isVisible();
                                              });
        // The reference is taken before the move, since d is empty afterwards.
        auto& dialog = *d;
        overlay = ui::Overlay::show(parent, std::move(d), "Save As");
        return dialog;
    }

    // The overlay counts as gone once its SafePointer reads null, which happens when the component
    // is deleted.
    bool waitForDeletion() { return toolkit_test::runMessageLoopUntil([this] { return overlay == nullptr; }); }

    juce::Component parent;
    juce::Component::SafePointer<ui::Overlay> overlay;
    // Empty means the callback never ran. An empty string means it ran with no text.
    std::optional<juce::String> result;
    bool overlayHiddenAtCallback = false;
};

TEST_F(DialogTest, LayoutWithAndWithoutTheTextField)
{
    struct Case
    {
        bool withText;
        Rectangle<int> size, field, ok, cancel;
    };
    // The field makes the dialog 36 px taller, 132 against 96. It sits at y 30 and pushes the
    // button row from y 62 to 98. OK is 110 wide at the right edge, and Cancel ends 10 px to its
    // left, at x 150.
    const Case cases[] = {
        { true, { 0, 0, 380, 132 }, { 0, 30, 380, 34 }, { 270, 98, 110, 34 }, { 150, 98, 110, 34 } },
        { false, { 0, 0, 380, 96 }, {}, { 270, 62, 110, 34 }, { 150, 62, 110, 34 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.withText ? "with text" : "message only");
        ui::Dialog dialog("Message", "OK", c.withText, "Name", nullptr);
        EXPECT_EQ(dialog.getLocalBounds(), c.size);
        // The field is made a child only when the dialog asks for text, so its bounds are checked
        // only in that case.
        EXPECT_EQ(dialog.editor.getParentComponent() == &dialog, c.withText);
        if (c.withText)
        {
            EXPECT_EQ(dialog.editor.getBounds(), c.field);
        }
        EXPECT_EQ(dialog.ok.getBounds(), c.ok);
        EXPECT_EQ(dialog.cancel.getBounds(), c.cancel);
        EXPECT_EQ(dialog.ok.getButtonText(), "OK");
        EXPECT_TRUE(dialog.ok.primary);
        EXPECT_EQ(dialog.cancel.getButtonText(), "Cancel");
        EXPECT_FALSE(dialog.cancel.primary);
    }
}

TEST_F(DialogTest, ButtonsShareATooNarrowRowFromTheRight)
{
    ui::Dialog dialog("Message", "OK", false, {}, nullptr);
    // At 150 wide, OK keeps its 110 px at the right, so x = 150 − 110 = 40. Cancel takes what is
    // left after the 10 px gap: 30 px from x 0.
    dialog.setSize(150, 40);
    // Lower than the message strip: the button row gets no height.
    EXPECT_EQ(dialog.ok.getBounds(), Rectangle<int>(40, 40, 110, 0));
    dialog.setSize(150, 96);
    EXPECT_EQ(dialog.ok.getBounds(), Rectangle<int>(40, 62, 110, 34));
    EXPECT_EQ(dialog.cancel.getBounds(), Rectangle<int>(0, 62, 30, 34));
}

TEST_F(DialogTest, InitialTextTakesTheToolkitFont)
{
    const juce::String name = "Warm Tines";
    auto& dialog = show(true, name);
    EXPECT_EQ(dialog.editor.getText(), name);
    EXPECT_EQ(dialog.editor.getLeftIndent(), 10);
    EXPECT_EQ(dialog.editor.getTopIndent(), 6);

    // The caret after the text stands one text width past the indent, measured
    // in the font the text was given.
    dialog.editor.moveCaretToEnd();
    // The caret's x minus the 10 px left indent gives the rendered width of the text.
    const float textEnd = (float) dialog.editor.getCaretRectangle().getX() - 10.0f;
    EXPECT_NEAR(textEnd, ui::font(15.0f, false).getStringWidthFloat(name), 2.0f);
    // The gap to the 14 pt width must exceed 4 px so that the check can tell the two fonts apart.
    EXPECT_GT(std::abs(textEnd - juce::Font(14.0f).getStringWidthFloat(name)), 4.0f)
        << "a field's own font would leave the caret here";
}

TEST_F(DialogTest, OkHandsOnTheTrimmedTextAfterTheOverlayIsHidden)
{
    auto& dialog = show(true);
    // The leading spaces, the trailing space and the tab must all be gone before the callback sees
    // the text.
    dialog.editor.setText("  Warm Tines \t");
    dialog.ok.triggerClick();

    ASSERT_TRUE(waitForDeletion());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, "Warm Tines");
    EXPECT_TRUE(overlayHiddenAtCallback);
}

TEST_F(DialogTest, ReturnInTheFieldAccepts)
{
    auto& dialog = show(true, "Bright");
    EXPECT_TRUE(dialog.editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));

    ASSERT_TRUE(waitForDeletion());
    EXPECT_EQ(result, juce::String("Bright"));
}

TEST_F(DialogTest, BlankTextIsRefusedAndTheDialogStays)
{
    // Text of spaces only is blank after trimming, so neither OK nor Return may close the dialog.
    auto& dialog = show(true, "   ");
    dialog.ok.triggerClick();
    // The loop runs after each attempt so that any asynchronous close would already have happened
    // before the checks.
    toolkit_test::runMessageLoopFor(100);
    dialog.editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    toolkit_test::runMessageLoopFor(100);

    EXPECT_FALSE(result.has_value());
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
}

TEST_F(DialogTest, MessageDialogHandsOnAnEmptyText)
{
    auto& dialog = show(false);
    dialog.ok.triggerClick();

    ASSERT_TRUE(waitForDeletion());
    // A dialog without a field still calls back on OK, with an empty string rather than no value.
    EXPECT_EQ(result, juce::String());
}

TEST_F(DialogTest, EveryOtherWayOutClosesWithoutCallingBack)
{
    // Each way out receives the overlay and the dialog. The last one presses the overlay at (10,
    // 10) in the overlay's own pixels.
    const std::pair<const char*, std::function<void(ui::Overlay&, ui::Dialog&)>> ways[] = {
        { "Cancel", [](ui::Overlay&, ui::Dialog& d) { d.cancel.triggerClick(); } },
        { "Escape", [](ui::Overlay& o, ui::Dialog&) { o.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); } },
        { "close button", [](ui::Overlay& o, ui::Dialog&) { o.closeButton.triggerClick(); } },
        { "press beside", [](ui::Overlay& o, ui::Dialog&) { o.mouseDown(toolkit_test::pressAt(o, { 10, 10 })); } },
    };

    for (const auto& [name, leave] : ways)
    {
        SCOPED_TRACE(name);
        // The fixture's result is shared across iterations, so it is cleared before each new
        // dialog.
        result.reset();
        auto& dialog = show(true, "Warm Tines");
        leave(*overlay, dialog);
        ASSERT_TRUE(waitForDeletion());
        // A further short loop gives a late callback the chance to show up.
        toolkit_test::runMessageLoopFor(20);
        EXPECT_FALSE(result.has_value());
    }
}

TEST_F(DialogTest, OutsideAnOverlayNothingHappens)
{
    bool called = false;
    // This dialog sits directly in the parent rather than in an overlay, so accept, OK and Cancel
    // must neither call back nor hide it.
    ui::Dialog dialog("Message", "OK", true, "Name", [&](const juce::String&) { called = true; });
    parent.addAndMakeVisible(dialog);

    dialog.accept();
    dialog.ok.triggerClick();
    dialog.cancel.triggerClick();
    toolkit_test::runMessageLoopFor(100);

    EXPECT_FALSE(called);
    EXPECT_TRUE(dialog.isVisible());
    // The dialog lives on the stack, so it is taken out before TearDown's deleteAllChildren would
    // try to delete it.
    parent.removeChildComponent(&dialog);
}

} // namespace
