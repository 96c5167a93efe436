// Finding the editor's parts from outside it, for tests and the snapshot tool.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The first direct child of `parent` of the given type, or null.
template <typename Child>
Child* findChild(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* found = dynamic_cast<Child*>(child))
            return found;
    return nullptr;
}
