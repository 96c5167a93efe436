// The program's entry: the framework's start-up with our application.
#include "app/KorvoStandaloneApp.h"

START_JUCE_APPLICATION(KorvoStandaloneApp)

JUCE_MAIN_FUNCTION_DEFINITION
