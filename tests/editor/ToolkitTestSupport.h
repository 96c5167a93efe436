#pragma once

#include <functional>

#include <gtest/gtest.h>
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

// Bounds of the ink (pixels more than a quarter covered) in an image.
inline juce::Rectangle<int> inkBounds(const juce::Image& image)
{
    int x0 = image.getWidth(), y0 = image.getHeight(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > 0x40)
            {
                x0 = juce::jmin(x0, x);
                y0 = juce::jmin(y0, y);
                x1 = juce::jmax(x1, x);
                y1 = juce::jmax(y1, y);
            }
    return x1 < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// Two images agree pixel for pixel inside the area.
inline ::testing::AssertionResult samePixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is "
                                                     << a.getPixelAt(x, y).toDisplayString(true) << " and "
                                                     << b.getPixelAt(x, y).toDisplayString(true);
    return ::testing::AssertionSuccess();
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
