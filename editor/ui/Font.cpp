#include "editor/ui/Font.h"

namespace ui
{
namespace
{

const char* const kFamily = "Avenir Next";

// Geometric-humanist like Avenir Next, and well hinted at small sizes
// (Debian package fonts-lato).
const char* const kStandIn = "Lato";

juce::String pickFamily()
{
    const auto installed = juce::Font::findAllTypefaceNames();
    if (installed.contains(kFamily))
        return kFamily;
    if (installed.contains(kStandIn))
        return kStandIn;
    return juce::Font::getDefaultSansSerifFontName();
}

} // namespace

const juce::String& fontFamily()
{
    static const juce::String family = pickFamily();
    return family;
}

juce::Font font(float height, bool bold)
{
    return juce::Font(fontFamily(), bold ? "Bold" : "Regular", height);
}

} // namespace ui
