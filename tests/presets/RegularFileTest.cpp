// The one reader of files from elsewhere: only regular files within a bound,
// opened once and never blocking.
#include "tests/presets/PresetTestSupport.h"

#include "presets/RegularFile.h"

#include <functional>

#include <sys/stat.h>

namespace presets_test
{
namespace
{

using RegularFileTest = TempFolderTest;

// Each case builds one kind of entry under the scratch folder and checks that readRegularFile
// accepts it only when it is a regular file of at most kBound bytes.
TEST_F(RegularFileTest, ReadsOnlyRegularFilesWithinTheBound)
{
    // Small enough that "12345678" sits exactly on the bound and nine bytes is one past it.
    constexpr juce::int64 kBound = 8;
    const struct
    {
        const char* what;
        std::function<void(const juce::File&)> make;
        const char* content; // null: refused
        const char* error; // null: whatever the system says
    } cases[] {
        { "a file at the bound", [](const juce::File& f) { writeBytes(f, "12345678"); }, "12345678", "" },
        { "an empty file", [](const juce::File& f) { ASSERT_TRUE(f.create().wasOk()); }, "", "" },
        { "one byte more", [](const juce::File& f) { writeBytes(f, "123456789"); }, nullptr, "larger than 8 bytes" },
        { "a folder", [](const juce::File& f) { ASSERT_TRUE(f.createDirectory().wasOk()); }, nullptr, "not a regular file" },
        { "a pipe with no writer",
          [](const juce::File& f) { ASSERT_EQ(mkfifo(f.getFullPathName().toRawUTF8(), 0600), 0); }, nullptr,
          "not a regular file" },
        { "a link to an endless device",
          [](const juce::File& f) { ASSERT_TRUE(juce::File("/dev/zero").createSymbolicLink(f, false)); }, nullptr,
          "not a regular file" },
        // Its size reads as 0, its content goes on.
        { "a link to a file that never ends",
          [](const juce::File& f) { ASSERT_TRUE(juce::File("/proc/self/pagemap").createSymbolicLink(f, false)); },
          nullptr, nullptr },
        { "a missing file", [](const juce::File&) {}, nullptr, "no such file" },
        { "a link to nothing",
          [this](const juce::File& f) { ASSERT_TRUE(root.getChildFile("nothing").createSymbolicLink(f, false)); },
          nullptr, "no such file" },
    };

    // Gives each case its own entry name, so no case finds a file left by an earlier one.
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto file = root.getChildFile("entry" + juce::String(n++));
        c.make(file);

        juce::MemoryBlock bytes;
        // Pre-filled with "old" so the check below shows the output is replaced on success and
        // emptied on refusal, never appended to.
        bytes.append("old", 3);
        juce::String error;
        const bool read = storage::readRegularFile(file, kBound, bytes, error);

        // A read succeeds exactly when the case expects content; on success the expected error is
        // "", so the message is left empty.
        EXPECT_EQ(read, c.content != nullptr);
        EXPECT_EQ(bytesOf(bytes), c.content != nullptr ? c.content : "");
        // Where the case names no message, only that some message was given is checked.
        if (c.error != nullptr)
            EXPECT_EQ(error, juce::String(c.error));
        else
            EXPECT_TRUE(error.isNotEmpty());
    }
}

} // namespace
} // namespace presets_test
