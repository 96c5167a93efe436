// The preset bar's operations: saving, the name dialog and its refusals,
// deleting, importing and exporting preset files, and the dialogs they show.
#include "tests/editor/PresetUiTestSupport.h"
#include "tests/support/ScopedHome.h"
#include "tests/support/ScratchFolder.h"

namespace
{

using preset_ui_test::bytesOf;
using preset_ui_test::PresetUiTest;
using preset_ui_test::presetText;
using preset_ui_test::pump;
using preset_ui_test::setPlainValue;

// Tests the bar's save, delete, import and export paths by calling its methods directly and
// reading the resulting overlays and files; a scratch folder holds files that live outside the
// preset folder.
class PresetOperationsTest : public PresetUiTest
{
protected:
    void SetUp() override
    {
        PresetUiTest::SetUp();
        // Each test gets a fresh scratch folder, and TearDown deletes it before the base class
        // tears down.
        scratch = test_support::makeScratchFolder("quillory-preset-ops");
        ASSERT_TRUE(scratch.isDirectory());
    }

    void TearDown() override
    {
        scratch.deleteRecursively();
        PresetUiTest::TearDown();
    }

    // Halving the volume makes the sound differ from whatever was last saved or loaded.
    void changeSound() { setPlainValue(processor, "volume", preset_ui_test::plainValue(processor, "volume") * 0.5f); }

    juce::File writeScratchPreset(const juce::String& fileName, const juce::String& text)
    {
        // A failed write is recorded as a test failure, but the file is still returned so the
        // caller can carry on.
        auto file = scratch.getChildFile(fileName);
        EXPECT_TRUE(file.replaceWithText(text));
        return file;
    }

    // The only dialog on show: its overlay's title and its message.
    std::pair<juce::String, juce::String> shownMessage()
    {
        // When the overlay count is not exactly one or the top overlay is not a dialog, an empty
        // pair comes back, so the caller's comparison fails instead of reading a null dialog.
        const auto overlays = shownOverlays();
        EXPECT_EQ(overlays.size(), 1u);
        auto* dialog = topDialog();
        if (overlays.size() != 1 || dialog == nullptr)
            return {};
        return { topOverlay()->title, dialog->message };
    }

    juce::File scratch;
};

TEST_F(PresetOperationsTest, QuickSaveOverAUserPresetAsksNothingAndClearsTheMark)
{
    saveUser("Soft");
    changeSound();
    // The timer callback is called directly so the bar's modified mark updates at once, without
    // waiting for a timer tick.
    bar().timerCallback();
    ASSERT_TRUE(bar().shownModified);
    const auto before = bytesOf(userEntry("Soft").file);

    click(bar().saveButton);

    EXPECT_TRUE(shownOverlays().empty());
    EXPECT_FALSE(bar().shownModified);
    EXPECT_EQ(bar().shownName, "Soft");
    // The save goes straight to the current user preset's file with no dialog and changes its
    // bytes.
    EXPECT_NE(bytesOf(userEntry("Soft").file), before);
}

TEST_F(PresetOperationsTest, QuickSaveWithoutAUserPresetAsksForAName)
{
    saveUser("Soft");

    struct Case
    {
        const char* current;
        const char* suggested;
    };

    // A user preset is offered for "Save As..."; a factory program or nothing is not.
    for (const auto& c : { Case { "", "" }, Case { "Korvo", "" } })
    {
        SCOPED_TRACE(c.current);
        library().current = c.current;
        click(bar().saveButton);

        auto* dialog = topDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(topOverlay()->title, "Save preset");
        EXPECT_EQ(dialog->message, "A name for the current sound:");
        EXPECT_TRUE(dialog->withText);
        EXPECT_EQ(dialog->editor.getText(), c.suggested);
        EXPECT_EQ(dialog->ok.getName(), "Save");
        click(dialog->cancel);
        EXPECT_TRUE(shownOverlays().empty());
    }

    library().current = "Soft";
    // With a user preset current, the name dialog is prefilled with its name. Opening the dialog
    // writes nothing, so Soft is still the only user preset.
    bar().saveAs();
    ASSERT_NE(topDialog(), nullptr);
    EXPECT_EQ(topDialog()->editor.getText(), "Soft");
    EXPECT_EQ(userNames(), (std::vector<juce::String> { "Soft" }));
}

TEST_F(PresetOperationsTest, NameTypedInTheDialogIsSaved)
{
    bar().saveAs();
    auto* dialog = topDialog();
    ASSERT_NE(dialog, nullptr);
    // The surrounding blanks are trimmed before saving, giving "Warm Room".
    dialog->editor.setText("  Warm Room  ");
    click(dialog->ok);

    EXPECT_TRUE(shownOverlays().empty());
    EXPECT_EQ(library().current, "Warm Room");
    EXPECT_EQ(bar().shownName, "Warm Room");
    EXPECT_TRUE(library().fileFor("Warm Room").existsAsFile());
}

TEST_F(PresetOperationsTest, FactoryNamesAreRefusedOnlyInTheirExactCase)
{
    bar().saveAs();
    auto* dialog = topDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->editor.setText("Korvo");
    click(dialog->ok);

    // The exact factory name is refused with a message dialog. The preset folder was never
    // created, so nothing was written.
    EXPECT_EQ(shownMessage(), std::make_pair(juce::String("Save"),
                                             juce::String("\"Korvo\" is a factory preset. Pick another name.")));
    EXPECT_FALSE(folder().exists());
    click(topDialog()->ok);
    EXPECT_TRUE(shownOverlays().empty());

    // Another letter case is the library's business, which saves it.
    bar().nameChosen(library().list(), "korvo");
    EXPECT_TRUE(shownOverlays().empty());
    EXPECT_EQ(library().current, "korvo");
    EXPECT_EQ(userNames(), (std::vector<juce::String> { "korvo" }));
}

TEST_F(PresetOperationsTest, AnExistingUserPresetIsReplacedOnlyAfterConfirmation)
{
    saveUser("Soft");
    const auto file = userEntry("Soft").file;
    const auto before = bytesOf(file);
    changeSound();

    bar().nameChosen(library().list(), "Soft");
    // An existing user name asks first; Cancel leaves the file's bytes as they were, and Replace
    // overwrites it and clears the modified mark.
    EXPECT_EQ(shownMessage(),
              std::make_pair(juce::String("Replace preset"),
                             juce::String("\"Soft\" already exists. Replace it with the current sound?")));
    EXPECT_EQ(topDialog()->ok.getName(), "Replace");
    click(topDialog()->cancel);
    EXPECT_EQ(bytesOf(file), before);

    bar().nameChosen(library().list(), "Soft");
    click(topDialog()->ok);
    EXPECT_TRUE(shownOverlays().empty());
    EXPECT_NE(bytesOf(file), before);
    EXPECT_FALSE(bar().shownModified);
}

TEST_F(PresetOperationsTest, TheNameDialogJudgesByTheListAsItWasWhenItOpened)
{
    bar().saveAs();
    // Late is saved only after the dialog opened, so it is not in the list the dialog kept.
    saveUser("Late"); // appears while the dialog is open
    library().current = {};
    auto* dialog = topDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->editor.setText("Late");
    click(dialog->ok);

    // Not in the kept list, so no replace question: the library saves over its own file.
    EXPECT_TRUE(shownOverlays().empty());
    EXPECT_EQ(library().current, "Late");
}

TEST_F(PresetOperationsTest, SaveFailuresAreShownWithTheLibrarysMessage)
{
    ASSERT_TRUE(folder().createDirectory().wasOk());
    // A file at the path for Soft that holds a different name makes saveUnder refuse, with the
    // library's message; nothing becomes current.
    ASSERT_TRUE(library().fileFor("Soft").replaceWithText(presetText("name=\"soft\"")));

    bar().saveUnder("Soft", library().fileFor("Soft"));
    EXPECT_EQ(shownMessage(), std::make_pair(juce::String("Save"),
                                             juce::String("Another preset already uses the file Soft.qlpreset")));
    EXPECT_TRUE(library().current.isEmpty());
}

TEST_F(PresetOperationsTest, DeletingTheCurrentPresetLeavesNothingCurrent)
{
    saveUser("Soft");
    changeSound();
    bar().timerCallback();
    const auto entry = userEntry("Soft");

    // Cancel at the confirmation keeps the file. Confirming deletes it, leaves nothing current and
    // clears both the shown name and the modified mark.
    bar().removePreset(entry);
    EXPECT_EQ(shownMessage(), std::make_pair(juce::String("Delete preset"),
                                             juce::String("Delete \"Soft\"? This cannot be undone.")));
    EXPECT_EQ(topDialog()->ok.getName(), "Delete");
    click(topDialog()->cancel);
    EXPECT_TRUE(entry.file.existsAsFile());

    bar().removePreset(entry);
    click(topDialog()->ok);
    EXPECT_TRUE(shownOverlays().empty());
    EXPECT_FALSE(entry.file.exists());
    EXPECT_TRUE(library().current.isEmpty());
    EXPECT_TRUE(bar().shownName.isEmpty());
    EXPECT_FALSE(bar().shownModified);
}

TEST_F(PresetOperationsTest, FactoryProgramsAreNeverOfferedForDeletion)
{
    // A factory entry gets no confirmation dialog at all.
    bar().removePreset({ "Korvo", true, {} });
    EXPECT_TRUE(shownOverlays().empty());
}

TEST_F(PresetOperationsTest, FilesOutsideThePresetFolderAreNeverDeleted)
{
    saveUser("Soft");
    const auto inside = userEntry("Soft").file;

    // Beside the folder, in a folder whose name differs only in letter case,
    // and nowhere at all.
    const auto outside = writeScratchPreset("Soft.qlpreset", presetText("name=\"Soft\""));
    // Per the test's own comment, this sibling folder's name differs from the preset folder's only
    // in letter case.
    const auto lookalikeFolder = folder().getSiblingFile("presets");
    ASSERT_TRUE(lookalikeFolder.createDirectory().wasOk());
    const auto lookalike = lookalikeFolder.getChildFile("Soft.qlpreset");
    ASSERT_TRUE(lookalike.replaceWithText(presetText("name=\"Soft\"")));

    // The three targets are a file beside the folder, one in the lookalike folder and an empty
    // File. Each is refused with the same message, and Soft, left current by saveUser, stays
    // current.
    for (const auto& file : { outside, lookalike, juce::File() })
    {
        SCOPED_TRACE(file.getFullPathName());
        bar().deleteEntry({ "Soft", false, file });
        EXPECT_EQ(shownMessage(), std::make_pair(juce::String("Delete"), juce::String("Could not delete Soft")));
        click(topDialog()->ok);
        EXPECT_EQ(library().current, "Soft");
    }

    EXPECT_TRUE(outside.existsAsFile());
    EXPECT_TRUE(lookalike.existsAsFile());
    EXPECT_TRUE(inside.existsAsFile());
    lookalikeFolder.deleteRecursively();
}

TEST_F(PresetOperationsTest, AFileThatVanishedCountsAsDeleted)
{
    saveUser("Soft");
    const auto entry = userEntry("Soft");
    // The file is removed behind the library's back; deleteEntry treats it as deleted, showing no
    // dialog and clearing the current preset.
    ASSERT_TRUE(entry.file.deleteFile());

    bar().deleteEntry(entry);
    EXPECT_TRUE(shownOverlays().empty());
    EXPECT_TRUE(library().current.isEmpty());
}

TEST_F(PresetOperationsTest, ImportPicksTheFirstFreeNumberedName)
{
    struct Case
    {
        const char* label;
        std::vector<juce::String> existing;
        juce::String fileName;
        juce::String nameAttribute;
        juce::String expected;
    };

    // Numbers start at 2 and skip names taken in any letter case. With bright and BRIGHT 2 taken,
    // Bright becomes Bright 3, and Pad 2 becomes Pad 2 2 because the number goes after the whole
    // name. A blank name or a bare ".qlpreset" gives Imported. AB gets a 2 because the existing
    // preset named A/B already uses the file AB would get.
    const Case cases[] = {
        { "free name", {}, "a.qlpreset", "name=\"Bright\"", "Bright" },
        { "taken once", { "Bright" }, "a.qlpreset", "name=\"Bright\"", "Bright 2" },
        { "taken in another case", { "bright", "BRIGHT 2" }, "a.qlpreset", "name=\"Bright\"", "Bright 3" },
        { "a factory name in any case", {}, "a.qlpreset", "name=\"korvo\"", "korvo 2" },
        { "numbers go after the whole name", { "Pad 2" }, "a.qlpreset", "name=\"Pad 2\"", "Pad 2 2" },
        { "trimmed", {}, "a.qlpreset", "name=\"  Airy \"", "Airy" },
        { "blank name", {}, "a.qlpreset", "name=\"   \"", "Imported" },
        { "no name: the file name", {}, "Night Club.qlpreset", "", "Night Club" },
        { "no name and no file name", {}, ".qlpreset", "", "Imported" },
        { "a taken file under a free name", { "A/B" }, "a.qlpreset", "name=\"AB\"", "AB 2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Each case starts from an empty preset folder and nothing current; saveUser leaves the
        // last saved name current, which is why the expected current is the last existing name.
        folder().deleteRecursively();
        library().current = {};

        for (const auto& name : c.existing)
            saveUser(name);

        const auto source = writeScratchPreset(c.fileName, presetText(c.nameAttribute));
        bar().importChosen({ source });

        EXPECT_TRUE(shownOverlays().empty());
        const auto written = library().fileFor(c.expected);
        ASSERT_TRUE(written.existsAsFile()) << written.getFullPathName();
        // The imported file is read back, and its name attribute must carry the chosen name, not
        // the source's.
        const auto root = PresetManager::parsePreset(written);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->getStringAttribute("name"), c.expected);
        // Nothing becomes current.
        EXPECT_EQ(library().current, c.existing.empty() ? juce::String() : c.existing.back());
        source.deleteFile();
    }
}

TEST_F(PresetOperationsTest, ImportingTheSameFileTwiceGivesTwoPresets)
{
    saveUser("Soft");
    const auto source = userEntry("Soft").file;
    const auto before = bytesOf(source);
    library().current = {};

    bar().importChosen({ source });
    // Importing a user preset's own file twice gives Soft 2 and then Soft 3, leaves the source
    // bytes unchanged and makes nothing current.
    bar().importChosen({ source });

    EXPECT_EQ(userNames(), (std::vector<juce::String> { "Soft", "Soft 2", "Soft 3" }));
    EXPECT_EQ(bytesOf(source), before);
    EXPECT_TRUE(library().current.isEmpty());
    // The copy is written in the library's own layout.
    EXPECT_TRUE(bytesOf(library().fileFor("Soft 2")).rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0) == 0);
}

TEST_F(PresetOperationsTest, ImportReportsEveryBadFileInOneDialogAndKeepsTheRest)
{
    const auto first = writeScratchPreset("one.qlpreset", presetText("name=\"One\""));
    const auto bad = writeScratchPreset("bad.qlpreset", "<NotAPreset/>");
    const auto third = writeScratchPreset("three.qlpreset", presetText("name=\"Three\""));

    // The bad file in the middle does not stop the files around it from being imported; one dialog
    // names it.
    bar().importChosen({ first, bad, third });

    EXPECT_EQ(shownMessage(),
              std::make_pair(juce::String("Import"), juce::String("bad.qlpreset is not a Quillory preset")));
    EXPECT_EQ(userNames(), (std::vector<juce::String> { "One", "Three" }));

    click(topDialog()->ok);
    const auto missing = scratch.getChildFile("missing.qlpreset");
    bar().importChosen({ bad, missing });
    // Several failures share one dialog, one line each in the order given, joined by newlines; a
    // file that does not exist gets the same wording as a bad one.
    EXPECT_EQ(shownMessage().second,
              "bad.qlpreset is not a Quillory preset\nmissing.qlpreset is not a Quillory preset");
}

// A file within the bounds whose state writes out past them, indented as the
// library writes: refused for its size, by name, and nothing is written.
TEST_F(PresetOperationsTest, ImportSaysWhichFileWouldBeTooLarge)
{
    const auto large = writeScratchPreset("large.qlpreset",
                                          presetText("name=\"Large\"", presets_test::stateWrittenPastThePresetByteBound()));
    // The file parses as a preset, so the refusal can only be about the size of what would be
    // written.
    ASSERT_NE(PresetManager::parsePreset(large), nullptr);

    bar().importChosen({ large });
    EXPECT_EQ(shownMessage(), std::make_pair(juce::String("Import"), "large.qlpreset" + presets_test::presetTooLarge));
    EXPECT_TRUE(userNames().empty());
}

TEST_F(PresetOperationsTest, ImportOfAVeryLongNameThatCannotBeNumberedStops)
{
    // Numbers after a name this long are cut from the file name, so every
    // candidate lands on the first copy's file.
    const auto longName = juce::String::repeatedString("x", 200);
    const auto source = writeScratchPreset("long.qlpreset", presetText("name=\"" + longName + "\""));

    bar().importChosen({ source });
    EXPECT_TRUE(shownOverlays().empty());
    bar().importChosen({ source });

    const auto [title, message] = shownMessage();
    EXPECT_EQ(title, "Import");
    EXPECT_TRUE(message.startsWith("Cannot write ")) << message;
    EXPECT_EQ(userNames().size(), 1u);
}

TEST_F(PresetOperationsTest, ExportWritesTheStoredFileWithThePresetExtension)
{
    saveUser("Soft");
    const auto entry = userEntry("Soft");
    changeSound(); // unsaved changes are not part of the export

    struct Case
    {
        const char* chosen;
        const char* written;
    };

    // A chosen name without an extension gets .qlpreset; another extension is replaced by it; an
    // existing upper-case .QLPRESET is kept. The export copies the stored file, so the unsaved
    // volume change is not in it.
    for (const auto& c : { Case { "out", "out.qlpreset" }, Case { "other.txt", "other.qlpreset" },
                           Case { "upper.QLPRESET", "upper.QLPRESET" } })
    {
        SCOPED_TRACE(c.chosen);
        bar().exportChosen(entry, scratch.getChildFile(c.chosen));
        EXPECT_TRUE(shownOverlays().empty());
        EXPECT_EQ(bytesOf(scratch.getChildFile(c.written)), bytesOf(entry.file));
    }

    EXPECT_FALSE(scratch.getChildFile("out").exists());
    EXPECT_FALSE(scratch.getChildFile("other.txt").exists());

    // Over an existing file.
    const auto existing = writeScratchPreset("old.qlpreset", "old");
    // An existing file at the destination is overwritten with the stored bytes.
    bar().exportChosen(entry, existing);
    EXPECT_EQ(bytesOf(existing), bytesOf(entry.file));
}

TEST_F(PresetOperationsTest, ExportOntoItsOwnFileDoesNothing)
{
    saveUser("Soft");
    const auto entry = userEntry("Soft");
    const auto before = bytesOf(entry.file);

    // Exporting onto the entry's own file, onto its path without an extension, or onto an empty
    // File (a cancelled chooser) shows nothing and leaves the stored file unchanged.
    bar().exportChosen(entry, entry.file);
    bar().exportChosen(entry, entry.file.withFileExtension(""));
    bar().exportChosen(entry, juce::File()); // cancelled

    EXPECT_TRUE(shownOverlays().empty());
    EXPECT_EQ(bytesOf(entry.file), before);
}

TEST_F(PresetOperationsTest, ExportRefusesWhatIsNoLongerAPreset)
{
    saveUser("Soft");
    saveUser("Gone");
    auto unreadable = userEntry("Soft");
    ASSERT_TRUE(unreadable.file.replaceWithText("not xml"));
    auto vanished = userEntry("Gone");
    ASSERT_TRUE(vanished.file.deleteFile());

    // An unreadable file, a vanished file and a factory program are all refused with the same
    // message, and no output file is created.
    for (const auto& entry : { unreadable, vanished, PresetInfo { "Korvo", true, {} } })
    {
        SCOPED_TRACE(entry.name);
        bar().exportChosen(entry, scratch.getChildFile("out.qlpreset"));
        EXPECT_EQ(shownMessage(),
                  std::make_pair(juce::String("Export"), juce::String("Only your own presets can be exported")));
        click(topDialog()->ok);
        EXPECT_FALSE(scratch.getChildFile("out.qlpreset").exists());
    }
}

TEST_F(PresetOperationsTest, ExportReportsACopyThatCannotBeMade)
{
    saveUser("Soft");
    // The destination's parent folder does not exist, so the copy fails and the message names the
    // full path.
    const auto dest = scratch.getChildFile("no such folder").getChildFile("out.qlpreset");

    bar().exportChosen(userEntry("Soft"), dest);
    EXPECT_EQ(shownMessage(),
              std::make_pair(juce::String("Export"), "Cannot write " + dest.getFullPathName()));
}

// The browser of the framework's own chooser dialog on show, or null.
juce::FileBrowserComponent* shownChooserBrowser()
{
    auto& desktop = juce::Desktop::getInstance();

    // The first FileChooserDialogBox among the desktop's top-level components is the chooser on
    // show; its FileBrowserComponent is found inside it.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*>(desktop.getComponent(i)))
            return preset_ui_test::findChildOfType<juce::FileBrowserComponent>(*box);

    return nullptr;
}

TEST_F(PresetOperationsTest, ChoosersStartInTheDocumentsFolderOrElseInTheHomeFolder)
{
    saveUser("Soft");
    const auto entry = userEntry("Soft");

    struct Case
    {
        const char* label;
        const char* documents; // made under the home folder; none when empty
        const char* userDirs;  // the XDG user-dirs line; none when empty
        const char* start;     // under the home folder; the home folder itself when empty
    };

    const Case cases[] = {
        { "no documents folder", "", "", "" },
        { "a documents folder", "Documents", "", "Documents" },
        { "documents named by the user dirs", "Papers", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"", "Papers" },
        { "user dirs naming a missing folder", "", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Each case uses its own home folder, named after its label, and ScopedHome points the
        // home folder there until the end of the iteration.
        const auto home = scratch.getChildFile(c.label);
        ASSERT_TRUE(home.createDirectory().wasOk());
        const test_support::ScopedHome homeFolder(home);

        if (*c.documents != 0)
        {
            ASSERT_TRUE(home.getChildFile(c.documents).createDirectory().wasOk());
        }

        if (*c.userDirs != 0)
        {
            // The user-dirs line is written to .config/user-dirs.dirs under that home folder, with
            // its parent folder created first. A Documents entry naming a folder that does not
            // exist falls back to the home folder.
            const auto userDirs = home.getChildFile(".config/user-dirs.dirs");
            ASSERT_TRUE(userDirs.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE(userDirs.replaceWithText(juce::String(c.userDirs) + "\n"));
        }

        const auto start = *c.start != 0 ? home.getChildFile(c.start) : home;
        EXPECT_EQ(PresetBar::chooserFolder(), start);

        // Where the framework's own dialog stands in for the system's, it
        // shows where the chooser really starts.
        if (juce::FileChooser::isPlatformDialogAvailable())
            continue;

        // The export chooser starts in that folder with the preset's file name already selected;
        // the import chooser starts there with nothing selected. Resetting chooser takes the
        // dialog off the desktop.
        bar().exportPreset(entry);
        auto* browser = shownChooserBrowser();
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(browser->getRoot(), start);
        EXPECT_EQ(browser->getSelectedFile(0), start.getChildFile(entry.file.getFileName()));

        bar().importFiles();
        browser = shownChooserBrowser();
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(browser->getRoot(), start);
        EXPECT_EQ(browser->getNumSelectedFiles(), 0);

        bar().chooser.reset();
        EXPECT_EQ(shownChooserBrowser(), nullptr);
    }
}

TEST_F(PresetOperationsTest, ACallbackAfterTheBarIsGoneDoesNothing)
{
    saveUser("Soft");
    const auto entry = userEntry("Soft");

    bar().removePreset(entry);
    auto* dialog = topDialog();
    ASSERT_NE(dialog, nullptr);
    // The bar is destroyed before the queued close runs, so the confirmed delete must not reach
    // the file and no overlay may be left.
    dialog->accept(); // the overlay's close call now waits in the queue
    editor->bar.reset();
    pump(50);

    EXPECT_TRUE(entry.file.existsAsFile());
    EXPECT_TRUE(shownOverlays().empty());
}

TEST_F(PresetOperationsTest, MessagesNeedAnEnclosingEditor)
{
    // A bar with no editor around it shows nothing for tell, ask or saveAs, and the ask callback,
    // which would fail the test, is never run.
    PresetBar alone(processor);
    alone.tell("Save", "text");
    alone.ask("Delete preset", "text", "Delete", [] { FAIL(); });
    alone.saveAs();
    EXPECT_TRUE(shownOverlays().empty());
    EXPECT_EQ(alone.getNumChildComponents(), 8);
}

} // namespace
