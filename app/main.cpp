// The program's entry: on X systems a look at the display, then the
// framework's start-up with our application, as START_JUCE_APPLICATION and
// JUCE_MAIN_FUNCTION_DEFINITION would write it.
#include "app/KorvoStandaloneApp.h"

// Only where the app's window is an X window (the framework's platform macros
// come with the header above): elsewhere there is no X display to look at.
#if JUCE_LINUX || JUCE_BSD
#include <cstdio>
#include <cstdlib>

#include "app/DisplayCheck.h"
#include "app/SettingsFile.h"
#endif

// The name the framework's macros give the application's factory.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new KorvoStandaloneApp();
}

int main(int argc, char* argv[])
{
#if JUCE_LINUX || JUCE_BSD
    // Before the framework takes its single-instance lock file and the app
    // opens its settings: without a display the first window would crash.
    if (const auto problem = display_check::problem(settings::kProductName, std::getenv("DISPLAY"),
                                                    display_check::kDisplayWhenUnset);
        ! problem.empty())
    {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return EXIT_FAILURE;
    }
#endif

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
