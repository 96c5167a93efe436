#pragma once

#include "app/StandaloneWindow.h"

// What a quit request does before the application either quits or asks again.
enum class QuitStep
{
    quitNow,
    retryLater
};

// The wait before a quit request that had to close modal components asks
// again, giving them time to go away.
inline constexpr int kQuitRetryMs = 100;

// Stores the processor state (when there is a window), then tells every
// modal component of the framework (menus, dialogs, message boxes), last
// first, to leave its modal state with the result 0. The editor's overlays
// are plain child components and stay as they are.
QuitStep prepareQuit(juce::StandaloneFilterWindow* window);
