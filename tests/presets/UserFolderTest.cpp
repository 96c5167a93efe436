/*
 * Tests where the per-user data folder is resolved when no app group container exists: under
 * HOME's ".config", inside the maker's folder and then the product's folder, made on first use and
 * made again if deleted. The fixture points HOME into each test's own scratch folder, so
 * storage::folder() lands there and never touches the real home. A processor's preset manager is
 * then checked to use that folder's "Presets" child, which is not created until the first save.
 */
#include "tests/presets/PresetTestSupport.h"

#include <optional>

#include "presets/AppGroupContainer.h"
#include "presets/UserFolder.h"
#include "tests/support/ScopedHome.h"

namespace presets_test
{
namespace
{

// Points HOME at a scratch folder.
class UserFolderTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        home = root.getChildFile("home");
        ASSERT_TRUE(home.createDirectory().wasOk());
        // Held in an optional so it can be built only after the home folder exists.
        homeFolder.emplace(home);
    }

    void TearDown() override
    {
        // Reset before the base TearDown deletes the scratch folder, so HOME stops pointing there
        // before its target goes away.
        homeFolder.reset();
        TempFolderTest::TearDown();
    }

    juce::File home;
    std::optional<test_support::ScopedHome> homeFolder;
};

TEST_F(UserFolderTest, FallsBackToTheMakersFolderAndCreatesIt)
{
    // Precondition: the fallback path is taken only when no app group container resolves, so the
    // test stops here otherwise.
    ASSERT_EQ(storage::appGroupContainer(QUILLORY_APP_GROUP), juce::File());

    const auto expected = home.getChildFile(".config").getChildFile("NORVELL").getChildFile("Quillory");
    EXPECT_FALSE(expected.exists());

    const auto folder = storage::folder();
    EXPECT_EQ(folder, expected);
    EXPECT_TRUE(folder.isDirectory());

    // Later calls give the same folder and leave its contents alone.
    writeText(folder.getChildFile("keep.txt"), "kept");
    EXPECT_EQ(storage::folder(), expected);
    EXPECT_EQ(bytesOf(folder.getChildFile("keep.txt")), "kept");

    // Removed in between, it is made again.
    ASSERT_TRUE(folder.deleteRecursively());
    EXPECT_TRUE(storage::folder().isDirectory());
}

TEST_F(UserFolderTest, ProcessorCreatesOneManagerOnTheUserPresetFolder)
{
    MarloAudioProcessor processor;
    auto& first = processor.presets();
    // presets() hands back the same manager on each call rather than a new one.
    EXPECT_EQ(&processor.presets(), &first);
    EXPECT_EQ(&first.processor, &processor);
    EXPECT_EQ(first.folder, storage::folder().getChildFile("Presets"));
    // Making the manager does not create its folder; the save below does.
    EXPECT_FALSE(first.folder.exists());
    EXPECT_TRUE(first.current.isEmpty());

    ASSERT_TRUE(first.save("First").wasOk());
    EXPECT_TRUE(first.folder.getChildFile("First.qlpreset").existsAsFile());
}

} // namespace
} // namespace presets_test
