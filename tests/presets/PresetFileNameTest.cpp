/*
 * Checks how PresetManager::fileFor turns any preset name into a file name inside the preset
 * folder, and that saving such names writes there and nowhere else. The first test only maps names
 * to expected file names and never touches the disk. The second saves each name while watching a
 * separate working folder, and clears the preset folder after every name, so each round starts
 * from an empty folder.
 */
#include "tests/presets/PresetTestSupport.h"

namespace presets_test
{
namespace
{

using PresetFileNameTest = PresetManagerTest;

TEST_F(PresetFileNameTest, NamesMapToLegalFileNames)
{
    struct Case
    {
        juce::String name;
        juce::String fileName;
    };
    // Going by these cases, separators and the listed punctuation are dropped, leading dots and
    // blanks are trimmed, and a name left empty becomes Untitled. The stem is cut to 128
    // characters, and a name's own extension is kept within them: 124 letters plus .ext make 128.
    // Where UTF-8 would pass 255 bytes the stem is cut shorter: 123 two-byte letters take 246
    // bytes, and the 9 bytes of .qlpreset make 255, while 124 would make 257.
    const Case cases[] {
        { "Warm Keys", "Warm Keys.qlpreset" },
        { "a/b\\c", "abc.qlpreset" },
        { "What? \"Now\" <here>: *|#@,;^", "What Now here.qlpreset" },
        { "..", "Untitled.qlpreset" },
        { "...", "Untitled.qlpreset" },
        { "", "Untitled.qlpreset" },
        { " \t ", "Untitled.qlpreset" },
        { "..hidden", "hidden.qlpreset" },
        { ". x", "x.qlpreset" },
        // Dots go before blanks are trimmed, so these dots stay.
        { " .x", ".x.qlpreset" },
        { "  padded  ", "padded.qlpreset" },
        { "v1.2", "v1.2.qlpreset" },
        { repeated("x", 1000), repeated("x", 128) + ".qlpreset" },
        { repeated("x", 200) + ".ext", repeated("x", 124) + ".ext.qlpreset" },
        // 128 two-byte letters would exceed the 255-byte limit of a file name.
        { repeated(juce::String::fromUTF8("\xC3\xA9"), 1000), repeated(juce::String::fromUTF8("\xC3\xA9"), 123) + ".qlpreset" },
        { juce::String::fromUTF8("\xE6\x97\xA5\xE6\x9C\xAC"), juce::String::fromUTF8("\xE6\x97\xA5\xE6\x9C\xAC.qlpreset") },
    };

    for (const auto& c : cases)
    {
        const auto file = manager->fileFor(c.name);
        EXPECT_EQ(file.getFileName(), c.fileName) << c.name;
        EXPECT_EQ(file.getParentDirectory(), presetFolder) << c.name;
    }
    // fileFor only computes a path; it creates no folder.
    EXPECT_FALSE(presetFolder.exists());
}

TEST_F(PresetFileNameTest, NoNameWritesOutsideThePresetFolder)
{
    // Each name tries a way out of the folder: parent steps, absolute paths, home-folder tildes,
    // control characters and line breaks, or lengths that overflow the byte limit.
    const juce::String names[] {
        "../../escape",
        "/etc/passwd",
        "..\\..\\escape",
        "~",
        "~root",
        "~/escape",
        "~nobody/x",
        ".",
        "....//....//x",
        "line\nbreak",
        juce::String::charToString(1) + "ctrl" + juce::String::charToString(31),
        "\r\n..",
        repeated("../", 400),
        repeated("x", 1000),
        repeated(juce::String::fromUTF8("\xE6\x97\xA5"), 1000),
        repeated(juce::String::fromUTF8("\xF0\x9F\x8E\xB9"), 300),
    };

    // A relative result would land in the working folder; make that one we watch.
    const auto working = root.getChildFile("working");
    ASSERT_TRUE(working.createDirectory().wasOk());
    const auto previousWorking = juce::File::getCurrentWorkingDirectory();
    working.setAsCurrentWorkingDirectory();

    for (const auto& name : names)
    {
        const auto file = manager->fileFor(name);
        EXPECT_EQ(file.getParentDirectory(), presetFolder) << name;
        EXPECT_LE(file.getFileName().getNumBytesAsUTF8(), 255u) << name;

        const auto result = manager->save(name);
        ASSERT_TRUE(result.wasOk()) << name << ": " << result.getErrorMessage();
        EXPECT_TRUE(file.existsAsFile()) << name;

        const auto user = userEntries();
        ASSERT_EQ(user.size(), 1u) << name;
        // The listing shows the name as given, not its cleaned-up file name, so the name must
        // survive inside the file.
        EXPECT_EQ(user[0].name, name);
        EXPECT_EQ(user[0].file, file);

        // Root holds just the preset folder and the working folder; a third entry would be a file
        // written beside them.
        EXPECT_EQ(root.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 2) << name;
        EXPECT_EQ(working.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0) << name;
        EXPECT_EQ(presetFolder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1) << name;
        // Deleted so that the count of one for the next name concerns that name's file alone.
        presetFolder.deleteRecursively();
    }

    // Restored so that later tests resolve relative paths as before.
    previousWorking.setAsCurrentWorkingDirectory();
}

} // namespace
} // namespace presets_test
