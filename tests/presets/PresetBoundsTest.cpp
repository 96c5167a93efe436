// What a preset file may hold to be listed: its size, its elements and
// attributes, the length of its name; and files that never end.
#include "tests/presets/PresetTestSupport.h"
#include "tests/support/BoundedChild.h"

#include <functional>

namespace presets_test
{
namespace
{

using PresetBoundsTest = PresetManagerTest;

const juce::String kHead = "<QLPreset name=\"Bound\"><params/>";
const juce::String kTail = "</QLPreset>";

// A valid preset of exactly `bytes` bytes, padded by a comment behind the state.
juce::String presetOfSize(juce::int64 bytes)
{
    const auto open = juce::String("<!--"), close = juce::String("-->");
    const auto padding = static_cast<int>(bytes) - (kHead + open + close + kTail).length();
    return kHead + open + juce::String::repeatedString("x", padding) + close + kTail;
}

// A valid preset with `count` elements, its root and state included.
juce::String presetWithElements(size_t count)
{
    return kHead + repeated("<p/>", static_cast<int>(count) - 2) + kTail;
}

// A valid preset with `count` attributes, the root's name included; no more
// than 1024 different names, spread over elements.
juce::String presetWithAttributes(size_t count)
{
    juce::MemoryOutputStream out;
    out << kHead;
    size_t left = count - 1;
    while (left > 0)
    {
        out << "<p";
        for (int i = 0; i < 1024 && left > 0; ++i, --left)
            out << " a" << i << "=\"\"";
        out << "/>";
    }
    out << kTail;
    return out.toString();
}

juce::String presetNamed(int nameLength)
{
    return presetText("name=\"" + juce::String::repeatedString("n", nameLength) + "\"");
}

TEST_F(PresetBoundsTest, FilesPastABoundAreSkippedLikeUnreadableOnes)
{
    const struct
    {
        const char* what;
        std::function<juce::String()> text;
        bool listed;
    } cases[] {
        { "bytes at the bound", [] { return presetOfSize(kPresetFileLimits.maxBytes); }, true },
        { "one byte more", [] { return presetOfSize(kPresetFileLimits.maxBytes + 1); }, false },
        { "elements at the bound", [] { return presetWithElements(kPresetFileLimits.maxElements); }, true },
        { "one element more", [] { return presetWithElements(kPresetFileLimits.maxElements + 1); }, false },
        { "attributes at the bound", [] { return presetWithAttributes(kPresetFileLimits.maxAttributes); }, true },
        { "one attribute more", [] { return presetWithAttributes(kPresetFileLimits.maxAttributes + 1); }, false },
        { "name at the bound", [] { return presetNamed(kMaxPresetNameLength); }, true },
        { "one letter more", [] { return presetNamed(kMaxPresetNameLength + 1); }, false },
        { "a 64 KiB name", [] { return presetNamed(64 * 1024); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        presetFolder.deleteRecursively();
        const auto file = presetFolder.getChildFile("bound.qlpreset");
        writeText(file, c.text());

        EXPECT_EQ(userEntries().size(), c.listed ? 1u : 0u);
        EXPECT_EQ(PresetManager::parsePreset(file) != nullptr, c.listed);

        // A skipped file is no preset for loading either.
        manager->current = "Before";
        manager->load({ "Bound", false, file });
        EXPECT_EQ(manager->current, c.listed ? "Bound" : "Before");
    }
}

TEST_F(PresetBoundsTest, NamesPastTheBoundAreNeverSaved)
{
    const auto longest = juce::String::repeatedString("n", kMaxPresetNameLength);
    ASSERT_TRUE(manager->save(longest).wasOk());
    ASSERT_EQ(userEntries().size(), 1u);
    EXPECT_EQ(userEntries()[0].name, longest);

    // Another letter, so its file is a new one: only the name's length refuses it.
    const auto result = manager->save(juce::String::repeatedString("m", kMaxPresetNameLength + 1));
    EXPECT_TRUE(result.failed());
    EXPECT_EQ(result.getErrorMessage(), "A preset name has at most " + juce::String(kMaxPresetNameLength) + " characters");
    EXPECT_EQ(manager->current, longest);
    EXPECT_EQ(presetFolder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

// A state the processor accepts can still write out past the byte bound: the
// save says the preset would be too large, and writes nothing.
TEST_F(PresetBoundsTest, AStateWrittenOutPastTheByteBoundIsNotSavedAndSaysSo)
{
    ASSERT_TRUE(manager->save("Before").wasOk());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(stateWrittenPastThePresetByteBound()), block);
    const auto before = stateOf(processor);
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    ASSERT_NE(stateOf(processor), before) << "not taken";

    const auto result = manager->save("Large");
    EXPECT_EQ(result.getErrorMessage(), "The preset" + presetTooLarge);
    EXPECT_FALSE(manager->fileFor("Large").exists());
    EXPECT_EQ(presetFolder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
    EXPECT_EQ(manager->current, "Before");
}

// A link to a file whose size reads as 0 and whose content never ends: a
// reader that reads to the end fills the memory. The listing runs in a child
// with a cap on its memory, so such a reader fails there.
TEST_F(PresetBoundsTest, AFileThatNeverEndsIsSkippedInBoundedMemory)
{
    writeText(presetFolder.getChildFile("good.qlpreset"), presetText("name=\"Good\""));
    ASSERT_TRUE(juce::File("/proc/self/pagemap").createSymbolicLink(presetFolder.getChildFile("endless.qlpreset"), false));

    constexpr size_t kRoom = size_t(1) << 30;
    const auto end = test_support::runBoundedChild(
        [this] {
            const auto user = userEntries();
            return user.size() == 1 && user[0].name == "Good" ? 0 : 1;
        },
        kRoom, std::chrono::seconds(60));

    EXPECT_TRUE(end.exitedWith(0)) << "exit " << end.exitCode << ", signal " << end.signal;
}

} // namespace
} // namespace presets_test
