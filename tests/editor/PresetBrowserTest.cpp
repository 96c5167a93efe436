// The preset browser, opened from the bar inside an editor shown on a screen
// of its own, so that keyboard focus and key routing are the real ones.
#include "tests/editor/PresetUiTestSupport.h"

namespace
{

using preset_ui_test::findChild;
using preset_ui_test::findChildOfType;
using preset_ui_test::mouseEventOn;
using preset_ui_test::pump;
using preset_ui_test::pumpUntil;
using preset_ui_test::setPlainValue;

// Counts the change notifications of one parameter.
struct ChangeCounter : juce::AudioProcessorParameter::Listener
{
    // Registering in the constructor and removing in the destructor ties the listener to the
    // counter's lifetime, so the parameter is never left calling a destroyed object when a test's
    // counter goes out of scope.
    explicit ChangeCounter(juce::AudioProcessorParameter& p) : parameter(p) { parameter.addListener(this); }
    ~ChangeCounter() override { parameter.removeListener(this); }
    // Each value change adds one, whatever the index or the new value; gesture begin and end are
    // not counted.
    void parameterValueChanged(int, float) override { ++changes; }
    void parameterGestureChanged(int, bool) override {}

    juce::AudioProcessorParameter& parameter;
    int changes = 0;
};

class PresetBrowserTest : public preset_ui_test::PresetUiTest
{
protected:
    // Every test here needs the editor on screen, because press() sends keys through the editor's
    // peer and the keyboard-focus checks depend on a real window.
    void SetUp() override
    {
        PresetUiTest::SetUp();
        ASSERT_TRUE(showOnScreen());
    }

    // Opens the browser as the bar's button does and finds its parts.
    void open()
    {
        // The browser is reached only through the bar's button and then found as the topmost
        // overlay, so these tests use the same route a player's click takes.
        click(bar().browseButton);
        overlay = topOverlay();
        ASSERT_NE(overlay, nullptr);
        ASSERT_EQ(overlay->title, "Presets");
        browser = overlay->content.get();
        // The list is found by its component name, while the search field is the first TextEditor
        // found of that type inside the browser.
        list = findChild<juce::ListBox>(*browser, "Presets");
        search = findChildOfType<juce::TextEditor>(*browser);
        ASSERT_NE(list, nullptr);
        ASSERT_NE(search, nullptr);
        model = list->getModel();
        ASSERT_NE(model, nullptr);
    }

    juce::Button& button(const juce::String& name)
    {
        // A missing button records a failure naming it and hands back the bar's save button
        // instead, so the caller still gets a reference it can use.
        auto* found = findChild<juce::Button>(*browser, name);
        EXPECT_NE(found, nullptr) << name;
        return found != nullptr ? *found : bar().saveButton;
    }

    // A key as the window would deliver it: to the focused component first.
    void press(const juce::KeyPress& key)
    {
        // The key goes to the peer rather than to a component, so whichever component holds focus
        // gets it first, exactly as from the keyboard; pump(30) follows so the test checks only
        // after the key has been handled.
        ASSERT_NE(editor->getPeer(), nullptr);
        editor->getPeer()->handleKeyPress(key);
        pump(30);
    }

    void type(const juce::String& text)
    {
        // Each character becomes its own KeyPress with key code 0, no modifiers and the character
        // as its text, so the search field receives the string one keystroke at a time.
        for (auto c : text)
            press(juce::KeyPress(0, juce::ModifierKeys(), c));
    }

    // The names on show, read by selecting each row in turn (which loads it).
    std::vector<juce::String> shownNames()
    {
        std::vector<juce::String> names;

        // Selecting a row loads that preset, so the name is read back from the library's current
        // preset. As a side effect the last row is left selected and loaded.
        for (int row = 0; row < model->getNumRows(); ++row)
        {
            list->selectRow(row);
            names.push_back(library().current);
        }

        return names;
    }

    // A press and release on a row, as the player's mouse gives it.
    void clickRow(int row)
    {
        // getRowPosition is asked for list-relative bounds, so the centre is in the list's
        // coordinates; it is then converted into the row component's own coordinates before the
        // mouse events are built.
        const auto centre = list->getRowPosition(row, true).getCentre();
        auto* rowComponent = list->getComponentAt(centre);
        ASSERT_NE(rowComponent, nullptr);
        // A hit on the list itself would mean no row component sits at that point, and the events
        // below would then go to the wrong target.
        ASSERT_NE(rowComponent, list);
        const auto position = rowComponent->getLocalPoint(list, centre).toFloat();
        rowComponent->mouseDown(mouseEventOn(*rowComponent, position));
        rowComponent->mouseUp(mouseEventOn(*rowComponent, position));
        pump(20);
    }

    // True only while the overlay saved by open() is still the topmost one; the null check keeps a
    // test that never opened the browser from counting as open.
    bool browserOpen() { return topOverlay() == overlay && overlay != nullptr; }

    ui::Overlay* overlay = nullptr;
    juce::Component* browser = nullptr;
    juce::ListBox* list = nullptr;
    juce::TextEditor* search = nullptr;
    juce::ListBoxModel* model = nullptr;
};

TEST_F(PresetBrowserTest, LaysOutItsParts)
{
    open();
    // The browser fills 760 by 520; the rows below account for that width and height, for example
    // 202 + 558 = 760 for the list and 484 + 36 = 520 for the bottom buttons.
    ASSERT_EQ(browser->getBounds().withZeroOrigin(), juce::Rectangle<int>(0, 0, 760, 520));

    // A 170-wide left column holds the search field and the three tabs, with an 18-pixel gap
    // between the search field and the first tab. The list sits to its right and ends 16 pixels
    // above the bottom row of buttons.
    const std::pair<juce::Component*, juce::Rectangle<int>> parts[] = {
        { search, { 0, 0, 170, 34 } },
        { &button("All"), { 0, 52, 170, 34 } },
        { &button("Factory"), { 0, 86, 170, 34 } },
        { &button("User"), { 0, 120, 170, 34 } },
        { list, { 202, 0, 558, 468 } },
        { &button("Save As..."), { 0, 484, 130, 36 } },
        { &button("Import..."), { 410, 484, 110, 36 } },
        { &button("Export..."), { 530, 484, 110, 36 } },
        { &button("Delete"), { 650, 484, 110, 36 } },
    };

    for (const auto& [part, bounds] : parts)
        EXPECT_EQ(part->getBounds(), bounds) << part->getName();

    EXPECT_EQ(list->getRowHeight(), 30);
    // After opening, the list holds keyboard focus, the All tab is on, and the 4 rows are the
    // factory programs alone, since no user preset exists yet.
    EXPECT_TRUE(list->hasKeyboardFocus(true));
    EXPECT_TRUE(button("All").getToggleState());
    EXPECT_EQ(model->getNumRows(), 4);
}

TEST_F(PresetBrowserTest, SearchIgnoresCaseAndSurroundingBlanks)
{
    saveUser("Trademark Keys");
    saveUser("Soft");
    saveUser("MARKET");
    // Clearing the current preset means open() selects nothing, so the only loading is done by
    // shownNames() below.
    library().current = {};
    open();
    // Three user presets plus the four factory programs.
    EXPECT_EQ(model->getNumRows(), 7);

    search->setText("  mark  ");
    pump(30);
    // The padded, lower-case query matches names containing "mark" in any case. The expected order
    // puts the factory matches first, then MARKET ahead of Trademark Keys, although MARKET was
    // saved later.
    EXPECT_EQ(shownNames(), (std::vector<juce::String> { "Mark I", "Mark II", "MARKET", "Trademark Keys" }));
}

TEST_F(PresetBrowserTest, TabsNarrowTheListAndUserWithNoneIsEmpty)
{
    open();
    click(button("User"));
    // With no user presets the list is empty and nothing can be selected, so Export and Delete are
    // off; Save As and Import do not depend on a selection.
    EXPECT_EQ(model->getNumRows(), 0);
    EXPECT_TRUE(button("User").getToggleState());
    EXPECT_FALSE(button("All").getToggleState());
    EXPECT_FALSE(button("Export...").isEnabled());
    EXPECT_FALSE(button("Delete").isEnabled());
    EXPECT_TRUE(button("Save As...").isEnabled());
    EXPECT_TRUE(button("Import...").isEnabled());

    click(button("Factory"));
    EXPECT_EQ(model->getNumRows(), 4);
    EXPECT_TRUE(button("Factory").getToggleState());
    EXPECT_FALSE(button("User").getToggleState());

    // Clicking the tab that is on keeps it on.
    click(button("Factory"));
    EXPECT_TRUE(button("Factory").getToggleState());
}

TEST_F(PresetBrowserTest, SelectsTheCurrentPresetUnlessItIsFilteredOut)
{
    saveUser("Soft");
    open();
    // Soft is the only user preset and follows the four factory rows 0 to 3, so it sits at row 4.
    EXPECT_EQ(list->getSelectedRow(0), 4);
    EXPECT_TRUE(button("Export...").isEnabled());
    EXPECT_TRUE(button("Delete").isEnabled());

    click(button("Factory"));
    // Filtering hides the selected row without loading anything else, so the current preset stays
    // Soft.
    EXPECT_EQ(list->getNumSelectedRows(), 0);
    EXPECT_FALSE(button("Export...").isEnabled());
    EXPECT_EQ(library().current, "Soft");
}

// Where two files carry one name, the row selected (which Delete and Export
// act on) is the file that was loaded.
TEST_F(PresetBrowserTest, SelectsTheRowOfTheFileThatWasLoaded)
{
    // saveUser writes each time to the file fileFor("Same") names, so moving the first copy away
    // frees that path for the second. This leaves two files that both carry the name Same.
    for (const auto* fileName : { "a_first.qlpreset", "b_second.qlpreset" })
    {
        saveUser("Same");
        ASSERT_TRUE(library().fileFor("Same").moveFileTo(folder().getChildFile(fileName)));
    }
    const auto entries = library().list();
    std::vector<int> rows;
    // The rows are the indices in the library's list order of both entries named Same; loading the
    // second one shows that the selection follows the loaded file, not just the first row with
    // that name.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == "Same")
            rows.push_back((int) i);
    ASSERT_EQ(rows.size(), 2u);

    library().load(entries[(size_t) rows[1]]);
    open();
    EXPECT_EQ(list->getSelectedRow(0), rows[1]);
}

TEST_F(PresetBrowserTest, NothingCurrentSelectsNothingAndLoadsNothing)
{
    open();
    EXPECT_EQ(list->getNumSelectedRows(), 0);
    EXPECT_TRUE(library().current.isEmpty());
}

TEST_F(PresetBrowserTest, ArrowKeysLoadEachVisiblePreset)
{
    // step(+1) with nothing current makes the first program current, which is why row 0 is
    // expected to be selected.
    bar().step(+1);
    open();
    ASSERT_EQ(list->getSelectedRow(0), 0);

    // Each arrow key moves the selection and loads the preset it lands on; the factory order here
    // is Mark I, Mark II, Korvo.
    press(juce::KeyPress(juce::KeyPress::downKey));
    EXPECT_EQ(library().current, "Mark II");
    press(juce::KeyPress(juce::KeyPress::downKey));
    EXPECT_EQ(library().current, "Korvo");
    press(juce::KeyPress(juce::KeyPress::upKey));
    EXPECT_EQ(library().current, "Mark II");
    // The bar's shown name catches up with the library only later, so the test waits up to 2000
    // for it.
    EXPECT_TRUE(pumpUntil([this] { return bar().shownName == "Mark II"; }, 2000));
}

TEST_F(PresetBrowserTest, ClickOnTheSelectedRowReloadsOnlyAChangedSound)
{
    // A factory entry is given by its name, true for factory and an empty file.
    library().load({ "Mark II", true, {} });
    open();
    ASSERT_EQ(list->getSelectedRow(0), 1);
    const float volume = preset_ui_test::plainValue(processor, "volume");

    // Lowering the volume makes the sound differ from the loaded preset, so a click on the already
    // selected row has to reload it and restore the stored volume.
    setPlainValue(processor, "volume", volume - 0.25f);
    clickRow(1);
    EXPECT_FLOAT_EQ(preset_ui_test::plainValue(processor, "volume"), volume);
    EXPECT_FALSE(bar().soundDiffersFromSnapshot());

    // Unchanged: no reload, which would touch every parameter.
    ChangeCounter counter(*processor.apvts.getParameter("volume"));
    // The sound now matches the preset, so the click must produce no parameter notification at
    // all.
    clickRow(1);
    EXPECT_EQ(counter.changes, 0);
    EXPECT_EQ(library().current, "Mark II");

    // A row that was not selected loads through the selection.
    clickRow(2);
    EXPECT_EQ(library().current, "Korvo");
}

TEST_F(PresetBrowserTest, TypingInTheSearchNeverLoads)
{
    library().load({ "Mark I", true, {} });
    const float volume = preset_ui_test::plainValue(processor, "volume");
    setPlainValue(processor, "volume", volume - 0.25f);
    open();

    // Focus is moved to the search field so that press() delivers the typed keys to it and not to
    // the list.
    search->grabKeyboardFocus();
    ASSERT_TRUE(search->hasKeyboardFocus(false));
    type("mark");
    EXPECT_EQ(search->getText(), "mark");
    EXPECT_EQ(model->getNumRows(), 2);
    // The filter leaves two rows and Mark I, still current, stays selected at row 0; filtering
    // loads nothing, so the lowered volume survives.
    EXPECT_EQ(list->getSelectedRow(0), 0);
    // Still changed: nothing was loaded over the change.
    EXPECT_NEAR(preset_ui_test::plainValue(processor, "volume"), volume - 0.25f, 1e-3f);
    EXPECT_EQ(library().current, "Mark I");
}

TEST_F(PresetBrowserTest, ReturnInTheSearchMovesToTheListAndReturnInTheListCloses)
{
    library().load({ "Korvo", true, {} });
    open();
    search->grabKeyboardFocus();
    press(juce::KeyPress(juce::KeyPress::returnKey));
    // Focus moves to the list only later, hence the wait of up to 1000.
    EXPECT_TRUE(pumpUntil([this] { return list->hasKeyboardFocus(true); }, 1000));
    EXPECT_TRUE(browserOpen());

    press(juce::KeyPress(juce::KeyPress::downKey));
    // The list's first Down from Korvo lands on the next factory program and loads it.
    EXPECT_EQ(library().current, "Korvo + Tri-Stereo Chorus");
    press(juce::KeyPress(juce::KeyPress::returnKey));
    // Return in the list closes the overlay and keeps what the arrow key loaded.
    EXPECT_TRUE(shownOverlays().empty());
    EXPECT_EQ(library().current, "Korvo + Tri-Stereo Chorus");
}

TEST_F(PresetBrowserTest, EscapeClosesFromTheListButNotFromTheSearch)
{
    open();
    search->grabKeyboardFocus();
    // The search field takes Escape, so the browser stays open.
    press(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_TRUE(browserOpen());

    list->grabKeyboardFocus();
    press(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_TRUE(shownOverlays().empty());
}

TEST_F(PresetBrowserTest, SaveAsClosesTheBrowserBeforeTheNameDialog)
{
    open();
    click(button("Save As..."));
    // Only the name dialog is left as an overlay, but the browser's overlay is removed from the
    // editor later, so the child count is polled.
    ASSERT_EQ(shownOverlays().size(), 1u);
    EXPECT_EQ(topOverlay()->title, "Save preset");
    EXPECT_TRUE(pumpUntil([this] { return editor->getNumChildComponents() == 2; }, 1000))
        << "the browser's overlay is deleted";
}

TEST_F(PresetBrowserTest, DeleteActsOnTheSelectedUserPreset)
{
    saveUser("Alpha");
    saveUser("Soft");
    open();

    // A factory program selected: the buttons are off and do nothing.
    list->selectRow(0);
    EXPECT_FALSE(button("Delete").isEnabled());
    click(button("Delete"));
    EXPECT_TRUE(browserOpen());

    // Alpha sorts ahead of Soft, so it sits right after the four factory rows; selecting it loads
    // it.
    list->selectRow(4);
    ASSERT_EQ(library().current, "Alpha");
    click(button("Delete"));
    // The confirmation replaces the browser, so it is the only overlay on show.
    ASSERT_EQ(shownOverlays().size(), 1u);
    auto* dialog = topDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->message, "Delete \"Alpha\"? This cannot be undone.");
    // Confirming removes the file and leaves nothing current.
    click(dialog->ok);
    EXPECT_EQ(userNames(), (std::vector<juce::String> { "Soft" }));
    EXPECT_TRUE(library().current.isEmpty());
}

} // namespace
