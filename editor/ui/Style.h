#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{

// Gives a text field the toolkit's font, colours and indents. The font
// applies to text set afterwards, so style a field before giving it text.
void style(juce::TextEditor& field);

} // namespace ui
