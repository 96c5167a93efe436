#include "app/SettingsFile.h"

namespace settings
{

juce::PropertiesFile::Options options()
{
    juce::PropertiesFile::Options result;
    result.applicationName = kProductName;
    result.filenameSuffix = kSuffix;
    return result;
}

juce::File fileIn(const juce::File& folder)
{
    return folder.getChildFile(juce::String(kProductName) + kSuffix);
}

std::unique_ptr<juce::PropertiesFile> open(const juce::File& folder)
{
    return std::make_unique<juce::PropertiesFile>(fileIn(folder), options());
}

} // namespace settings
