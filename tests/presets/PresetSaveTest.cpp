/*
 * Tests PresetManager::save and load: the exact bytes of a saved file, which names and existing
 * files a save refuses, how a failed write leaves the manager's current name and snapshot
 * untouched, and how loading factory and user entries restores the processor. FixedStateProcessor
 * lets the first two tests hand the manager a chosen state, or bytes that are no wrapped XML. The
 * other tests use a real processor through PresetManagerTest, and check each save or load against
 * current, snapshot and the processor's state bytes.
 */
#include "tests/presets/PresetTestSupport.h"
#include "processor/StateUnwrap.h"

namespace presets_test
{
namespace
{

// A processor whose state is a fixed document, or no wrapped XML at all.
class FixedStateProcessor : public MarloAudioProcessor
{
public:
    // Replaces the processor's own state writer, so a saved preset's content depends only on
    // `state`. The eleven plain bytes carry no binary XML header, and save reports them as no
    // state.
    void getStateInformation(juce::MemoryBlock& dest) override
    {
        if (state != nullptr)
            copyXmlToBinary(*state, dest);
        else
            dest.replaceAll("not a state", 11);
    }

    // Left null in StateThatIsNoXmlIsNotSaved, which therefore takes the else branch.
    std::unique_ptr<juce::XmlElement> state;
};

class FixedStateTest : public TempFolderTest
{
protected:
    FixedStateProcessor processor;
};

TEST_F(FixedStateTest, WrittenFileHasTheExactLayout)
{
    processor.state = juce::parseXML("<params program=\"0\">"
                                     "<PARAM id=\"volume\" value=\"0.7\"/>"
                                     "<EVEN a=\"aaaaaaaaaaaaaaaaaaaaaaaaa\" b=\"bbbbbbbbbbbbbbbbbbbbbbbbb\" c=\"c\"/>"
                                     "<ODD a=\"aaaaaaaaaaaaaaaaaaaaaaaaaa\" b=\"bbbbbbbbbbbbbbbbbbbbbbbbb\" c=\"c\" d=\"d\"/>"
                                     "<KeyTuning><Model index=\"0\"/></KeyTuning>"
                                     "</params>");
    ASSERT_NE(processor.state, nullptr);

    PresetManager manager(processor, root.getChildFile("Presets"));
    // The name holds every character that must be escaped in an XML attribute, plus a non-ASCII
    // letter, so the root shows both the entity escapes and a character reference.
    const auto name = juce::String::fromUTF8("Rock & \"Roll\" <1> \xC3\xA9");
    ASSERT_TRUE(manager.save(name).wasOk());

    // Attributes wrap only once those already on the line exceed 60 bytes
    // (EVEN: exactly 60, ODD: 61), aligned under the first attribute.
    const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                 "\r\n"
                                 "<QLPreset name=\"Rock &amp; &quot;Roll&quot; &lt;1&gt; &#233;\">\r\n"
                                 "  <params program=\"0\">\r\n"
                                 "    <PARAM id=\"volume\" value=\"0.7\"/>\r\n"
                                 "    <EVEN a=\"aaaaaaaaaaaaaaaaaaaaaaaaa\" b=\"bbbbbbbbbbbbbbbbbbbbbbbbb\" c=\"c\"/>\r\n"
                                 "    <ODD a=\"aaaaaaaaaaaaaaaaaaaaaaaaaa\" b=\"bbbbbbbbbbbbbbbbbbbbbbbbb\"\r\n"
                                 "         c=\"c\" d=\"d\"/>\r\n"
                                 "    <KeyTuning>\r\n"
                                 "      <Model index=\"0\"/>\r\n"
                                 "    </KeyTuning>\r\n"
                                 "  </params>\r\n"
                                 "</QLPreset>\r\n";

    // The file name keeps the ampersand and the accented letter but drops the quotes and angle
    // brackets.
    const auto file = root.getChildFile("Presets").getChildFile("Rock & Roll 1 \xC3\xA9.qlpreset");
    ASSERT_TRUE(file.existsAsFile());
    // The check is byte for byte: declaration, blank line, CRLF line ends, two spaces of indent
    // per level, and a root that carries only the name.
    EXPECT_EQ(bytesOf(file), expected);

    // Nothing but the preset is left in the folder.
    EXPECT_EQ(root.getChildFile("Presets").getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

TEST_F(FixedStateTest, StateThatIsNoXmlIsNotSaved)
{
    PresetManager manager(processor, root.getChildFile("Presets"));
    // The save fails before any file is touched, so the folder entry, the current name and the
    // snapshot all stay as they were.
    const auto result = manager.save("Anything");
    EXPECT_EQ(result.getErrorMessage(), "No state to save");
    EXPECT_TRUE(manager.current.isEmpty());
    EXPECT_EQ(manager.snapshot.getSize(), 0u);
    EXPECT_FALSE(manager.fileFor("Anything").exists());
}

using PresetSaveTest = PresetManagerTest;

TEST_F(PresetSaveTest, SaveMakesThePresetCurrentAndLoadRestoresIt)
{
    // Program 1 comes first, so the later load can be seen restoring the program number as well as
    // the volume.
    processor.loadFactoryProgram(1);
    setPlainValue(processor, "volume", 0.25f);

    ASSERT_TRUE(manager->save("Mine").wasOk());
    EXPECT_EQ(manager->current, "Mine");
    EXPECT_EQ(bytesOf(manager->snapshot), stateOf(processor));

    const auto file = presetFolder.getChildFile("Mine.qlpreset");
    const auto written = PresetManager::parsePreset(file);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->getTagName(), "QLPreset");
    EXPECT_EQ(written->getStringAttribute("name"), "Mine");
    // The root has exactly one child, the processor's state element, whose tag here is params.
    ASSERT_EQ(written->getNumChildElements(), 1);
    EXPECT_EQ(written->getChildElement(0)->getTagName(), "params");

    // A program change through the processor leaves the manager alone.
    processor.loadFactoryProgram(0);
    // Program 0 changes the volume, so 0.25 after the load can only come from the preset.
    EXPECT_NE(plainValue(processor, "volume"), 0.25f);
    EXPECT_EQ(manager->current, "Mine");

    const auto user = userEntries();
    ASSERT_EQ(user.size(), 1u);
    manager->load(user[0]);
    EXPECT_FLOAT_EQ(plainValue(processor, "volume"), 0.25f);
    EXPECT_EQ(processor.getCurrentProgram(), 1);
    EXPECT_EQ(manager->current, "Mine");
    EXPECT_EQ(bytesOf(manager->snapshot), stateOf(processor));
}

TEST_F(PresetSaveTest, StateKeepingAsMuchAsAllowedSavesAndLoadsBack)
{
    // Kept content at every limit, with as many different names as it can
    // hold; the processor adds its own names when it writes the state.
    juce::MemoryOutputStream kept;
    // The 8000 escaped quotes are one character each in the state but six bytes each in the
    // written file.
    kept << "<params r=\"" << juce::String::repeatedString("&quot;", 8000) << "\">";
    // One fewer than kMaxKeptStateElements leaves room for the params root. The names e0 a0, e1 a1
    // and so on give each child two names no other element uses.
    for (int i = 0; i < kMaxKeptStateElements - 1; ++i)
        kept << "<e" << i << " a" << i << "=\"\"/>";
    kept << "</params>";
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(kept.toString()), block);
    const auto before = stateOf(processor);
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    const auto state = stateOf(processor);
    // A changed state shows that the processor kept the content rather than refusing it.
    ASSERT_NE(state, before) << "not taken";

    ASSERT_TRUE(manager->save("Full").wasOk());
    const auto user = userEntries();
    ASSERT_EQ(user.size(), 1u);
    // A fresh processor and manager read the same folder, so a match shows the file alone carries
    // the whole state.
    MarloAudioProcessor other;
    PresetManager otherManager(other, presetFolder);
    otherManager.load(user[0]);
    EXPECT_TRUE(stateOf(other) == state);
}

TEST_F(PresetSaveTest, LoadedFileNeedNotLieInTheFolder)
{
    setPlainValue(processor, "volume", 0.25f);
    ASSERT_TRUE(manager->save("Away").wasOk());
    const auto away = root.getChildFile("elsewhere.qlpreset");
    // Moved out of the folder, so only the hand-built entry below points at the file.
    ASSERT_TRUE(presetFolder.getChildFile("Away.qlpreset").moveFileTo(away));

    setPlainValue(processor, "volume", 0.5f);
    // Load goes by the entry's file, not by where the listing found it.
    manager->load({ "Away", false, away });
    EXPECT_FLOAT_EQ(plainValue(processor, "volume"), 0.25f);
    EXPECT_EQ(manager->current, "Away");
}

TEST_F(PresetSaveTest, StrayTextInTheStateIsIgnored)
{
    // Text right before an element with children of its own once crashed
    // the framework's single-line writer when the state was handed on.
    const auto file = presetFolder.getChildFile("Mixed.qlpreset");
    writeText(file, "<QLPreset name=\"Mixed\"><params program=\"1\"><PARAM id=\"volume\" value=\"0.25\"/>"
                    "stray<KeyTuning>text<Model index=\"0\"/></KeyTuning></params></QLPreset>");

    manager->load({ "Mixed", false, file });
    EXPECT_FLOAT_EQ(plainValue(processor, "volume"), 0.25f);
    // Program and volume both arrive in spite of the text nodes around KeyTuning.
    EXPECT_EQ(processor.getCurrentProgram(), 1);
    EXPECT_EQ(manager->current, "Mixed");
}

TEST_F(PresetSaveTest, UserPresetNamedLikeAFactoryProgramStaysSeparate)
{
    setPlainValue(processor, "volume", 0.25f);
    // Saved under the name of factory program 2, which lists at index 2; the user copy follows the
    // four factory entries, at index 4.
    ASSERT_TRUE(manager->save("Korvo").wasOk());

    const auto entries = manager->list();
    ASSERT_EQ(entries.size(), 5u);
    ASSERT_TRUE(entries[2].factory);
    ASSERT_FALSE(entries[4].factory);
    EXPECT_EQ(entries[4].name, "Korvo");

    // The factory entry loads program 2 with model 2, not the user file's volume, although current
    // then reads the same name as for the user file.
    manager->load(entries[2]);
    EXPECT_EQ(processor.getCurrentProgram(), 2);
    EXPECT_FLOAT_EQ(plainValue(processor, "model"), 2.0f);
    EXPECT_NE(plainValue(processor, "volume"), 0.25f);
    EXPECT_EQ(manager->current, "Korvo");
    EXPECT_EQ(bytesOf(manager->snapshot), stateOf(processor));

    manager->load(entries[4]);
    EXPECT_FLOAT_EQ(plainValue(processor, "volume"), 0.25f);
    // The user preset was saved while program 0 was current, and its state restores that number.
    EXPECT_EQ(processor.getCurrentProgram(), 0);
}

TEST_F(PresetSaveTest, FactoryEntryMatchesProgramNamesExactly)
{
    const auto before = stateOf(processor);
    // Factory entries match by exact name only. A change of case or a trailing blank matches no
    // program, so nothing loads and no name becomes current.
    manager->load({ "korvo", true, {} });
    manager->load({ "Korvo ", true, {} });
    EXPECT_TRUE(manager->current.isEmpty());
    EXPECT_EQ(manager->snapshot.getSize(), 0u);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(stateOf(processor), before);

    manager->load({ "Korvo + Tri-Stereo Chorus", true, {} });
    EXPECT_EQ(processor.getCurrentProgram(), 3);
    EXPECT_FLOAT_EQ(plainValue(processor, "chorus"), 0.5f);
    EXPECT_EQ(manager->current, "Korvo + Tri-Stereo Chorus");
}

TEST_F(PresetSaveTest, EmptyNameSavesAsUntitledAndGuardsThatFile)
{
    ASSERT_TRUE(manager->save("").wasOk());
    const auto untitled = presetFolder.getChildFile("Untitled.qlpreset");
    ASSERT_TRUE(untitled.existsAsFile());
    // The file is Untitled.qlpreset but the stored name stays empty; the default "missing" shows
    // that the attribute exists.
    EXPECT_EQ(PresetManager::parsePreset(untitled)->getStringAttribute("name", "missing"), "");

    const auto bytes = bytesOf(untitled);
    const auto snapshot = bytesOf(manager->snapshot);
    setPlainValue(processor, "volume", 0.25f);

    // Each of these names maps to Untitled.qlpreset, whose stored name is empty, so none of them
    // matches and each save is refused.
    for (const auto* name : { "Untitled", "..", "  ", "/" })
    {
        const auto result = manager->save(name);
        EXPECT_EQ(result.getErrorMessage(), "Another preset already uses the file Untitled.qlpreset") << name;
    }
    // Refused saves leave the file, the current name and the snapshot as they were, although the
    // volume has changed since.
    EXPECT_EQ(bytesOf(untitled), bytes);
    EXPECT_EQ(manager->current, "");
    EXPECT_EQ(bytesOf(manager->snapshot), snapshot);
}

TEST_F(PresetSaveTest, OverwritesOnlyAFileHoldingExactlyTheSameName)
{
    const auto soft = presetFolder.getChildFile("Soft.qlpreset");

    writeText(soft, presetText("name=\"Soft\""));
    setPlainValue(processor, "volume", 0.25f);
    // A file whose stored name is exactly Soft is overwritten with the processor's state, whose
    // params element has children.
    ASSERT_TRUE(manager->save("Soft").wasOk());
    EXPECT_GT(PresetManager::parsePreset(soft)->getChildElement(0)->getNumChildElements(), 0);
    EXPECT_EQ(manager->current, "Soft");

    struct Case
    {
        const char* what;
        juce::String text;
    };
    // Each text sits at Soft.qlpreset but its stored name differs from Soft, is missing, or cannot
    // be read, so save must not overwrite it.
    const Case refused[] {
        { "other case", presetText("name=\"soft\"") },
        { "no name", presetText("") },
        { "trailing blank", presetText("name=\"Soft \"") },
        { "not XML", "Soft" },
        // The root is not looked at, but the name still has to match.
        { "other root", "<Other name=\"soft\"/>" },
    };

    for (const auto& c : refused)
    {
        writeText(soft, c.text);
        const auto snapshot = bytesOf(manager->snapshot);
        setPlainValue(processor, "volume", 0.5f);

        const auto result = manager->save("Soft");
        EXPECT_EQ(result.getErrorMessage(), "Another preset already uses the file Soft.qlpreset") << c.what;
        // The refused file keeps its exact bytes.
        EXPECT_EQ(bytesOf(soft), c.text.toStdString()) << c.what;
        EXPECT_EQ(manager->current, "Soft");
        EXPECT_EQ(bytesOf(manager->snapshot), snapshot);
    }

    // Any root will do when the name matches.
    writeText(soft, "<Other name=\"Soft\"/>");
    // Only the name attribute decides: a root tagged Other is overwritten when its name reads
    // Soft.
    EXPECT_TRUE(manager->save("Soft").wasOk());
    EXPECT_NE(PresetManager::parsePreset(soft), nullptr);
}

TEST_F(PresetSaveTest, FailedWritesLeaveEverythingAsItWas)
{
    ASSERT_TRUE(manager->save("Before").wasOk());
    const auto snapshot = bytesOf(manager->snapshot);
    setPlainValue(processor, "volume", 0.25f);

    // A folder standing at the preset file's path.
    const auto blocked = presetFolder.getChildFile("Blocked.qlpreset");
    ASSERT_TRUE(blocked.createDirectory().wasOk());
    auto result = manager->save("Blocked");
    EXPECT_EQ(result.getErrorMessage(), "Cannot write " + blocked.getFullPathName());
    EXPECT_TRUE(blocked.isDirectory());

    // No temporary file is left behind either.
    EXPECT_EQ(presetFolder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 2);
    EXPECT_EQ(manager->current, "Before");
    EXPECT_EQ(bytesOf(manager->snapshot), snapshot);

    // A name whose text could not be read back (a lone surrogate): nothing is
    // written, so no save reports a file that the listing would then skip.
    const juce::juce_wchar loneSurrogate[] { 'a', 0xd800, 'b', 0 };
    const juce::String unreadable { juce::CharPointer_UTF32(loneSurrogate) };
    result = manager->save(unreadable);
    // fileFor still gives a path for this name, and the error reports that path although nothing
    // was written there.
    EXPECT_EQ(result.getErrorMessage(), "Cannot write " + manager->fileFor(unreadable).getFullPathName());
    EXPECT_FALSE(manager->fileFor(unreadable).exists());
    EXPECT_EQ(presetFolder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 2);
    EXPECT_EQ(manager->current, "Before");

    // A plain file standing where the preset folder should be.
    const auto plain = root.getChildFile("Plain");
    writeText(plain, "not a folder");
    // This manager's folder path is a plain file, so save cannot create the folder and fails with
    // the file's text untouched.
    PresetManager other(processor, plain);
    result = other.save("Any");
    EXPECT_EQ(result.getErrorMessage(), "Cannot create " + plain.getFullPathName());
    EXPECT_EQ(bytesOf(plain), "not a folder");
    EXPECT_TRUE(other.current.isEmpty());
    EXPECT_EQ(other.snapshot.getSize(), 0u);
}

} // namespace
} // namespace presets_test
