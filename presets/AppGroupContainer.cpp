#include "presets/AppGroupContainer.h"

namespace storage
{

juce::File appGroupContainer([[maybe_unused]] const juce::String& groupIdentifier)
{
#if JUCE_MAC || JUCE_IOS
    return juce::File::getContainerForSecurityApplicationGroupIdentifier(groupIdentifier);
#else
    // Application groups exist only on Apple systems.
    return {};
#endif
}

} // namespace storage
