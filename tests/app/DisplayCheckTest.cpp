// The app's look at its X display: the check it makes first, and the built
// program, which without a display says so on one line and ends without
// touching a file.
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

// Where the X servers of this machine keep their sockets.
constexpr const char* kX11SocketFolder = "/tmp/.X11-unix";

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
        const auto socket = std::string(kX11SocketFolder) + "/X" + digits;
        char port[16];
        std::snprintf(port, sizeof port, ":%04X ", kFirstX11TcpPort + number);
        if (juce::File(socket).exists() || juce::File("/tmp/.X" + digits + "-lock").exists()
            || unixSockets.find("@" + socket + "\n") != std::string::npos || tcp.find(port) != std::string::npos)
            continue;
        return ":" + digits;
    }
    return {};
}

// The app falls back to ":0.0", which this machine may well serve (another
// test's Xvfb, say). It runs where no X server can be reached: a private
// network namespace leaves no abstract socket and no TCP listener, a private
// mount namespace covers the socket folder with an empty one. Plain unshare
// needs root; -r gets the same for a user, where user namespaces are allowed.
constexpr const char* kCoverSocketsThenRun = "mount -t tmpfs tmpfs \"$0\" && exec \"$@\"";

// The words that run a command after them with the X servers hidden.
juce::StringArray withXServersHidden(const juce::StringArray& unshare)
{
    juce::StringArray prefix(unshare);
    prefix.addArray({ "sh", "-c", kCoverSocketsThenRun, kX11SocketFolder });
    return prefix;
}

// The first of those that works here: no X socket left in the folder nor among
// the unix sockets this process sees. Empty when none does.
juce::StringArray xServerHidingThatWorks()
{
    const juce::String noSocketLeft = juce::String("! ls -A ") + kX11SocketFolder + " | grep -q . && ! grep -q "
                                      + kX11SocketFolder + "/ /proc/net/unix";
    const juce::StringArray unshares[] { { "unshare", "-m", "-n" }, { "unshare", "-r", "-m", "-n" } };
    for (const auto& unshare : unshares)
    {
        auto probe = withXServersHidden(unshare);
        probe.addArray({ "sh", "-c", noSocketLeft });
        juce::ChildProcess process;
        if (! process.start(probe, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            continue;
        process.readAllProcessOutput();
        if (process.waitForProcessToFinish(kAppTimeoutSeconds * 1000) && process.getExitCode() == 0)
            return withXServersHidden(unshare);
    }
    return {};
}

std::string cannotOpen(const std::string& display, const char* reason)
{
    auto line = std::string(settings::kProductName) + ": cannot open the X display \"" + display + "\"";
    if (reason != nullptr)
        line += std::string(" (") + reason + ")";
    return line;
}

// The check passes whichever display the framework would open, when it
// opens: the one DISPLAY names, or the fallback when DISPLAY is unset or
// empty. Each row's other display does not open (or is not looked at).
TEST(DisplayCheck, PassesTheDisplayTheFrameworkWouldOpen)
{
    const char* own = std::getenv("DISPLAY");
    ASSERT_NE(own, nullptr) << "the test runs in an X server of its own";
    const auto unserved = unservedDisplay();
    if (unserved.empty())
        GTEST_SKIP() << "every spare display number is taken";

    struct Row
    {
        const char* variable;
        const char* fallback;
    };
    const Row rows[] { { own, unserved.c_str() }, { nullptr, own }, { "", own } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.variable != nullptr ? "DISPLAY=\"" + std::string(row.variable) + "\"" : "DISPLAY unset");
        EXPECT_EQ(display_check::problem(settings::kProductName, row.variable, row.fallback), "");
    }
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
    std::string fallback;                // the check's display when DISPLAY is unset or empty
    std::string checkLine;               // what the check says with that fallback
    std::string appLine;                 // what the app writes, its fallback being ":0.0"
    bool appNeedsXServersHidden;         // else ":0.0" might open
};

// The case's DISPLAY, fallbacks and lines. With DISPLAY unset or empty the
// check tries a display nobody serves; with DISPLAY set, the fallback is one
// that opens, so that trying it would pass the check.
Case caseFor(Display display, const std::string& unserved, const std::string& own)
{
    constexpr const char* notSet = "DISPLAY is not set";
    constexpr const char* empty = "DISPLAY is empty";
    switch (display)
    {
        case Display::unset:
            return { std::nullopt, unserved, cannotOpen(unserved, notSet),
                     cannotOpen(display_check::kDisplayWhenUnset, notSet), true };
        case Display::empty:
            return { std::string(), unserved, cannotOpen(unserved, empty),
                     cannotOpen(display_check::kDisplayWhenUnset, empty), true };
        case Display::unserved: break;
    }
    return { unserved, own, cannotOpen(unserved, nullptr), cannotOpen(unserved, nullptr), false };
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

// Each row: the check's line, and the built app's exit status as the shell
// reports it (139 for a crash), its output and what it left in a HOME of
// its own.
class WithoutDisplay : public ::testing::TestWithParam<Display>
{
protected:
    void SetUp() override
    {
        const char* own = std::getenv("DISPLAY");
        ASSERT_NE(own, nullptr) << "the test runs in an X server of its own";
        const auto unserved = unservedDisplay();
        if (unserved.empty())
            GTEST_SKIP() << "every spare display number is taken";
        given = caseFor(GetParam(), unserved, own);
        ASSERT_TRUE(home.isDirectory());
        ASSERT_TRUE(io.isDirectory());
    }

    void TearDown() override
    {
        home.deleteRecursively();
        io.deleteRecursively();
    }

    // Runs the app after `prefix` with the case's DISPLAY, HOME at the
    // scratch folder and no XDG folders, so that whatever it writes lands in
    // that HOME.
    juce::String run(const juce::StringArray& prefix) const
    {
        juce::StringArray command(prefix);
        command.addArray({ "sh", "-c",
                           "app=$0 limit=$1 home=$2 out=$3 err=$4; shift 4; "
                           "env -u DISPLAY -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME "
                           "-u XDG_STATE_HOME HOME=\"$home\" \"$@\" timeout -k 5 \"$limit\" \"$app\" "
                           "</dev/null >\"$out\" 2>\"$err\"; echo $?",
                           QUILLORY_APP,
                           juce::String(kAppTimeoutSeconds),
                           home.getFullPathName(),
                           stdoutFile().getFullPathName(),
                           stderrFile().getFullPathName() });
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

    Case given;
    juce::File home = test_support::makeScratchFolder("quillory-nodisplay-home");
    juce::File io = test_support::makeScratchFolder("quillory-nodisplay-io");
};

TEST_P(WithoutDisplay, SaysSoOnOneLineAndTouchesNoFile)
{
    const char* variable = given.variable.has_value() ? given.variable->c_str() : nullptr;
    EXPECT_EQ(display_check::problem(settings::kProductName, variable, given.fallback.c_str()), given.checkLine);

    juce::StringArray prefix;
    if (given.appNeedsXServersHidden)
    {
        prefix = xServerHidingThatWorks();
        if (prefix.isEmpty())
            GTEST_SKIP() << "the app's run: no private mount and network namespace here (unshare -m -n and "
                            "unshare -r -m -n are refused), so \""
                         << display_check::kDisplayWhenUnset << "\" may open";
    }
    EXPECT_EQ(run(prefix), "1");
    EXPECT_EQ(stderrFile().loadFileAsString().toStdString(), given.appLine + "\n");
    EXPECT_EQ(stdoutFile().loadFileAsString(), "");

    juce::StringArray left;
    for (const auto& entry : juce::RangedDirectoryIterator(home, true, "*", juce::File::findFilesAndDirectories))
        left.add(entry.getFile().getRelativePathFrom(home));
    EXPECT_TRUE(left.isEmpty()) << left.joinIntoString(", ");
}

const Display kDisplays[] { Display::unset, Display::empty, Display::unserved };
INSTANTIATE_TEST_SUITE_P(Displays, WithoutDisplay, ::testing::ValuesIn(kDisplays), testName);

} // namespace
