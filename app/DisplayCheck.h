#pragma once

#include <string>

// The framework's window code uses its X display without checking that it
// opened, so without one the app would crash in its first window. The app
// looks first, before the framework starts and before anything touches a file.
namespace display_check
{

// Empty when the X display named by this value of DISPLAY (null when unset)
// opens; else the line, without its newline, that tells the user which
// display could not be opened. An unset or empty DISPLAY names none: the
// framework would then try ":0.0", but an X program does not guess a display
// (XOpenDisplay refuses too), and a guess could put the window on somebody
// else's server.
std::string problem(const char* programName, const char* displayVariable);

} // namespace display_check
