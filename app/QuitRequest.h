#pragma once

#include <functional>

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

// The one pending retry of a quit request, kQuitRetryMs after it was
// scheduled. Its owner ends it: a retry still pending when the message loop
// stops goes with the owner, where a fire-and-forget delayed call would never
// be deleted.
class QuitRetry : private juce::Timer
{
public:
    explicit QuitRetry(std::function<void()> retry);

    // Schedules the retry, or moves a pending one to kQuitRetryMs from now.
    void schedule();
    void cancel();

private:
    void timerCallback() override;

    std::function<void()> retry;
};

// Tells every modal component of the framework to leave its modal state, then
// deletes at once, instead of on a later message, those the framework owns
// (dialog windows, message boxes, menus), including ones already dismissed
// and waiting for that message. The settings dialog points into the holder:
// call this before the window and its holder go.
void deleteModalComponentsNow();
