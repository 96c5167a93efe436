// An event that a round trip to the X server has read ahead waits in the
// client library, unhandled, while the connection stays quiet; a watch hands
// it to its window once another window of the app has closed. The event here
// is an expose, as when a window closes over the editor.
#include <memory>

#include <gtest/gtest.h>

// The framework's X11 declarations; the X headers' macros (None among them)
// after the test framework's own headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/ui/WindowEventWatch.h"
#include "tests/editor/ToolkitTestSupport.h"

namespace
{

using ui::WindowEventWatch;

class CountingWindow : public juce::Component
{
public:
    void paint(juce::Graphics& g) override
    {
        ++paints;
        g.fillAll(juce::Colours::black);
    }

    int paints = 0;
};

// Puts the window on screen and waits until it has painted and the rest of
// what showing it brings has passed.
void show(CountingWindow& window)
{
    window.setSize(200, 100);
    window.addToDesktop(0);
    window.setVisible(true);
    ASSERT_TRUE(toolkit_test::runMessageLoopUntil([&window] { return window.paints > 0; }));
    toolkit_test::runMessageLoopFor(200);
}

// Sends the window an expose through the server and waits for the server to
// have handled everything sent so far, which reads the expose into the queue.
void exposeReadAhead(CountingWindow& window)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto& x = *juce::X11Symbols::getInstance();
    const auto handle = (::Window) window.getPeer()->getNativeHandle();

    XEvent event {};
    event.xexpose.type = Expose;
    event.xexpose.display = display;
    event.xexpose.window = handle;
    event.xexpose.width = window.getWidth();
    event.xexpose.height = window.getHeight();

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    x.xSendEvent(display, handle, False, ExposureMask, &event);
    x.xSync(display, False);
}

TEST(WindowEventWatch, HandsAnEventReadAheadToItsWindowOnceAnotherWindowCloses)
{
    CountingWindow window;
    show(window);
    auto other = std::make_unique<CountingWindow>();
    show(*other);

    const WindowEventWatch watch;
    window.paints = 0;
    exposeReadAhead(window);
    EXPECT_GT(WindowEventWatch::waitingEvents(), 0);

    // The framework's loop leaves it where it is, and so does the watch while
    // no window comes or goes.
    toolkit_test::runMessageLoopFor(200);
    EXPECT_EQ(window.paints, 0);
    EXPECT_GT(WindowEventWatch::waitingEvents(), 0);

    other = nullptr;
    EXPECT_TRUE(toolkit_test::runMessageLoopUntil([&window] { return window.paints > 0; }));
    EXPECT_EQ(WindowEventWatch::waitingEvents(), 0);
}

} // namespace
