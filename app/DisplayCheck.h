#pragma once

#include <string>

// The framework's window code uses its X display without checking that it
// opened, so without one the app would crash in its first window. The app
// looks first, before the framework starts and before anything touches a file.
namespace display_check
{

// The display the framework opens when DISPLAY is unset or empty: an X server
// on this machine, as for a start from a text console, ssh or a service.
inline constexpr const char* kDisplayWhenUnset = ":0.0";

// Empty when the X display the framework would open does: the one this value
// of DISPLAY names, or `displayWhenUnset` when DISPLAY is null or empty. Else
// the line, without its newline, that tells the user which display could not
// be opened.
std::string problem(const char* programName, const char* displayVariable, const char* displayWhenUnset);

} // namespace display_check
