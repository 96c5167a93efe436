// The program's entry: a look at the X display, then the framework's start-up
// with our application, as START_JUCE_APPLICATION and
// JUCE_MAIN_FUNCTION_DEFINITION would write it.
#include <cstdio>
#include <cstdlib>

#include "app/DisplayCheck.h"
#include "app/KorvoStandaloneApp.h"
#include "app/SettingsFile.h"

// The name the framework's macros give the application's factory.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new KorvoStandaloneApp();
}

int main(int argc, char* argv[])
{
    // Before the framework takes its single-instance lock file and the app
    // opens its settings: without a display the first window would crash.
    if (const auto problem = display_check::problem(settings::kProductName, std::getenv("DISPLAY")); ! problem.empty())
    {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return EXIT_FAILURE;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
