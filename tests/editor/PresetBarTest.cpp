// The preset bar: layout, the name and modified mark, stepping through the
// library, the "More" menu and the page tabs.
#include <algorithm>
#include <set>
#include <utility>

#include "tests/editor/PresetUiTestSupport.h"

namespace
{

using preset_ui_test::PresetUiTest;
using preset_ui_test::pump;
using preset_ui_test::pumpUntil;
using preset_ui_test::setPlainValue;

using PresetBarTest = PresetUiTest;

struct LayoutCase
{
    int width, height;
    juce::Rectangle<int> previous, browse, next, name, save, more, keys, edit;
};

TEST_F(PresetBarTest, LaysOutTheRowTheNameAndTheTabs)
{
    const LayoutCase cases[] = {
        { 1600, 38, { 10, 6, 26, 26 }, { 36, 6, 26, 26 }, { 62, 6, 26, 26 }, { 94, 6, 414, 26 }, { 514, 6, 26, 26 },
          { 540, 6, 26, 26 }, { 1432, 3, 80, 32 }, { 1512, 3, 80, 32 } },
        { 800, 32, { 10, 6, 20, 20 }, { 30, 6, 20, 20 }, { 50, 6, 20, 20 }, { 76, 6, 444, 20 }, { 526, 6, 20, 20 },
          { 546, 6, 20, 20 }, { 632, 3, 80, 26 }, { 712, 3, 80, 26 } },
        // No room for the row: every button and the name are zero wide.
        { 224, 38, { 10, 6, 0, 26 }, { 10, 6, 0, 26 }, { 10, 6, 0, 26 }, { 16, 6, 0, 26 }, { 10, 6, 0, 26 },
          { 10, 6, 0, 26 }, { 56, 3, 80, 32 }, { 136, 3, 80, 32 } },
        // Just enough for two buttons: previous and browse, nothing else.
        { 264, 38, { 10, 6, 26, 26 }, { 36, 6, 14, 26 }, { 50, 6, 0, 26 }, { 56, 6, 0, 26 }, { 50, 6, 0, 26 },
          { 50, 6, 0, 26 }, { 96, 3, 80, 32 }, { 176, 3, 80, 32 } },
        // Narrower than the tab area: the tabs share what is left.
        { 100, 38, { 10, 6, 0, 26 }, { 10, 6, 0, 26 }, { 10, 6, 0, 26 }, { 16, 6, 0, 26 }, { 10, 6, 0, 26 },
          { 10, 6, 0, 26 }, { 8, 3, 4, 32 }, { 12, 3, 80, 32 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.width) + " x " + juce::String(c.height));
        bar().setBounds(0, 0, c.width, c.height);
        EXPECT_EQ(bar().previousButton.getBounds(), c.previous);
        EXPECT_EQ(bar().browseButton.getBounds(), c.browse);
        EXPECT_EQ(bar().nextButton.getBounds(), c.next);
        EXPECT_EQ(bar().nameButton.getBounds(), c.name);
        EXPECT_EQ(bar().saveButton.getBounds(), c.save);
        EXPECT_EQ(bar().moreButton.getBounds(), c.more);
        EXPECT_EQ(bar().keysTab.getBounds(), c.keys);
        EXPECT_EQ(bar().editTab.getBounds(), c.edit);
    }
}

TEST_F(PresetBarTest, PaintsTheNameBoxAndTheSeparatorsFramingTheName)
{
    bar().setBounds(0, 0, 1600, 38);
    juce::Image image(juce::Image::ARGB, 1600, 38, true);
    {
        juce::Graphics g(image);
        bar().paint(g);
    }

    const auto field = ui::colour::field.getARGB();
    const auto outline = ui::colour::outline.getARGB();
    EXPECT_EQ(image.getPixelAt(89, 20).getARGB(), outline);
    EXPECT_EQ(image.getPixelAt(513, 20).getARGB(), outline);
    EXPECT_EQ(image.getPixelAt(90, 20).getARGB(), field);
    EXPECT_EQ(image.getPixelAt(512, 20).getARGB(), field);
    // The box runs from x 8 to 568; past it lies the bar's gradient.
    EXPECT_EQ(image.getPixelAt(566, 20).getARGB(), field);
    EXPECT_NE(image.getPixelAt(570, 20).getARGB(), field);
    // The dark line along the bottom row.
    EXPECT_LT(image.getPixelAt(800, 37).getRed(), 0x10);
    EXPECT_GT(image.getPixelAt(800, 36).getRed(), 0x15);
}

TEST_F(PresetBarTest, NameButtonShowsUntitledAndKeepsTheMarksSquareForTheMark)
{
    using toolkit_test::inkBounds;
    using toolkit_test::samePixels;

    bar().setBounds(0, 0, 1600, 38);
    auto& button = bar().nameButton;
    const int w = button.getWidth(), h = button.getHeight();
    const juce::Rectangle<int> whole(0, 0, w, h), mark(w - 16, 0, 16, h), name(0, 0, w - 16, h);

    const auto painted = [this, &button](const juce::String& shown, bool modified) {
        bar().shownName = shown;
        bar().shownModified = modified;
        return toolkit_test::snapshot(button);
    };

    // No name reads "Untitled".
    const auto untitled = painted({}, false);
    EXPECT_FALSE(inkBounds(untitled).isEmpty());
    EXPECT_TRUE(samePixels(untitled, painted("Untitled", false), whole));

    // A short name leaves the mark's square empty; the mark fills its middle
    // and leaves the name as it was.
    const auto plain = painted("Soft", false);
    const auto marked = painted("Soft", true);
    EXPECT_TRUE(inkBounds(plain.getClippedImage(mark)).isEmpty());
    const auto star = inkBounds(marked.getClippedImage(mark));
    ASSERT_FALSE(star.isEmpty());
    EXPECT_NEAR(star.getCentreX(), 8, 1);
    EXPECT_TRUE(samePixels(plain, marked, name));

    // A long name runs into the square, until the mark takes it: then the
    // square holds the mark alone and the name is drawn as in a button 16
    // pixels narrower.
    const auto longName = juce::String::repeatedString("x", 200);
    EXPECT_FALSE(inkBounds(painted(longName, false).getClippedImage(mark)).isEmpty());
    const auto longMarked = painted(longName, true);
    EXPECT_TRUE(samePixels(longMarked, marked, mark));
    button.setSize(w - 16, h);
    EXPECT_TRUE(samePixels(longMarked, painted(longName, false), name));
}

TEST_F(PresetBarTest, StartsUntitledAndUnmodified)
{
    bar().timerCallback();
    EXPECT_TRUE(bar().shownName.isEmpty());
    EXPECT_FALSE(bar().shownModified);

    std::vector<PresetInfo> list;
    EXPECT_EQ(bar().currentInfo(list), nullptr);
    EXPECT_EQ(list.size(), 4u);
}

TEST_F(PresetBarTest, StepsFromNothingToTheFirstOrTheLastEntry)
{
    saveUser("Alpha");
    saveUser("Zeta");

    library().current = {};
    bar().step(+1);
    EXPECT_EQ(library().current, juce::String("Mark I"));
    EXPECT_EQ(bar().shownName, juce::String("Mark I"));

    library().current = {};
    bar().step(-1);
    EXPECT_EQ(library().current, juce::String("Zeta"));
    EXPECT_EQ(bar().shownName, juce::String("Zeta"));
}

TEST_F(PresetBarTest, WrapsAroundTheWholeListBothWays)
{
    saveUser("Alpha");
    saveUser("Zeta");

    bar().step(+1); // Zeta is current after the saves; next wraps to the first
    EXPECT_EQ(library().current, juce::String("Mark I"));

    bar().step(-1);
    EXPECT_EQ(library().current, juce::String("Zeta"));

    bar().step(-1);
    EXPECT_EQ(library().current, juce::String("Alpha"));

    bar().step(-1);
    EXPECT_EQ(library().current, juce::String("Korvo + Tri-Stereo Chorus"));
}

TEST_F(PresetBarTest, ButtonsStepThroughTheLibrary)
{
    click(bar().nextButton);
    EXPECT_EQ(library().current, juce::String("Mark I"));
    click(bar().nextButton);
    EXPECT_EQ(library().current, juce::String("Mark II"));
    click(bar().previousButton);
    click(bar().previousButton);
    EXPECT_EQ(library().current, juce::String("Korvo + Tri-Stereo Chorus"));
}

TEST_F(PresetBarTest, ModifiedMarkFollowsTheSoundWithinAQuarterSecond)
{
    bar().step(+1);
    EXPECT_FALSE(bar().shownModified);

    const float before = preset_ui_test::plainValue(processor, "volume");
    setPlainValue(processor, "volume", before - 0.2f);
    // The bar's own timer picks it up.
    EXPECT_TRUE(pumpUntil([this] { return bar().shownModified; }, 2000));

    setPlainValue(processor, "volume", before);
    EXPECT_TRUE(pumpUntil([this] { return !bar().shownModified; }, 2000));
    EXPECT_EQ(bar().shownName, juce::String("Mark I"));
}

TEST_F(PresetBarTest, ModifiedMarkCoversTheKeyTuning)
{
    bar().step(+1);
    auto tables = processor.keyTuning;
    tables[0].levelDb[10] += 1.0f;
    processor.setKeyTuning(tables);
    bar().timerCallback();
    EXPECT_TRUE(bar().shownModified);
}

TEST_F(PresetBarTest, ACurrentNameMatchingNoEntryIsShownButCountsAsNone)
{
    saveUser("Gone");
    ASSERT_TRUE(userEntry("Gone").file.deleteFile());

    bar().timerCallback();
    EXPECT_EQ(bar().shownName, juce::String("Gone"));

    std::vector<PresetInfo> list;
    EXPECT_EQ(bar().currentInfo(list), nullptr);

    bar().step(+1);
    EXPECT_EQ(library().current, juce::String("Mark I"));

    library().current = "Gone";
    bar().step(-1);
    EXPECT_EQ(library().current, juce::String("Korvo + Tri-Stereo Chorus"));
}

TEST_F(PresetBarTest, CurrentEntryIsFoundByExactName)
{
    saveUser("soft");
    library().current = "Soft";
    std::vector<PresetInfo> list;
    EXPECT_EQ(bar().currentInfo(list), nullptr);

    library().current = "soft";
    const auto* cur = bar().currentInfo(list);
    ASSERT_NE(cur, nullptr);
    EXPECT_EQ(cur->name, juce::String("soft"));
    EXPECT_FALSE(cur->factory);
}

struct MenuRow
{
    int id;
    juce::String text;
    bool enabled;
};

std::vector<MenuRow> rowsOf(const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;

    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_FALSE(item.isTicked);
        rows.push_back({ item.isSeparator ? 0 : item.itemID, item.isSeparator ? "-" : item.text, item.isEnabled });
    }

    return rows;
}

TEST_F(PresetBarTest, MenuOffersDeleteAndExportOnlyForAUserPreset)
{
    for (const bool user : { false, true })
    {
        SCOPED_TRACE(user ? "user preset" : "factory or none");
        const auto rows = rowsOf(bar().buildMenu(user));
        ASSERT_EQ(rows.size(), 5u);
        const MenuRow expected[] = { { 1, "Save As...", true },
                                     { 2, "Delete", user },
                                     { 0, "-", true },
                                     { 3, "Import...", true },
                                     { 4, "Export...", user } };

        for (size_t i = 0; i < rows.size(); ++i)
        {
            EXPECT_EQ(rows[i].id, expected[i].id);
            EXPECT_EQ(rows[i].text, expected[i].text);
            if (expected[i].id != 0)
            {
                EXPECT_EQ(rows[i].enabled, expected[i].enabled) << rows[i].text;
            }
        }
    }
}

// What waits modally for the player once it is on show: the pop-up menu, or
// the framework's own file chooser.
juce::Component* shownModal()
{
    juce::Component* modal = nullptr;
    pumpUntil([&modal] {
        modal = juce::Component::getCurrentlyModalComponent();
        return modal != nullptr && modal->isShowing();
    }, 2000);
    return modal;
}

// An item of the shown menu as the player meets it: its text and whether it
// can be chosen (a greyed-out item offers no press).
struct ShownItem
{
    juce::String text;
    bool enabled;
    juce::AccessibilityHandler* handler;
};

std::vector<ShownItem> shownItems(juce::Component& menu)
{
    std::vector<ShownItem> items;

    for (auto* child : menu.getChildren())
        if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle().isNotEmpty())
            items.push_back({ handler->getTitle(),
                              handler->getActions().contains(juce::AccessibilityActionType::press), handler });

    return items;
}

using MenuItems = std::vector<std::pair<juce::String, bool>>;

// The items of the shown menu and whether each can be chosen, as assistive
// technology reads them (an item that cannot be chosen is hidden from it, but
// keeps its title).
MenuItems menuItems(juce::Component& menu)
{
    MenuItems items;
    for (const auto& item : shownItems(menu))
        items.emplace_back(item.text, item.enabled);
    return items;
}

// Opens the "More" menu, which must offer nothing that needs a user preset,
// and closes it again.
void expectMenuWithoutUserPreset(PresetBar& bar)
{
    bar.moreButton.triggerClick();
    pump(30);
    auto* menu = shownModal();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuItems(*menu),
              (MenuItems { { "Save As...", true }, { "Delete", false }, { "Import...", true }, { "Export...", false } }));
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
    pump(50);
}

TEST_F(PresetBarTest, AnEmptyNameNeverMakesAnEntryCurrent)
{
    ASSERT_TRUE(showOnScreen());
    saveUser("Soft");
    presets_test::writeText(folder().getChildFile("Unnamed.qlpreset"), preset_ui_test::presetText("name=\"\""));
    library().current = {};
    ASSERT_EQ(userNames(), (std::vector<juce::String> { "", "Soft" }));

    std::vector<PresetInfo> list;
    EXPECT_EQ(bar().currentInfo(list), nullptr);

    expectMenuWithoutUserPreset(bar());

    click(bar().browseButton);
    auto* overlay = topOverlay();
    ASSERT_NE(overlay, nullptr);
    auto* rows = preset_ui_test::findChild<juce::ListBox>(*overlay->content, "Presets");
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->getModel()->getNumRows(), 6);
    EXPECT_EQ(rows->getNumSelectedRows(), 0);
    for (const char* name : { "Export...", "Delete" })
    {
        auto* button = preset_ui_test::findChild<juce::Button>(*overlay->content, name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_FALSE(button->isEnabled()) << name;
    }

    overlay->close();
    pump(30);

    bar().step(+1);
    EXPECT_EQ(library().current, juce::String("Mark I"));
}

TEST_F(PresetBarTest, MoreButtonShowsTheMenuAndADismissedMenuDoesNothing)
{
    ASSERT_TRUE(showOnScreen());
    saveUser("Soft");

    click(bar().moreButton);
    EXPECT_NE(shownModal(), nullptr);

    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
    pump(50);
    EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_TRUE(shownOverlays().empty());
    EXPECT_TRUE(userEntry("Soft").file.existsAsFile());
}

// The menu of the "More" button, driven as the player drives it, over two
// presets of the player's own.
class PresetMenuTest : public PresetUiTest
{
protected:
    void SetUp() override
    {
        PresetUiTest::SetUp();
        ASSERT_TRUE(showOnScreen());
        saveUser("Alpha");
        saveUser("Beta");
    }

    void makeCurrent(const juce::String& name)
    {
        for (const auto& entry : library().list())
        {
            if (entry.name == name)
            {
                library().load(entry);
                return;
            }
        }

        library().current = name; // no entry of that name, or none at all
    }

    // Opens the "More" menu and chooses the item.
    void choose(const juce::String& text)
    {
        click(bar().moreButton);
        auto* menu = shownModal();
        ASSERT_NE(menu, nullptr);
        const auto items = shownItems(*menu);
        const auto item = std::find_if(items.begin(), items.end(), [&text](const ShownItem& i) { return i.text == text; });
        ASSERT_NE(item, items.end());
        ASSERT_TRUE(item->enabled);
        item->handler->getActions().invoke(juce::AccessibilityActionType::press);
    }
};

// Each item runs its own operation, on the entry that was current when the
// menu opened even when another preset became current before the choice;
// "Delete" and "Export..." need a user preset then. Choosing only opens a
// dialog or chooser, which holds the keyboard; nothing is changed yet.
TEST_F(PresetMenuTest, EachItemActsOnTheEntryCurrentWhenTheMenuOpened)
{
    enum Shows { greyedOut, dialog, chooser };

    struct Case
    {
        const char* currentAtOpen;
        const char* item;
        Shows shows;
        // The dialog's or chooser's title; the dialog's message, or the file
        // a chooser proposes to save to (none when it opens files).
        const char* title;
        const char* detail;
    };

    const Case cases[] = {
        { "Alpha", "Save As...", dialog, "Save preset", "A name for the current sound:" },
        { "Alpha", "Delete", dialog, "Delete preset", "Delete \"Alpha\"? This cannot be undone." },
        { "Alpha", "Import...", chooser, "Import presets", "" },
        { "Alpha", "Export...", chooser, "Export a preset", "Alpha.qlpreset" },
        { "Mark I", "Save As...", dialog, "Save preset", "A name for the current sound:" },
        { "Mark I", "Delete", greyedOut, "", "" },
        { "Mark I", "Import...", chooser, "Import presets", "" },
        { "Mark I", "Export...", greyedOut, "", "" },
        { "", "Delete", greyedOut, "", "" },
        { "", "Export...", greyedOut, "", "" },
        // A current name that no entry has counts as none.
        { "Gone", "Delete", greyedOut, "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.item) + " with '" + c.currentAtOpen + "' current");
        ASSERT_TRUE(focusWindow());
        makeCurrent(c.currentAtOpen);

        click(bar().moreButton);
        auto* menu = shownModal();
        ASSERT_NE(menu, nullptr);
        makeCurrent("Beta");

        const auto items = shownItems(*menu);
        const auto item = std::find_if(items.begin(), items.end(), [&c](const ShownItem& i) { return i.text == c.item; });
        ASSERT_NE(item, items.end());
        EXPECT_EQ(item->enabled, c.shows != greyedOut);

        if (c.shows == greyedOut)
        {
            EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
        }
        else
        {
            item->handler->getActions().invoke(juce::AccessibilityActionType::press);
        }

        if (c.shows == dialog)
        {
            ASSERT_TRUE(pumpUntil([this] { return topDialog() != nullptr; }));
            EXPECT_EQ(topOverlay()->title, juce::String(c.title));
            EXPECT_EQ(topDialog()->message, juce::String(c.detail));
            EXPECT_TRUE(topOverlay()->hasKeyboardFocus(true));
            click(topDialog()->cancel);
        }
        else if (c.shows == chooser)
        {
            ASSERT_TRUE(pumpUntil([this] { return bar().chooser != nullptr; }));

            // Where the system offers no chooser of its own, the framework's
            // shows what it was started with.
            if (!juce::FileChooser::isPlatformDialogAvailable())
            {
                auto* box = dynamic_cast<juce::FileChooserDialogBox*>(shownModal());
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->getName(), juce::String(c.title));
                auto* files = preset_ui_test::findChildOfType<juce::FileBrowserComponent>(*box);
                ASSERT_NE(files, nullptr);
                const juce::String proposed = c.detail;
                EXPECT_EQ(files->isSaveMode(), proposed.isNotEmpty());
                if (files->isSaveMode())
                {
                    EXPECT_EQ(files->getSelectedFile(0).getFileName(), proposed);
                }
            }

            bar().chooser.reset();
        }

        EXPECT_TRUE(pumpUntil([this] { return shownOverlays().empty() && juce::Component::getCurrentlyModalComponent() == nullptr; }));
        EXPECT_EQ(userNames(), (std::vector<juce::String> { "Alpha", "Beta" }));
        EXPECT_EQ(library().current, juce::String("Beta"));
    }
}

TEST_F(PresetBarTest, TabsCallThePageSwitchOnceItIsSet)
{
    click(bar().keysTab); // nothing to call yet

    std::vector<int> pages;
    bar().onTab = [&pages](int page) { pages.push_back(page); };
    click(bar().keysTab);
    click(bar().editTab);
    EXPECT_EQ(pages, (std::vector<int> { 2, 1 }));
    // The tabs never toggle themselves; the editor sets them.
    EXPECT_FALSE(bar().keysTab.getToggleState());
    EXPECT_FALSE(bar().editTab.getToggleState());
}

TEST_F(PresetBarTest, ButtonsCarryTheirNamesAndTooltips)
{
    const std::pair<juce::Button*, const char*> buttons[] = { { &bar().previousButton, "Previous preset" },
                                                              { &bar().browseButton, "All presets" },
                                                              { &bar().nextButton, "Next preset" },
                                                              { &bar().saveButton, "Save" },
                                                              { &bar().moreButton, "More" } };

    for (auto [button, name] : buttons)
    {
        EXPECT_EQ(button->getName(), juce::String(name));
        EXPECT_EQ(button->getTooltip(), juce::String(name));
    }

    EXPECT_EQ(bar().nameButton.getName(), juce::String("Presets"));
    EXPECT_TRUE(bar().nameButton.getTooltip().isEmpty());
    EXPECT_EQ(&bar().getLookAndFeel(), &bar().look);
}

TEST_F(PresetBarTest, BrowserOpensOnlyInsideAnEditor)
{
    PresetBar alone(processor);
    alone.openBrowser();
    EXPECT_EQ(alone.getNumChildComponents(), 8);

    click(bar().nameButton);
    ASSERT_EQ(shownOverlays().size(), 1u);
    EXPECT_EQ(topOverlay()->title, juce::String("Presets"));
    // The panel fits a 1600 x 900 editor, so the browser keeps its full size.
    EXPECT_EQ(topOverlay()->content->getBounds().withZeroOrigin(), juce::Rectangle<int>(0, 0, 760, 520));
}

// Two files carrying one name, as files put into the folder by hand or a
// save under a name whose file is another's leave them: what the player
// loaded is what "Delete" and "Export..." act on.
class SameNameTest : public PresetMenuTest
{
protected:
    void SetUp() override
    {
        PresetMenuTest::SetUp();
        first = writeSame("a_first.qlpreset", 0.25f);
        second = writeSame("b_second.qlpreset", 0.75f);
        library().current = {};

        for (const auto& entry : library().list())
            if (entry.file == second)
                library().load(entry);
        ASSERT_EQ(library().current, juce::String("Same"));
        ASSERT_EQ(library().currentFile, second);
    }

    // Saves the sound under "Same" and moves the file to the given name.
    juce::File writeSame(const char* fileName, float volume)
    {
        setPlainValue(processor, "volume", volume);
        EXPECT_TRUE(library().save("Same").wasOk());
        const auto file = folder().getChildFile(fileName);
        EXPECT_TRUE(library().fileFor("Same").moveFileTo(file));
        return file;
    }

    juce::File first, second;
};

TEST_F(SameNameTest, DeleteRemovesOnlyTheFileThatWasLoaded)
{
    const auto firstBytes = presets_test::bytesOf(first);
    choose("Delete");
    ASSERT_TRUE(pumpUntil([this] { return topDialog() != nullptr; }));
    EXPECT_EQ(topDialog()->message, juce::String("Delete \"Same\"? This cannot be undone."));
    click(topDialog()->ok);
    pumpUntil([this] { return !second.exists(); });

    EXPECT_FALSE(second.exists());
    ASSERT_TRUE(first.existsAsFile());
    EXPECT_EQ(presets_test::bytesOf(first), firstBytes);
    EXPECT_EQ(library().current, juce::String());
}

TEST_F(SameNameTest, ExportWritesTheContentOfTheFileThatWasLoaded)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the system's own chooser cannot be driven here";

    choose("Export...");
    auto* box = dynamic_cast<juce::FileChooserDialogBox*>(shownModal());
    ASSERT_NE(box, nullptr);
    auto* files = preset_ui_test::findChildOfType<juce::FileBrowserComponent>(*box);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->getSelectedFile(0).getFileName(), juce::String("b_second.qlpreset"));

    // Saved into the preset folder's parent under a name of the player's.
    const auto dest = folder().getParentDirectory().getChildFile("Exported.qlpreset");
    files->setRoot(dest.getParentDirectory());
    files->setFileName(dest.getFileName());
    auto* save = preset_ui_test::findChild<juce::Button>(*box, "Save");
    ASSERT_NE(save, nullptr);
    save->triggerClick();
    pumpUntil([&dest] { return dest.existsAsFile(); });

    ASSERT_TRUE(dest.existsAsFile());
    EXPECT_TRUE(presets_test::bytesOf(dest) == presets_test::bytesOf(second));
    EXPECT_FALSE(presets_test::bytesOf(dest) == presets_test::bytesOf(first));
}

// Where the loaded file is gone and only another file carries its name,
// there is nothing to act on.
TEST_F(SameNameTest, AnUnknownFileIsNeitherDeletedNorExported)
{
    ASSERT_TRUE(second.deleteFile());
    expectMenuWithoutUserPreset(bar());
    EXPECT_TRUE(first.existsAsFile());
}

// Each arrow moves one entry on from the file that was loaded, so a round
// visits every file of the name once and wraps past the end of the list.
TEST_F(SameNameTest, TheArrowsStepFromTheFileThatWasLoaded)
{
    const auto list = library().list();
    const int n = (int) list.size();
    const auto loadedIndex = [this, &list] {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].name == library().current
                && (list[i].factory ? library().currentFile == juce::File() : list[i].file == library().currentFile))
                return (int) i;
        return -1;
    };

    for (const int direction : { +1, -1 })
    {
        SCOPED_TRACE(direction > 0 ? "next" : "previous");
        auto expected = loadedIndex();
        ASSERT_GE(expected, 0);
        for (int step = 1; step <= n; ++step)
        {
            bar().step(direction);
            expected = (expected + n + direction) % n;
            ASSERT_EQ(loadedIndex(), expected) << "after step " << step << " of " << n;
        }
    }
}

// How the sound is saved under "Same", and which preset is loaded first.
struct SameNameSave
{
    const char* name;
    bool factoryLoaded; // else the second file
    bool quickSave;     // else "Save As..." answered "Replace"
};

void PrintTo(const SameNameSave& way, std::ostream* out)
{
    *out << way.name;
}

class SameNameSaveTest : public SameNameTest, public ::testing::WithParamInterface<SameNameSave>
{
};

// Saving over a name that two files carry writes one of them, never a third
// file: the loaded one where it carries the name, else the first listed.
TEST_P(SameNameSaveTest, WritesAListedFileOfTheName)
{
    if (GetParam().factoryLoaded)
        makeCurrent("Mark I");

    const auto listedSame = [this] {
        std::vector<juce::File> files;
        for (const auto& entry : library().list())
            if (!entry.factory && entry.name == "Same")
                files.push_back(entry.file);
        return files;
    };
    const auto before = listedSame();
    ASSERT_EQ(before.size(), 2u);
    const auto target = GetParam().factoryLoaded ? before[0] : second;
    const auto other = target == before[0] ? before[1] : before[0];
    const auto targetBytes = presets_test::bytesOf(target);
    const auto otherBytes = presets_test::bytesOf(other);
    setPlainValue(processor, "volume", 0.5f);

    if (GetParam().quickSave)
    {
        click(bar().saveButton);
    }
    else
    {
        choose("Save As...");
        ASSERT_TRUE(pumpUntil([this] { return topDialog() != nullptr; }));
        topDialog()->editor.setText("Same");
        click(topDialog()->ok);
        ASSERT_TRUE(pumpUntil([this] { return topDialog() != nullptr && topOverlay()->title == "Replace preset"; }));
        click(topDialog()->ok);
        pumpUntil([this] { return shownOverlays().empty(); });
    }

    EXPECT_TRUE(shownOverlays().empty());
    EXPECT_EQ(listedSame(), before);
    EXPECT_FALSE(library().fileFor("Same").exists());
    EXPECT_NE(presets_test::bytesOf(target), targetBytes);
    EXPECT_EQ(presets_test::bytesOf(other), otherBytes);
    EXPECT_EQ(library().currentFile, target);
    EXPECT_FALSE(bar().shownModified);
}

INSTANTIATE_TEST_SUITE_P(Ways, SameNameSaveTest,
                         ::testing::Values(SameNameSave { "ReplaceTheLoadedFile", false, false },
                                           SameNameSave { "SaveTheLoadedFile", false, true },
                                           SameNameSave { "ReplaceTheFirstListedFile", true, false }),
                         [](const ::testing::TestParamInfo<SameNameSave>& param) { return std::string(param.param.name); });

// Lines a dialog's message takes at the dialog's width, wrapped at spaces
// and nowhere squeezed.
size_t linesOf(const ui::Dialog& dialog)
{
    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText(ui::Dialog::messageFont(), dialog.message, 0.0f, 0.0f, (float) dialog.getWidth(),
                            juce::Justification::left);
    std::set<float> baselines;
    for (const auto& glyph : glyphs)
        baselines.insert(glyph.getBaselineY());
    return baselines.size();
}

// Preset names far longer than anyone types: such a file is skipped, so it
// never reaches the bar, the name dialog or the questions; a name at the
// bound comes up in each, and the name field takes no more, so the app never
// saves a name that listing would skip.
TEST_F(PresetMenuTest, NamesPastTheBoundNeverReachTheBarOrItsDialogs)
{
    const auto huge = juce::String::repeatedString("h", 64 * 1024);
    const auto longest = juce::String::repeatedString("l", kMaxPresetNameLength);
    presets_test::writeText(folder().getChildFile("huge.qlpreset"), preset_ui_test::presetText("name=\"" + huge + "\""));
    presets_test::writeText(folder().getChildFile("longest.qlpreset"), preset_ui_test::presetText("name=\"" + longest + "\""));

    // Checked first: past here a long name would take minutes to show.
    for (const auto& entry : library().list())
        ASSERT_LE(entry.name.length(), kMaxPresetNameLength);
    ASSERT_EQ(userNames().size(), 3u);

    makeCurrent(longest);
    bar().timerCallback();
    EXPECT_TRUE(bar().shownName == longest);

    // The questions quote the name cut short, so they can still be read in
    // the dialog's three lines.
    const auto shown = ui::Dialog::shortened(longest);
    EXPECT_LT(shown.length(), longest.length());
    EXPECT_TRUE(longest.startsWith(shown.dropLastCharacters(1)));

    choose("Delete");
    ASSERT_TRUE(pumpUntil([this] { return topDialog() != nullptr; }));
    EXPECT_EQ(topDialog()->message, "Delete \"" + shown + "\"? This cannot be undone.");
    EXPECT_LE(linesOf(*topDialog()), 3u);
    click(topDialog()->cancel);
    ASSERT_TRUE(pumpUntil([this] { return shownOverlays().empty(); }));

    choose("Save As...");
    ASSERT_TRUE(pumpUntil([this] { return topDialog() != nullptr; }));
    EXPECT_TRUE(topDialog()->editor.getText() == longest);
    click(topDialog()->ok);
    ASSERT_TRUE(pumpUntil([this] { return topDialog() != nullptr && topOverlay()->title == "Replace preset"; }));
    EXPECT_EQ(topDialog()->message, "\"" + shown + "\" already exists. Replace it with the current sound?");
    EXPECT_LE(linesOf(*topDialog()), 3u);
    click(topDialog()->cancel);
    ASSERT_TRUE(pumpUntil([this] { return shownOverlays().empty(); }));

    choose("Save As...");
    ASSERT_TRUE(pumpUntil([this] { return topDialog() != nullptr; }));
    auto& field = topDialog()->editor;

    // One letter past the bound first: if the field took it, the huge paste
    // below would take minutes.
    field.setText({});
    field.insertTextAtCaret(longest + "x");
    ASSERT_EQ(field.getText().length(), kMaxPresetNameLength);
    field.selectAll();
    field.insertTextAtCaret(huge);
    ASSERT_EQ(field.getText().length(), kMaxPresetNameLength);
    click(topDialog()->cancel);
    EXPECT_TRUE(pumpUntil([this] { return shownOverlays().empty(); }));
}

} // namespace
