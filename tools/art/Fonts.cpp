/*
 * Loads the art's four typefaces from fixed font file paths. loadFace reads a whole file into
 * memory and builds a typeface from its bytes; load stops at the first face that fails, after its
 * path is printed to standard error.
 */
#include "tools/art/Fonts.h"

#include <iostream>

namespace art
{

namespace
{

bool loadFace(const char* path, juce::Typeface::Ptr& face)
{
    juce::MemoryBlock data;
    // An empty file is reported as missing too, so it never reaches the typeface builder.
    if (! juce::File(path).loadFileAsData(data) || data.getSize() == 0)
    {
        std::cerr << "quillory-art: missing font file " << path << " (install it with tools/deps.sh)\n";
        return false;
    }
    face = juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
    if (face == nullptr)
    {
        std::cerr << "quillory-art: unreadable font file " << path << "\n";
        return false;
    }
    return true;
}

} // namespace

bool Fonts::load()
{
    // The faces are loaded in this order, so one that fails leaves the earlier ones set and the
    // later ones unloaded.
    return loadFace("/usr/share/fonts/truetype/lato/Lato-Bold.ttf", label)
        && loadFace("/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf", numbers)
        && loadFace("/usr/share/fonts/truetype/lato/Lato-Light.ttf", name)
        && loadFace("/usr/share/fonts/truetype/lato/Lato-Bold.ttf", maker);
}

} // namespace art
