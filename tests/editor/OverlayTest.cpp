// The overlay's panel geometry, how it is dismissed, and the order of hiding,
// callback and deletion.
#include <optional>

#include <gtest/gtest.h>

#include "editor/ui/Overlay.h"
#include "tests/editor/ToolkitTestSupport.h"

namespace
{

using juce::Rectangle;

// The overlay reads this size when laying out its panel; a width of 0 makes it choose a width
// itself, as the geometry cases show.
std::unique_ptr<juce::Component> contentOfSize(int w, int h)
{
    auto c = std::make_unique<juce::Component>();
    c->setSize(w, h);
    return c;
}

class OverlayTest : public ::testing::Test
{
protected:
    // 1600 x 900 is the size that the panel coordinates in the press cases assume; tests that need
    // other sizes set them themselves.
    void SetUp() override { parent.setSize(1600, 900); }

    void TearDown() override
    {
        // Let pending close calls finish before the parent's children go.
        toolkit_test::runMessageLoopFor(50);
        // Deletes every overlay a test left as a child, whether still open or closed but not yet
        // deleted.
        parent.deleteAllChildren();
    }

    // Every overlay gets the title "Title"; the caller gets a raw pointer and either deletes it,
    // closes it, or leaves it for TearDown.
    ui::Overlay* show(int cw, int ch) { return ui::Overlay::show(parent, contentOfSize(cw, ch), "Title"); }

    juce::Component parent;
};

TEST_F(OverlayTest, ShowCoversTheParentOnTopOfItsOtherChildren)
{
    // A sibling added before show, so finding the overlay as the last child proves it goes on top
    // of existing children.
    juce::Component page;
    parent.addAndMakeVisible(page);
    auto* overlay = show(380, 132);

    EXPECT_EQ(parent.getChildComponent(parent.getNumChildComponents() - 1), overlay);
    EXPECT_EQ(overlay->getBounds(), parent.getLocalBounds());
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->title, "Title");
    EXPECT_EQ(overlay->closeButton.getName(), "Close");
    EXPECT_EQ(overlay->closeButton.getTooltip(), "Close");
    EXPECT_EQ(overlay->content->getParentComponent(), overlay);
    // The page lives on the stack, so it must leave the parent before TearDown's deleteAllChildren
    // would delete it.
    parent.removeChildComponent(&page);
}

TEST_F(OverlayTest, PanelFollowsTheParentAndTheContentSize)
{
    // Parent size, content size, then the expected content and close-button bounds.
    struct Case
    {
        int w, h, cw, ch;
        Rectangle<int> content, close;
    };
    // The rows fit a panel 40 wider and 76 taller than the content, capped at the parent less 40
    // each way and centred, with the content 20 in and 56 down and the close button 14 from the
    // right, 10 down: for 1600 x 900 and 380 x 132, the panel is 420 x 208 at ((1600-420)/2,
    // (900-208)/2) = (590, 346).
    const Case cases[] = {
        // A dialog in the editor at its initial size: panel (590, 346, 420, 208).
        { 1600, 900, 380, 132, { 610, 402, 380, 132 }, { 970, 356, 26, 26 } },
        // No width of its own: a 440 wide panel (580, 362, 440, 176).
        { 1600, 900, 0, 100, { 600, 418, 400, 100 }, { 980, 372, 26, 26 } },
        // ... limited to the parent's width less 40: panel (20, 362, 260, 176).
        { 300, 900, 0, 100, { 40, 418, 220, 100 }, { 240, 372, 26, 26 } },
        // Too big for the smallest editor: panel (20, 20, 760, 410).
        { 800, 450, 760, 520, { 40, 76, 720, 334 }, { 740, 30, 26, 26 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.w) + "x" + juce::String(c.h) + " content " + juce::String(c.cw) + "x" + juce::String(c.ch));
        parent.setSize(c.w, c.h);
        auto* overlay = show(c.cw, c.ch);
        EXPECT_EQ(overlay->content->getBounds(), c.content);
        EXPECT_EQ(overlay->closeButton.getBounds(), c.close);
        // Each case deletes its overlay, so only one is a child when the next is shown.
        delete overlay;
    }
}

TEST_F(OverlayTest, ShrunkContentKeepsItsSizeWhenTheParentGrows)
{
    parent.setSize(800, 450);
    auto* overlay = show(760, 520);
    ASSERT_EQ(overlay->content->getBounds(), Rectangle<int>(40, 76, 720, 334));

    parent.setSize(1600, 900);
    // Resizes the overlay to the grown parent by hand, which lays it out again.
    overlay->setBounds(parent.getLocalBounds());

    // Panel (420, 245, 760, 410) around the 720 x 334 it was given before.
    EXPECT_EQ(overlay->content->getBounds(), Rectangle<int>(440, 301, 720, 334));
}

TEST_F(OverlayTest, OnlyPressesBesideThePanelClose)
{
    // Panel (590, 346, 420, 208): its columns are 590..1009, rows 346..553.
    struct Case
    {
        int x, y;
        bool closes;
    };
    // Each pair straddles one edge of the panel; a press on the panel's outermost column or row
    // keeps it open, one pixel further out closes it.
    const Case cases[] = {
        { 589, 400, true },  { 590, 400, false }, { 1009, 400, false }, { 1010, 400, true },
        { 700, 345, true },  { 700, 346, false }, { 700, 553, false },  { 700, 554, true },
        { 0, 0, true },      { 600, 360, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.x) + ", " + juce::String(c.y));
        auto* overlay = show(380, 132);
        overlay->mouseDown(toolkit_test::pressAt(*overlay, { c.x, c.y }));
        // Closing hides at once, so visibility is checked without turning the message loop.
        EXPECT_EQ(! overlay->isVisible(), c.closes);
        // Overlays that stayed open are deleted here; closed ones delete themselves on a later
        // turn of the loop.
        if (! c.closes)
            delete overlay;
        // Lets each closed overlay finish closing before the next case shows another.
        toolkit_test::runMessageLoopFor(20);
    }
}

TEST_F(OverlayTest, EscapeClosesOnlyWithoutModifiers)
{
    using juce::KeyPress;
    using juce::ModifierKeys;
    struct Case
    {
        KeyPress key;
        bool used;
    };
    const Case cases[] = {
        { KeyPress(KeyPress::escapeKey), true },
        { KeyPress(KeyPress::escapeKey, ModifierKeys::shiftModifier, 0), false },
        { KeyPress(KeyPress::escapeKey, ModifierKeys::ctrlModifier, 0), false },
        { KeyPress(KeyPress::escapeKey, ModifierKeys::altModifier, 0), false },
        { KeyPress(KeyPress::returnKey), false },
        { KeyPress('x'), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key.getTextDescription());
        auto* overlay = show(380, 132);
        // Only plain Escape is used; a false result leaves any other key free for the overlay's
        // parents.
        EXPECT_EQ(overlay->keyPressed(c.key), c.used);
        EXPECT_EQ(! overlay->isVisible(), c.used);
        if (! c.used)
            delete overlay;
        toolkit_test::runMessageLoopFor(20);
    }
}

// On a screen, with a button of the page beneath holding the keys: show hands
// the keyboard to the overlay, so the first Escape the window delivers
// closes it.
TEST_F(OverlayTest, ShowTakesTheKeyboardSoEscapeClosesAtOnce)
{
    juce::TextButton page("Page");
    page.setBounds(10, 10, 80, 30);
    parent.addAndMakeVisible(page);
    // A real window peer is needed for the key to travel the path a user's press takes.
    parent.addToDesktop(0);
    parent.setVisible(true);
    parent.toFront(true);
    auto* peer = parent.getPeer();
    ASSERT_NE(peer, nullptr);
    // Window focus can arrive on a later turn, so the loop keeps asking until the peer has it.
    ASSERT_TRUE(toolkit_test::runMessageLoopUntil([peer] {
        if (! peer->isFocused())
            peer->grabFocus();
        return peer->isFocused();
    }));
    // The page holds the keys first, so the check after show proves the overlay takes them.
    page.grabKeyboardFocus();
    ASSERT_TRUE(page.hasKeyboardFocus(false));

    juce::Component::SafePointer<ui::Overlay> overlay = show(380, 132);
    EXPECT_TRUE(overlay->hasKeyboardFocus(false));

    // The key goes in through the peer, which passes it to the component holding keyboard focus.
    EXPECT_TRUE(peer->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey)));
    // The overlay still exists here: closing deletes it only on a later turn.
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->isVisible());

    parent.removeChildComponent(&page);
    // Takes the window down before TearDown deletes the parent's children.
    parent.removeFromDesktop();
}

TEST_F(OverlayTest, CloseHidesAtOnceAndRunsTheCallbackBeforeTheDeletion)
{
    juce::Component::SafePointer<ui::Overlay> overlay = show(380, 132);
    int calls = 0;
    bool aliveInCallback = false, visibleInCallback = true;
    // The lambda captures the SafePointer by reference, so it sees at call time whether the
    // overlay is still alive.
    overlay->onClose = [&]
    {
        ++calls;
        aliveInCallback = overlay != nullptr;
        visibleInCallback = overlay != nullptr && overlay->isVisible();
    };

    overlay->close();

    // Although onClose is already empty, the callback still runs later, so the call must not
    // depend on the member.
    EXPECT_FALSE(overlay->onClose);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(calls, 0) << "the callback runs from the message loop";
    EXPECT_EQ(overlay->getParentComponent(), &parent) << "deleted only on a later turn";

    // The SafePointer turns null once the overlay is deleted; the flags then show the order hide,
    // callback, delete.
    ASSERT_TRUE(toolkit_test::runMessageLoopUntil([&] { return overlay == nullptr; }));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(aliveInCallback);
    EXPECT_FALSE(visibleInCallback);
    EXPECT_EQ(parent.getNumChildComponents(), 0);
}

TEST_F(OverlayTest, CallbackRunsEvenWhenTheOverlayWasDeletedFirst)
{
    auto* overlay = show(380, 132);
    int calls = 0;
    overlay->onClose = [&] { ++calls; };
    overlay->close();
    // Deleting right after close must neither stop the callback nor let it run twice.
    delete overlay; // as the editor does when it goes first

    EXPECT_TRUE(toolkit_test::runMessageLoopUntil([&] { return calls == 1; }));
    // A further turn of the loop checks that the callback is not run again.
    toolkit_test::runMessageLoopFor(20);
    EXPECT_EQ(calls, 1);
}

TEST_F(OverlayTest, CloseButtonClosesAndDeletes)
{
    juce::Component::SafePointer<ui::Overlay> overlay = show(380, 132);
    // The loop waits because the click, the close and the deletion all finish on later turns.
    overlay->closeButton.triggerClick();
    EXPECT_TRUE(toolkit_test::runMessageLoopUntil([&] { return overlay == nullptr; }));
}

TEST_F(OverlayTest, SeveralOverlaysAreIndependentAndTheNewestIsInFront)
{
    juce::Component::SafePointer<ui::Overlay> first = show(380, 132);
    juce::Component::SafePointer<ui::Overlay> second = show(380, 96);
    // The parent had no other children, so index 1 is the top one and index 0 the first overlay.
    EXPECT_EQ(parent.getChildComponent(1), second.getComponent());

    second->close();
    ASSERT_TRUE(toolkit_test::runMessageLoopUntil([&] { return second == nullptr; }));
    // Closing the newer overlay leaves the older one alive and shown.
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
}

} // namespace
