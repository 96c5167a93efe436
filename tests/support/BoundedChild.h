#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support
{

// How a bounded child ended: its exit code, or the signal that ended it
// (killed at the deadline counts as SIGKILL).
struct ChildEnd
{
    int exitCode = -1;
    int signal = 0;

    bool exitedWith(int code) const { return signal == 0 && exitCode == code; }
};

// The address space this process has mapped now, in bytes.
inline size_t mappedBytes()
{
    unsigned long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return static_cast<size_t>(pages) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// The exit code of a child whose body threw (an allocation failing under
// the cap throws).
constexpr int kChildThrew = 125;

// Runs `body` in a forked child whose address space may grow by at most
// `extraBytes` and which is killed after `deadline`; its return value is the
// child's exit code. Work that runs away (reading a file that never ends)
// then fails an allocation or meets the deadline in the child, and the test
// reports it instead of the machine running out of memory.
inline ChildEnd runBoundedChild(const std::function<int()>& body, size_t extraBytes,
                                std::chrono::milliseconds deadline)
{
    const pid_t child = fork();
    if (child < 0)
        return {};
    if (child == 0)
    {
        const rlimit cap { mappedBytes() + extraBytes, mappedBytes() + extraBytes };
        setrlimit(RLIMIT_AS, &cap);
        // Whatever happens, the child ends here: an exception let through
        // would go on running the test framework in the child.
        int code = kChildThrew;
        try
        {
            code = body();
        }
        catch (...)
        {
        }
        _exit(code);
    }

    int status = 0;
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (waitpid(child, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() >= until)
        {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    if (WIFSIGNALED(status))
        return { -1, WTERMSIG(status) };
    return { WEXITSTATUS(status), 0 };
}

} // namespace test_support
