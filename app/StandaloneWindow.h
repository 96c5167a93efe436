#pragma once

// The framework's standalone holder and window. Its header belongs to no
// compiled module: it needs the module headers first, the plug-in factory
// createPluginFilter() (PluginFactory.cpp) and the JucePlugin_* switches that
// app/CMakeLists.txt sets for our own app sources only.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
