/*
 * Checks the editor the processor builds: its four child views, its starting 1600 × 900 size, and
 * its resize limits locked to 16:9. It checks that the play view is letterboxed with the preset
 * bar riding on it, while the edit and key pages span the full width below the bar. It also covers
 * tab switching between the three pages, and overlays that cover the editor and are deleted with
 * it. Each test gets a fresh processor and editor. The accessors find children by type and
 * dereference the result, so they assume each child exists.
 */
#include <memory>

#include <gtest/gtest.h>

#include "editor/EditPanel.h"
#include "editor/KeyTablePanel.h"
#include "editor/MarloEditor.h"
#include "editor/PlayView.h"
#include "editor/PresetBar.h"
#include "editor/ui/Toolkit.h"
#include "processor/MarloAudioProcessor.h"
#include "tests/editor/EditorTestSupport.h"

namespace
{

using Rect = juce::Rectangle<int>;

class EditorShellTest : public ::testing::Test
{
protected:
    std::unique_ptr<MarloAudioProcessor> processor = std::make_unique<MarloAudioProcessor>();
    // The editor is declared after the processor, so it is destroyed before the processor it was
    // made from.
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor->createEditor() };

    PlayView& playView() { return *findChild<PlayView>(*editor); }
    EditPanel& editPanel() { return *findChild<EditPanel>(*editor); }
    KeyTablePanel& keyTablePanel() { return *findChild<KeyTablePanel>(*editor); }
    PresetBar& bar() { return *findChild<PresetBar>(*editor); }

    // Which page shows, as 0, 1 or 2; -1 when not exactly one does.
    int shownPage()
    {
        const bool shown[] = { playView().isVisible(), editPanel().isVisible(), keyTablePanel().isVisible() };
        // The bools add as 0 or 1, so any sum other than 1 means no page or several pages are
        // shown.
        if (shown[0] + shown[1] + shown[2] != 1)
            return -1;
        return shown[0] ? 0 : shown[1] ? 1 : 2;
    }
};

TEST_F(EditorShellTest, ProcessorBuildsTheEditor)
{
    EXPECT_TRUE(processor->hasEditor());
    ASSERT_NE(dynamic_cast<MarloEditor*>(editor.get()), nullptr);
    ASSERT_NE(findChild<PlayView>(*editor), nullptr);
    ASSERT_NE(findChild<EditPanel>(*editor), nullptr);
    ASSERT_NE(findChild<KeyTablePanel>(*editor), nullptr);
    ASSERT_NE(findChild<PresetBar>(*editor), nullptr);
}

TEST_F(EditorShellTest, StartsAtSixteenByNineWithinItsLimits)
{
    EXPECT_EQ(editor->getWidth(), 1600);
    EXPECT_EQ(editor->getHeight(), 900);
    EXPECT_TRUE(editor->isResizable());
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    EXPECT_EQ(constrainer->getMinimumWidth(), 800);
    EXPECT_EQ(constrainer->getMinimumHeight(), 450);
    EXPECT_EQ(constrainer->getMaximumWidth(), 3200);
    EXPECT_EQ(constrainer->getMaximumHeight(), 1800);
    // 1.7777778f is 16/9 rounded to float and then widened, so the exact match expects the ratio
    // to be stored from a float.
    EXPECT_EQ(constrainer->getFixedAspectRatio(), static_cast<double>(1.7777778f));

    // The host's resizing goes through the constrainer.
    editor->setBoundsConstrained({ 0, 0, 5000, 900 });
    // A 5000-wide request at height 900 is cut to at most 3200 and brought back to 16:9.
    EXPECT_LE(editor->getWidth(), 3200);
    EXPECT_NEAR(static_cast<double>(editor->getWidth()) / editor->getHeight(), 16.0 / 9.0, 0.01);

    // The bar lies above the pages.
    EXPECT_GT(editor->getIndexOfChildComponent(&bar()), editor->getIndexOfChildComponent(&keyTablePanel()));
    EXPECT_GT(editor->getIndexOfChildComponent(&keyTablePanel()), editor->getIndexOfChildComponent(&playView()));
}

TEST_F(EditorShellTest, LayoutLetterboxesThePictureAndSpansThePages)
{
    struct Case
    {
        int width, height;
        Rect picture, bar, pages;
    };
    // 2000 × 900 is wider than 16:9, so the picture stays 1600 × 900, centred with 200 px bands,
    // and the bar takes the picture's x and width. 1000 × 900 is taller, so the picture is 1000 ×
    // 562 at y (900 − 562) / 2 = 169. The bar grows with the picture's height but is never below
    // 32 in these cases. At 20 × 10 the pages get height 0 rather than a negative one.
    const Case cases[] = {
        { 1600, 900, { 0, 0, 1600, 900 }, { 0, 0, 1600, 38 }, { 0, 38, 1600, 862 } },
        { 800, 450, { 0, 0, 800, 450 }, { 0, 0, 800, 32 }, { 0, 32, 800, 418 } },
        { 3200, 1800, { 0, 0, 3200, 1800 }, { 0, 0, 3200, 44 }, { 0, 44, 3200, 1756 } },
        { 2000, 900, { 200, 0, 1600, 900 }, { 200, 0, 1600, 38 }, { 0, 38, 2000, 862 } },
        { 1000, 900, { 0, 169, 1000, 562 }, { 0, 169, 1000, 32 }, { 0, 32, 1000, 868 } },
        { 20, 10, { 1, 0, 18, 10 }, { 1, 0, 18, 32 }, { 0, 32, 20, 0 } },
    };
    for (const auto& c : cases)
    {
        editor->setSize(c.width, c.height);
        EXPECT_EQ(playView().getBounds(), c.picture) << c.width << " x " << c.height;
        EXPECT_EQ(bar().getBounds(), c.bar) << c.width << " x " << c.height;
        EXPECT_EQ(editPanel().getBounds(), c.pages) << c.width << " x " << c.height;
        EXPECT_EQ(keyTablePanel().getBounds(), c.pages) << c.width << " x " << c.height;
    }
}

TEST_F(EditorShellTest, LetterboxBandsAreBlack)
{
    editor->setSize(2000, 900);
    const auto shot = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    // The x values sample both 200 px bands, including their inner edges at 199 and 1800, at mid
    // height.
    for (const int x : { 0, 100, 199, 1800, 1999 })
        EXPECT_EQ(shot.getPixelAt(x, 450), juce::Colour(0xff000000)) << x;
}

TEST_F(EditorShellTest, TabsSwitchPages)
{
    struct Case
    {
        int from;   // page shown before the click
        int tab;    // 1 = "EDIT", 2 = "KEYS"
        int to;
    };
    // Pressing the tab of the page already shown goes back to the play view, page 0. Pressing the
    // other tab switches straight to its page.
    const Case cases[] = {
        { 0, 1, 1 }, { 0, 2, 2 }, { 1, 1, 0 }, { 1, 2, 2 }, { 2, 1, 1 }, { 2, 2, 0 },
    };
    // The test calls the bar's tab handler directly instead of clicking the tab buttons.
    ASSERT_TRUE(bar().onTab);
    EXPECT_EQ(shownPage(), 0);
    EXPECT_FALSE(bar().editTab.getToggleState());
    EXPECT_FALSE(bar().keysTab.getToggleState());
    for (const auto& c : cases)
    {
        // Reach the starting page from the play view.
        if (shownPage() != 0)
            bar().onTab(shownPage());
        ASSERT_EQ(shownPage(), 0);
        if (c.from != 0)
            bar().onTab(c.from);
        ASSERT_EQ(shownPage(), c.from);

        bar().onTab(c.tab);
        EXPECT_EQ(shownPage(), c.to) << c.from << " then tab " << c.tab;
        EXPECT_EQ(bar().editTab.getToggleState(), c.to == 1) << c.from << " then tab " << c.tab;
        EXPECT_EQ(bar().keysTab.getToggleState(), c.to == 2) << c.from << " then tab " << c.tab;
        EXPECT_TRUE(bar().isVisible());
    }
}

TEST_F(EditorShellTest, ResizingKeepsThePageShown)
{
    bar().onTab(2);
    editor->setSize(800, 450);
    editor->setSize(3200, 1800);
    EXPECT_EQ(shownPage(), 2);
    EXPECT_TRUE(bar().keysTab.getToggleState());
}

TEST_F(EditorShellTest, OverlayCoversTheEditorAndGoesWithIt)
{
    bool closed = false;
    auto content = std::make_unique<juce::Component>();
    juce::Component::SafePointer<juce::Component> contentAlive(content.get());
    // The overlay takes ownership of the content. contentAlive and overlayAlive later show that
    // both were deleted.
    auto* overlay = ui::Overlay::show(*editor, std::move(content), "Test");
    ASSERT_NE(overlay, nullptr);
    overlay->onClose = [&closed] { closed = true; };
    juce::Component::SafePointer<juce::Component> overlayAlive(overlay);
    EXPECT_EQ(overlay->getBounds(), editor->getLocalBounds());

    for (const auto& size : { Rect(0, 0, 2000, 900), Rect(0, 0, 800, 450), Rect(0, 0, 3200, 1800) })
    {
        editor->setSize(size.getWidth(), size.getHeight());
        EXPECT_EQ(overlay->getBounds(), size);
    }
    // Laying out the overlay never moves the pages around it.
    EXPECT_EQ(playView().getBounds(), Rect(0, 0, 3200, 1800));

    editor.reset();
    EXPECT_EQ(overlayAlive.getComponent(), nullptr);
    EXPECT_EQ(contentAlive.getComponent(), nullptr);
    // Deleting the editor takes the overlay with it without running onClose.
    EXPECT_FALSE(closed);
}

TEST_F(EditorShellTest, EveryOpenOverlayGoesWithTheEditor)
{
    // Two overlays are open at once, and both must be deleted with the editor.
    juce::Component::SafePointer<juce::Component> first(
        ui::Overlay::show(*editor, std::make_unique<juce::Component>(), "First"));
    juce::Component::SafePointer<juce::Component> second(
        ui::Overlay::show(*editor, std::make_unique<juce::Component>(), "Second"));
    ASSERT_NE(first.getComponent(), nullptr);
    ASSERT_NE(second.getComponent(), nullptr);
    editor.reset();
    EXPECT_EQ(first.getComponent(), nullptr);
    EXPECT_EQ(second.getComponent(), nullptr);
}

} // namespace
