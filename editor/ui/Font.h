#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui
{

// The toolkit's one family, "Avenir Next", at the given pixel height. Where
// the system lacks it a close stand-in is used, since the framework on Linux
// would otherwise draw an unknown family with no glyphs at all.
juce::Font font(float height, bool bold);

// The family that font() asks for on this system.
const juce::String& fontFamily();

} // namespace ui
