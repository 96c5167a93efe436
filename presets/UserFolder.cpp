#include "presets/UserFolder.h"

#include "presets/AppGroupContainer.h"

#ifndef QUILLORY_APP_GROUP
#error "QUILLORY_APP_GROUP is set by the build"
#endif

namespace storage
{

juce::File folder()
{
    auto base = appGroupContainer(QUILLORY_APP_GROUP);

    if (base == juce::File())
        base = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("NORVELL");

    const auto result = base.getChildFile("Quillory");
    // A failure shows later, when something is written there.
    result.createDirectory();
    return result;
}

} // namespace storage
