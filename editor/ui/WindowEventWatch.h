#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{

// Under X11 the framework reads the server's events inside its own round
// trips as well (closing a window makes several), but looks for events only
// when the connection has something new to read: events read that way wait,
// unhandled, until the server sends the next one, often the next pointer
// move. When a window of the app closes over the editor (a chooser, the
// framework's settings dialog, a menu), the window manager's answer (the
// uncovered part's expose, the focus coming back) tends to land in just that
// gap, and the closed window's picture stays on screen. A watch hands such
// waiting events to the framework's own event handling, for a while after
// each window of the app goes away or the keyboard focus moves; the
// framework tells of both through its focus callback. At rest it does
// nothing, and elsewhere than on X11 nothing at all.
class WindowEventWatch : private juce::FocusChangeListener, private juce::Timer
{
public:
    WindowEventWatch();
    ~WindowEventWatch() override;

    // How many events were read from the server that nothing will handle
    // before it sends another; 0 without an X11 display.
    static int waitingEvents();

private:
    void globalFocusChanged(juce::Component*) override;
    void timerCallback() override;

    int ticksLeft = 0;

    JUCE_DECLARE_NON_COPYABLE(WindowEventWatch)
};

} // namespace ui
