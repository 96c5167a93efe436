#include "tools/RemoveOnSignal.h"

#include <atomic>
#include <climits>
#include <cstring>

#include <pthread.h>
#include <unistd.h>

namespace
{

constexpr int kSignals[] { SIGINT, SIGTERM, SIGHUP };

// Read by the handler: a plain buffer, filled before `named` is set. No name
// the kernel takes is longer.
char fileName[PATH_MAX];
volatile sig_atomic_t named = 0;

sigset_t handledSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int number : kSignals)
        sigaddset(&set, number);
    return set;
}

// Async-signal-safe calls only.
void onSignal(int number)
{
    if (named != 0)
        unlink(fileName);
    // Die of the signal itself once this returns, so the parent sees why.
    signal(number, SIG_DFL);
    raise(number);
}

} // namespace

void installRemoveOnSignal()
{
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_mask = handledSignals(); // one handler at a time
    for (const int number : kSignals)
    {
        struct sigaction current {};
        if (sigaction(number, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaction(number, &action, nullptr);
    }
}

void setFileToRemoveOnSignal(const char* path)
{
    named = 0;
    if (path == nullptr || std::strlen(path) >= sizeof(fileName))
        return;
    // The fences keep the copy between the two flag stores.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(fileName, path, std::strlen(path) + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    named = 1;
}

SignalsHeld::SignalsHeld()
{
    const sigset_t set = handledSignals();
    pthread_sigmask(SIG_BLOCK, &set, &previous);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
