// The framework's X11 declarations come with its header only on request, and
// only in this file: the X headers' macros stay out of the rest of the editor.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/ui/WindowEventWatch.h"

#if JUCE_LINUX || JUCE_BSD
#include <poll.h>

#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace
{

// A tick a little above the frame time; a slow window manager answers well
// within the while.
constexpr int tickMilliseconds = 20;
constexpr int watchMilliseconds = 2000;

#if JUCE_LINUX || JUCE_BSD
::Display* display()
{
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
    return windows != nullptr ? windows->getDisplay() : nullptr;
}
#endif

} // namespace

namespace ui
{

WindowEventWatch::WindowEventWatch()
{
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

WindowEventWatch::~WindowEventWatch()
{
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    stopTimer();
}

// The framework calls this after every window of the app is deleted (its
// peer asks for it on the way out), whether or not it had the focus, and
// after each focus move; a second call begins the while anew. Running all the
// time instead would wake the app at every tick while it rests.
void WindowEventWatch::globalFocusChanged(juce::Component*)
{
    ticksLeft = watchMilliseconds / tickMilliseconds;
    startTimer(tickMilliseconds);
}

int WindowEventWatch::waitingEvents()
{
#if JUCE_LINUX || JUCE_BSD
    auto* shown = display();

    if (shown == nullptr)
        return 0;

    auto& x = *juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    // Only what the library has read already: reading more here would be one
    // more round trip of the kind that leaves events waiting.
    const int queued = x.xEventsQueued(shown, QueuedAlready);

    if (queued == 0)
        return 0;

    // With more to read, the framework's own loop wakes up and takes them all.
    pollfd connection { x.xConnectionNumber(shown), POLLIN, 0 };
    return ::poll(&connection, 1, 0) > 0 ? 0 : queued;
#else
    return 0;
#endif
}

void WindowEventWatch::timerCallback()
{
    if (--ticksLeft <= 0)
        stopTimer();

#if JUCE_LINUX || JUCE_BSD
    if (waitingEvents() > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(juce::X11Symbols::getInstance()->xConnectionNumber(display()));
#endif
}

} // namespace ui
