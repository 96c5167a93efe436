// A test process is no framework application, so the framework leaves Xlib's
// default error handler in place, which ends the process at the first X error
// (a bare X server without a window manager lacks atoms that the framework
// sets on its windows). The application ignores X errors; so do the tests.
#include <dlfcn.h>

namespace
{

using ErrorHandler = int (*)(void* display, void* event);

int ignoreError(void*, void*)
{
    return 0;
}

const bool installed = [] {
    // The framework loads the same library at run time.
    auto* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);

    if (library == nullptr)
        return false;

    auto* setHandler = reinterpret_cast<ErrorHandler (*)(ErrorHandler)>(dlsym(library, "XSetErrorHandler"));

    if (setHandler == nullptr)
        return false;

    setHandler(ignoreError);
    return true;
}();

} // namespace
