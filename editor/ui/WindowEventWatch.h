#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{

// Under X11 the framework reads the server's events inside its own round
// trips as well (closing a window makes several), but looks for events only
// when the connection has something new to read: events read that way wait,
// unhandled, until the server sends the next one, often the next pointer
// move. When one of our own windows closes over the editor, the window
// manager's answer (the uncovered part's expose, the focus coming back) tends
// to land in just that gap, and the closed window's picture stays on screen.
// While a watch runs, it hands such waiting events to the framework's own
// event handling. Elsewhere than on X11 it does nothing.
class WindowEventWatch : private juce::Timer
{
public:
    WindowEventWatch();
    ~WindowEventWatch() override;

    // Runs for a short while from now; a second start begins the while anew.
    void start();

    // How many events were read from the server that nothing will handle
    // before it sends another; 0 without an X11 display.
    static int waitingEvents();

private:
    void timerCallback() override;

    int ticksLeft = 0;

    JUCE_DECLARE_NON_COPYABLE(WindowEventWatch)
};

} // namespace ui
