#pragma once

#include <juce_graphics/juce_graphics.h>

// The toolkit's palette: dark greys with one orange accent. Translucent forms
// of the accent are written as literal ARGB values where they are used.
namespace ui::colour
{

inline const juce::Colour text { 0xffdcdcdc };    // text; icons and tabs under the mouse
inline const juce::Colour panel { 0xff222427 };   // overlay panels, menus, tooltips
inline const juce::Colour outline { 0xff34373b }; // 1 px borders and separators
inline const juce::Colour field { 0xff141517 };   // text fields, lists, the name box
inline const juce::Colour muted { 0xff8c9096 };   // icons and tab text at rest
inline const juce::Colour dim { 0xff5a5e64 };     // disabled, placeholders, small tags
inline const juce::Colour accent { 0xffe0853a };  // primary buttons, active tab, caret, selections

} // namespace ui::colour
