// The app without an X display: the check it makes first, and the built
// program, which says so on one line and ends without touching a file.
#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "app/DisplayCheck.h"
#include "app/SettingsFile.h"
#include "tests/support/ScratchFolder.h"

namespace
{

// Far longer than the app takes to give up; one that starts anyway is killed
// by then, so a regression fails instead of hanging.
constexpr int kAppTimeoutSeconds = 30;

// Xvfb -displayfd counts up from 0, so no test's server gets this high.
constexpr int kFirstSpareDisplay = 900;
constexpr int kLastSpareDisplay = 999;
constexpr int kFirstX11TcpPort = 6000;

std::string contentsOf(const char* path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A display number nobody serves: no socket in the file system or the
// abstract namespace, no server lock file, no listener on its TCP port
// (libX11 tries that when the socket fails). Empty when every one is taken.
std::string unservedDisplay()
{
    const auto unixSockets = contentsOf("/proc/net/unix");
    const auto tcp = contentsOf("/proc/net/tcp") + contentsOf("/proc/net/tcp6");
    for (int number = kFirstSpareDisplay; number <= kLastSpareDisplay; ++number)
    {
        const auto digits = std::to_string(number);
        const auto socket = "/tmp/.X11-unix/X" + digits;
        char port[16];
        std::snprintf(port, sizeof port, ":%04X ", kFirstX11TcpPort + number);
        if (juce::File(socket).exists() || juce::File("/tmp/.X" + digits + "-lock").exists()
            || unixSockets.find("@" + socket + "\n") != std::string::npos || tcp.find(port) != std::string::npos)
            continue;
        return ":" + digits;
    }
    return {};
}

// What DISPLAY holds when the app starts.
enum class Display
{
    unset,
    empty,
    unserved
};

struct Case
{
    std::optional<std::string> variable; // nullopt: unset
    std::string expectedLine;
};

// The case's DISPLAY and the line the app should write; nothing when no
// spare display number is free here.
std::optional<Case> caseFor(Display display)
{
    const std::string prefix = std::string(settings::kProductName) + ": cannot open ";
    const auto notSet = prefix + "an X display: DISPLAY is not set";
    switch (display)
    {
        case Display::unset: return Case { std::nullopt, notSet };
        case Display::empty: return Case { std::string(), notSet };
        case Display::unserved: break;
    }
    const auto name = unservedDisplay();
    if (name.empty())
        return std::nullopt;
    return Case { name, prefix + "the X display \"" + name + "\"" };
}

const char* nameOf(Display display)
{
    switch (display)
    {
        case Display::unset: return "Unset";
        case Display::empty: return "Empty";
        case Display::unserved: return "Unserved";
    }
    return "Unknown";
}

void PrintTo(Display display, std::ostream* out)
{
    *out << nameOf(display);
}

std::string testName(const ::testing::TestParamInfo<Display>& param)
{
    return nameOf(param.param);
}

TEST(DisplayCheck, PassesTheDisplayThisTestRunsOn)
{
    const char* own = std::getenv("DISPLAY");
    ASSERT_NE(own, nullptr) << "the test runs in an X server of its own";
    EXPECT_EQ(display_check::problem(settings::kProductName, own), "");
}

class WithoutDisplay : public ::testing::TestWithParam<Display>
{
protected:
    void SetUp() override
    {
        const auto found = caseFor(GetParam());
        if (! found.has_value())
            GTEST_SKIP() << "every spare display number is taken";
        given = *found;
    }

    Case given;
};

TEST_P(WithoutDisplay, CheckSaysWhy)
{
    const char* variable = given.variable.has_value() ? given.variable->c_str() : nullptr;
    EXPECT_EQ(display_check::problem(settings::kProductName, variable), given.expectedLine);
}

// The built app: its exit status as the shell reports it (139 for a crash),
// its output, and what it left in a HOME of its own.
class AppWithoutDisplay : public WithoutDisplay
{
protected:
    void SetUp() override
    {
        WithoutDisplay::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(home.isDirectory());
        ASSERT_TRUE(io.isDirectory());
    }

    void TearDown() override
    {
        home.deleteRecursively();
        io.deleteRecursively();
    }

    // Runs the app with the case's DISPLAY, HOME at the scratch folder and
    // no XDG folders, so that whatever it writes lands in that HOME.
    juce::String run() const
    {
        juce::StringArray command { "sh", "-c",
                                    "app=$0 limit=$1 home=$2 out=$3 err=$4; shift 4; "
                                    "env -u DISPLAY -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME "
                                    "-u XDG_STATE_HOME HOME=\"$home\" \"$@\" timeout -k 5 \"$limit\" \"$app\" "
                                    "</dev/null >\"$out\" 2>\"$err\"; echo $?",
                                    QUILLORY_APP,
                                    juce::String(kAppTimeoutSeconds),
                                    home.getFullPathName(),
                                    stdoutFile().getFullPathName(),
                                    stderrFile().getFullPathName() };
        if (given.variable.has_value())
            command.add("DISPLAY=" + juce::String(*given.variable));
        juce::ChildProcess process;
        if (! process.start(command, juce::ChildProcess::wantStdOut))
            return "not started";
        const auto status = process.readAllProcessOutput().trim();
        process.waitForProcessToFinish((kAppTimeoutSeconds + 10) * 1000);
        return status;
    }

    juce::File stdoutFile() const { return io.getChildFile("stdout"); }
    juce::File stderrFile() const { return io.getChildFile("stderr"); }

    juce::File home = test_support::makeScratchFolder("quillory-nodisplay-home");
    juce::File io = test_support::makeScratchFolder("quillory-nodisplay-io");
};

TEST_P(AppWithoutDisplay, SaysSoOnOneLineAndTouchesNoFile)
{
    EXPECT_EQ(run(), "1");
    EXPECT_EQ(stderrFile().loadFileAsString().toStdString(), given.expectedLine + "\n");
    EXPECT_EQ(stdoutFile().loadFileAsString(), "");

    juce::StringArray left;
    for (const auto& entry : juce::RangedDirectoryIterator(home, true, "*", juce::File::findFilesAndDirectories))
        left.add(entry.getFile().getRelativePathFrom(home));
    EXPECT_TRUE(left.isEmpty()) << left.joinIntoString(", ");
}

const Display kDisplays[] { Display::unset, Display::empty, Display::unserved };
INSTANTIATE_TEST_SUITE_P(Displays, WithoutDisplay, ::testing::ValuesIn(kDisplays), testName);
INSTANTIATE_TEST_SUITE_P(Displays, AppWithoutDisplay, ::testing::ValuesIn(kDisplays), testName);

} // namespace
