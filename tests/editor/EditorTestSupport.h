/*
 * Builds synthetic juce::MouseEvents that tests pass straight to a component's mouse handlers.
 * Both the event component and the origin component are the target, and press time and event time
 * are the same instant.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "tools/ComponentLookup.h"

// A mouse event on `component` at `position`, for a press that began at
// `pressedAt` (both in the component's pixels).
inline juce::MouseEvent mouseEvent(juce::Component& component, juce::Point<float> position,
                                   juce::Point<float> pressedAt, juce::ModifierKeys mods = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    // The final argument marks the event as a drag whenever the position differs from the press
    // point.
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             mods,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             pressedAt,
             now,
             clicks,
             position != pressedAt };
}

inline juce::MouseEvent mouseEvent(juce::Component& component, juce::Point<float> position)
{
    // Press point and position coincide, so this event is never flagged as dragged.
    return mouseEvent(component, position, position);
}
