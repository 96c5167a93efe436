#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

// The framework's own dispatcher of one message (it runs the message loop);
// declared here since the framework keeps the declaration to itself.
namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace toolkit_test
{

// Runs the message loop until done() holds or maxMs have passed; returns
// whether done() held. A test never waits longer than maxMs here.
inline bool runMessageLoopUntil(const std::function<bool()>& done, int maxMs = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) maxMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }
    return true;
}

// Dispatches whatever is pending, for at most maxMs.
inline void runMessageLoopFor(int maxMs)
{
    runMessageLoopUntil([] { return false; }, maxMs);
}

// Paints a component (with its children) into a fresh transparent image.
inline juce::Image snapshot(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(1, c.getWidth()), juce::jmax(1, c.getHeight()), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    return image;
}

// A left-button press at a point of the component, as the framework delivers it.
inline juce::MouseEvent pressAt(juce::Component& c, juce::Point<int> at)
{
    const auto now = juce::Time::getCurrentTime();
    const auto p = at.toFloat();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p,
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &c, &c, now, p, now, 1, false);
}

} // namespace toolkit_test
