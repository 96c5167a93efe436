#include "tests/presets/PresetTestSupport.h"

#include <map>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace presets_test
{
namespace
{

using PresetListTest = PresetManagerTest;

void expectFactoryHead(const std::vector<PresetInfo>& entries, MarloAudioProcessor& processor)
{
    ASSERT_GE(entries.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(entries[(size_t) i].name, processor.getProgramName(i));
        EXPECT_TRUE(entries[(size_t) i].factory);
        EXPECT_EQ(entries[(size_t) i].file, juce::File());
    }
}

TEST_F(PresetListTest, MissingOrEmptyFolderListsTheFourFactoryProgramsOnly)
{
    auto entries = manager->list();
    ASSERT_EQ(entries.size(), 4u);
    expectFactoryHead(entries, processor);
    EXPECT_EQ(entries[0].name, "Mark I");
    EXPECT_EQ(entries[3].name, "Korvo + Tri-Stereo Chorus");

    ASSERT_TRUE(presetFolder.createDirectory().wasOk());
    EXPECT_EQ(manager->list().size(), 4u);
}

TEST_F(PresetListTest, UserPresetsFollowTheFactoryProgramsSortedIgnoringCase)
{
    writeText(presetFolder.getChildFile("1.qlpreset"), presetText("name=\"b\""));
    writeText(presetFolder.getChildFile("2.qlpreset"), presetText("name=\"A\""));
    writeText(presetFolder.getChildFile("3.qlpreset"), presetText("name=\"a\""));

    const auto entries = manager->list();
    ASSERT_EQ(entries.size(), 7u);
    expectFactoryHead(entries, processor);

    const juce::StringArray firstTwo { entries[4].name, entries[5].name };
    EXPECT_TRUE(firstTwo.contains("A") && firstTwo.contains("a")) << firstTwo.joinIntoString(",");
    EXPECT_EQ(entries[6].name, "b");
    for (size_t i = 4; i < entries.size(); ++i)
    {
        EXPECT_FALSE(entries[i].factory);
        EXPECT_EQ(entries[i].file.getParentDirectory(), presetFolder);
    }
}

TEST_F(PresetListTest, NameComesFromTheAttributeOrElseTheFileName)
{
    writeText(presetFolder.getChildFile("NoName.qlpreset"), presetText(""));
    writeText(presetFolder.getChildFile("EmptyName.qlpreset"), presetText("name=\"\""));
    writeText(presetFolder.getChildFile("file.qlpreset"), presetText("name=\"Shown &amp; told\""));

    std::map<juce::String, juce::String> nameByFile;
    for (const auto& entry : userEntries())
        nameByFile[entry.file.getFileName()] = entry.name;

    ASSERT_EQ(nameByFile.size(), 3u);
    EXPECT_EQ(nameByFile["NoName.qlpreset"], "NoName");
    EXPECT_EQ(nameByFile["EmptyName.qlpreset"], "");
    EXPECT_EQ(nameByFile["file.qlpreset"], "Shown & told");
}

TEST_F(PresetListTest, ReadingAcceptsMoreThanIsWritten)
{
    // Lower-case root, single quotes, no declaration, extra children, odd layout.
    writeText(presetFolder.getChildFile("a.qlpreset"), "<qlpreset name='Loose'><params/><extra/></qlpreset>");
    writeBytes(presetFolder.getChildFile("b.qlpreset"), "\xEF\xBB\xBF<QLPRESET\n\tname = \"Spread\"\n>\n\n  <params\n/>\n</QLPRESET>");
    // Hidden files are listed as well.
    writeText(presetFolder.getChildFile(".c.qlpreset"), presetText("name=\"Hidden\""));
    writeText(presetFolder.getChildFile("e.qlpreset"),
              "<!-- before --><?xml-stylesheet href='x'?>\r\n<QLPreset name=\"Commented &#233; &AMP; &unknown;\">"
              "<!-- first --><params a='&lt;&#x3C;'><![CDATA[<not markup>]]>text</params></QLPreset>"
              "trailing text the parser never reads <");
    // UTF-16 with a byte-order mark.
    std::string wide = "\xFF\xFE";
    for (const char c : std::string("<QLPreset name=\"Wide\"><params/></QLPreset>"))
        wide += std::string { c, '\0' };
    writeBytes(presetFolder.getChildFile("d.qlpreset"), wide);
    // Not UTF-8: typed in an editor that writes Latin-1 or Windows-1252 (0x80 is
    // the euro sign there, a control character in Latin-1).
    writeBytes(presetFolder.getChildFile("latin1.qlpreset"), "<QLPreset name=\"Caf\xE9 \x80\"><params/></QLPreset>");

    juce::StringArray names;
    for (const auto& entry : userEntries())
        names.add(entry.name);

    names.sort(false);
    EXPECT_EQ(names.joinIntoString("|"), juce::String::fromUTF8("Caf\xC3\xA9 \xE2\x82\xAC|Commented \xC3\xA9 & unknown|Hidden|Loose|Spread|Wide"));
}

TEST_F(PresetListTest, FilesThatAreNoPresetsAreSkippedAndIgnoredByLoad)
{
    using namespace std::literals;
    struct Case
    {
        const char* file;
        std::string_view text;
    };
    const Case cases[] {
        { "empty.qlpreset", "" },
        { "blank.qlpreset", "   \r\n\t" },
        { "binary.qlpreset", "\x01\x02\x03\xff\xfe" },
        { "notxml.qlpreset", "name=Soft, model=2" },
        { "broken.qlpreset", "<QLPreset name=\"Broken\"><params>" },
        { "otherroot.qlpreset", "<params name=\"Other\"><PARAM/></params>" },
        { "childless.qlpreset", "<QLPreset name=\"Childless\"/>" },
        { "whitespace.qlpreset", "<QLPreset name=\"Whitespace\">  \r\n  </QLPreset>" },
        // A zero byte ends the text the framework reads, in UTF-8 as in
        // Windows-1252, so what follows it would never be checked.
        { "zero-utf8.qlpreset", "<QLPreset name=\"Zero\"><params/></QLPreset>\0<!-- unchecked"sv },
        { "zero-1252.qlpreset", "<QLPreset name=\"Z\xE9ro\"><params/></QLPreset>\0<!-- unchecked"sv },
        { "doctype.qlpreset",
          "<!DOCTYPE QLPreset [<!ENTITY x SYSTEM \"/etc/hostname\">]><QLPreset name=\"&x;\"><params/></QLPreset>" },
    };

    for (const auto& c : cases)
        writeBytes(presetFolder.getChildFile(c.file), std::string(c.text));
    // A folder and a file of another extension are not preset files.
    writeText(presetFolder.getChildFile("folder.qlpreset").getChildFile("x.qlpreset"), presetText("name=\"x\""));
    writeText(presetFolder.getChildFile("other.xml"), presetText("name=\"Other extension\""));
    writeText(presetFolder.getChildFile("good.qlpreset"), presetText("name=\"Good\""));

    const auto user = userEntries();
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user[0].name, "Good");

    // An old entry pointing to a file that is no preset any more changes nothing.
    ASSERT_TRUE(manager->save("Kept").wasOk());
    setPlainValue(processor, "volume", 0.25f);
    const auto before = stateOf(processor);
    const auto snapshot = bytesOf(manager->snapshot);

    for (const auto& c : cases)
    {
        manager->load({ "Stale", false, presetFolder.getChildFile(c.file) });
        EXPECT_EQ(manager->current, "Kept") << c.file;
        EXPECT_EQ(bytesOf(manager->snapshot), snapshot) << c.file;
        EXPECT_EQ(stateOf(processor), before) << c.file;
    }
    manager->load({ "Gone", false, presetFolder.getChildFile("missing.qlpreset") });
    manager->load({ "Folder", false, presetFolder.getChildFile("folder.qlpreset") });
    EXPECT_EQ(manager->current, "Kept");
    EXPECT_EQ(stateOf(processor), before);
}

TEST_F(PresetListTest, HugeDeepAndSpecialFilesDoNotBreakTheListing)
{
    // Nesting far beyond what a recursive parser survives.
    writeText(presetFolder.getChildFile("deep.qlpreset"),
              "<QLPreset name=\"Deep\">" + repeated("<a>", 200000) + repeated("</a>", 200000) + "</QLPreset>");

    // A well-formed preset padded beyond any sensible size.
    {
        juce::FileOutputStream out(presetFolder.getChildFile("huge.qlpreset"));
        ASSERT_TRUE(out.openedOk());
        out << "<QLPreset name=\"Huge\"><params/><!--";
        const std::string padding(1 << 20, ' ');
        for (int i = 0; i < 17; ++i)
            out.write(padding.data(), padding.size());
        out << "--></QLPreset>";
    }

    // Malformed markup on which the framework's parser recurses although
    // the nesting hides behind a stray quote or inside an unknown entity.
    const juce::String levels = repeated("<b>", 200000);
    writeText(presetFolder.getChildFile("quote.qlpreset"), "<QLPreset name=\"Quote\"><params x\"y>" + levels);
    writeText(presetFolder.getChildFile("entity.qlpreset"), "<QLPreset name=\"Entity\"><params/>&" + levels + ";</QLPreset>");

    // A processing instruction followed by text sends the parser into an endless loop.
    writeText(presetFolder.getChildFile("loop.qlpreset"), "<QLPreset name=\"Loop\"><params/><?pi?>text</QLPreset>");

    // A pipe would block a reader that waits for its writer.
    ASSERT_EQ(mkfifo(presetFolder.getChildFile("pipe.qlpreset").getFullPathName().toRawUTF8(), 0600), 0);

    writeText(presetFolder.getChildFile("good.qlpreset"), presetText("name=\"Good\""));

    const auto user = userEntries();
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user[0].name, "Good");
}

TEST_F(PresetListTest, StatesCarryingTooMuchAreNotApplied)
{
    juce::MemoryOutputStream manyAttributes;
    for (int i = 0; i < 20000; ++i)
        manyAttributes << " a" << i << "=\"0.5\"";
    const struct
    {
        const char* name;
        juce::String state;
        bool listed;
    } cases[] {
        // More different names than any file may use: unreadable.
        { "Attributes", "<params" + manyAttributes.toString() + "/>", false },
        // A readable file whose state the processor refuses, as it refuses
        // any other first child that is no state of its own.
        { "Element", "<params><Extra v=\"" + juce::String::repeatedString("x", 1 << 20) + "\"/></params>", true },
        { "No state", "<other/>", true },
    };
    for (const auto& c : cases)
        writeText(presetFolder.getChildFile(juce::String(c.name) + ".qlpreset"), presetText(juce::String("name=\"") + c.name + "\"", c.state));

    juce::StringArray listed;
    for (const auto& entry : userEntries())
        listed.add(entry.name);
    EXPECT_EQ(listed.joinIntoString("|"), "Element|No state");

    ASSERT_TRUE(manager->save("Kept").wasOk());
    setPlainValue(processor, "volume", 0.25f);
    const auto sound = stateOf(processor);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        manager->current = "Kept";
        const auto snapshot = bytesOf(manager->snapshot);
        manager->load({ c.name, false, presetFolder.getChildFile(juce::String(c.name) + ".qlpreset") });
        // Compared whole but reported by size: a failure would print megabytes.
        const auto after = stateOf(processor);
        EXPECT_TRUE(after == sound) << after.size() << " bytes";
        EXPECT_EQ(manager->current, c.listed ? c.name : "Kept");
        EXPECT_TRUE(bytesOf(manager->snapshot) == (c.listed ? sound : snapshot)) // not marked modified
            << manager->snapshot.getSize() << " bytes";
    }
}

TEST_F(PresetListTest, SameNamesAreAllListed)
{
    writeText(presetFolder.getChildFile("one.qlpreset"), presetText("name=\"Korvo\""));
    writeText(presetFolder.getChildFile("two.qlpreset"), presetText("name=\"Twin\""));
    writeText(presetFolder.getChildFile("three.qlpreset"), presetText("name=\"Twin\""));

    const auto entries = manager->list();
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[2].name, "Korvo");
    EXPECT_TRUE(entries[2].factory);
    EXPECT_EQ(entries[4].name, "Korvo");
    EXPECT_FALSE(entries[4].factory);
    EXPECT_EQ(entries[5].name, "Twin");
    EXPECT_EQ(entries[6].name, "Twin");
    EXPECT_NE(entries[5].file, entries[6].file);
}

} // namespace
} // namespace presets_test
