#pragma once

#include <csignal>

// Removes the file being written when SIGINT, SIGTERM or SIGHUP ends the
// process, which then dies of that signal as it would have (the shell sees
// 128 + its number). A signal ignored from the start, as under nohup, stays
// ignored. One file at a time.
//
// The handler only unlinks a name copied beforehand. The file and that name
// change together while the signals are held; holding is per thread, and the
// tools that use this write on their only one.

// Installs the handler; once, early in main.
void installRemoveOnSignal();

// The file to remove, copied; null forgets it. Call while the signals are held.
void setFileToRemoveOnSignal(const char* path);

// Holds the three signals in this thread while it lives: one that arrives
// meanwhile is handled when it ends.
class SignalsHeld
{
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous;
};
