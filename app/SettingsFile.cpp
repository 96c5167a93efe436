#include "app/SettingsFile.h"

#include <cstdio>

#include "presets/XmlFile.h"

namespace settings
{

namespace
{

// The framework parses a value as XML when it starts with '<' after white
// space: every value when the file is saved, "audioSetup" at start. Any
// other text it turns away at once.
bool isParsedAsXml(const juce::String& value)
{
    return value.trimStart().startsWithChar('<');
}

// Values that the framework would parse but that fail the checks on XML text
// (nested too deep for its recursive parser, or malformed) are dropped; the
// rest of the file stays.
void dropUnsafeXmlValues(juce::PropertiesFile& settings)
{
    // Keys and values side by side: looking a value up by its key searches.
    const auto& all = settings.getAllProperties();
    juce::StringArray unsafe;

    for (int i = 0; i < all.size(); ++i)
    {
        const auto& value = all.getAllValues()[i];

        if (isParsedAsXml(value) && !storage::isSafeXmlText(value))
            unsafe.add(all.getAllKeys()[i]);
    }

    for (const auto& key : unsafe)
        settings.removeValue(key);
}

// In text that passed the checks, every element starts with '<' and its name;
// close tags, comments and declarations start otherwise. A '<' can stand
// elsewhere only inside a comment, which then counts as more elements.
int elementCount(const juce::String& text)
{
    int count = 0;

    for (auto p = text.getCharPointer(); !p.isEmpty();)
        if (p.getAndAdvance() == '<' && *p != '/' && *p != '!' && *p != '?')
            ++count;

    return count;
}

bool isReadable(const juce::File& file)
{
    const auto text = storage::loadSafeXmlText(file);
    return text.has_value() && elementCount(*text) <= kMaxElements;
}

// A plain rename: it never opens either entry (the framework's move falls
// back to copying, which would open a pipe).
bool rename(const juce::File& from, const juce::File& to)
{
    return std::rename(from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

// The framework reads the file as soon as the settings object is made, so a
// refused file steps aside for that moment and then comes back: it stays as
// it is until the first save replaces it, as a corrupt file is replaced. The
// save writes a new file and renames it over the entry, which opens no pipe
// and writes into no device. When the file cannot step aside, the settings
// live in memory only and are never saved.
std::unique_ptr<juce::PropertiesFile> openWithoutReading(const juce::File& file)
{
    const auto aside = file.getParentDirectory().getNonexistentChildFile("." + file.getFileName() + "-refused",
                                                                          ".tmp", false);
    if (!rename(file, aside))
        return std::make_unique<juce::PropertiesFile>(juce::File(), options());

    auto result = std::make_unique<juce::PropertiesFile>(file, options());
    rename(aside, file);
    return result;
}

} // namespace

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
    const auto file = fileIn(folder);

    // Read under the preset reader's rules: a pipe would block the start for
    // ever, deep nesting overflows the framework's recursive parser, many
    // values take the framework's reader quadratic time.
    if (file.exists() && !isReadable(file))
        return openWithoutReading(file);

    auto result = std::make_unique<juce::PropertiesFile>(file, options());
    dropUnsafeXmlValues(*result);
    return result;
}

} // namespace settings
