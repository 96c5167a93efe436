#include "app/DisplayCheck.h"

#include <dlfcn.h>

#include <X11/Xlib.h>

namespace display_check
{

namespace
{

// The framework loads libX11 at run time under this name, so the app has no
// link-time dependency on X; the check loads the same library the same way.
constexpr const char* kX11Library = "libX11.so.6";

// As many tries as the framework makes: on some systems XOpenDisplay is said
// to fail once and then succeed.
constexpr int kOpenAttempts = 2;

// Whether a connection to the named display opens; when libX11 cannot be
// loaded, false with the loader's reason in `libraryError`.
bool opens(const std::string& name, std::string& libraryError)
{
    void* x11 = dlopen(kX11Library, RTLD_LOCAL | RTLD_NOW);
    if (x11 == nullptr)
    {
        const char* reason = dlerror();
        libraryError = reason != nullptr ? reason : kX11Library;
        return false;
    }

    const auto openDisplay = reinterpret_cast<decltype(&XOpenDisplay)>(dlsym(x11, "XOpenDisplay"));
    const auto closeDisplay = reinterpret_cast<decltype(&XCloseDisplay)>(dlsym(x11, "XCloseDisplay"));
    bool opened = false;
    if (openDisplay != nullptr && closeDisplay != nullptr)
    {
        for (int attempt = 0; attempt < kOpenAttempts && ! opened; ++attempt)
        {
            if (Display* display = openDisplay(name.c_str()))
            {
                closeDisplay(display);
                opened = true;
            }
        }
    }
    else
    {
        libraryError = std::string(kX11Library) + " has no XOpenDisplay";
    }

    dlclose(x11);
    return opened;
}

} // namespace

std::string problem(const char* programName, const char* displayVariable, const char* displayWhenUnset)
{
    const bool missing = displayVariable == nullptr;
    const bool unset = missing || *displayVariable == '\0';
    const std::string name = unset ? displayWhenUnset : displayVariable;
    std::string libraryError;
    if (opens(name, libraryError))
        return {};

    std::string reasons = missing ? "DISPLAY is not set" : unset ? "DISPLAY is empty" : "";
    if (! libraryError.empty())
        reasons += (reasons.empty() ? "" : "; ") + libraryError;
    std::string line = std::string(programName) + ": cannot open the X display \"" + name + "\"";
    if (! reasons.empty())
        line += " (" + reasons + ")";
    return line;
}

} // namespace display_check
