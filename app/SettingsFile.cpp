#include "app/SettingsFile.h"

#include <cerrno>

#include "app/SettingsAside.h"
#include "presets/XmlFile.h"

namespace settings
{

namespace
{

// The framework's properties-file layout.
constexpr const char* kRootTag = "PROPERTIES";
constexpr const char* kValueTag = "VALUE";
constexpr const char* kNameAttribute = "name";
constexpr const char* kValueAttribute = "val";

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

// Fills the settings from the file's text as the framework's own reader
// would: each "VALUE" of a "PROPERTIES" root under its "name", an XML child
// as its single-line text, else the "val" attribute.
void loadValues(const juce::String& text, juce::PropertiesFile& settings)
{
    const auto root = juce::XmlDocument(text).getDocumentElementIfTagMatches(kRootTag);

    if (root == nullptr)
        return;

    for (auto* value : root->getChildWithTagNameIterator(kValueTag))
    {
        const auto name = value->getStringAttribute(kNameAttribute);

        if (name.isEmpty())
            continue;

        const auto* child = value->getFirstChildElement();
        settings.getAllProperties().set(
            name, child != nullptr ? child->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                   : value->getStringAttribute(kValueAttribute));
    }
}

// The framework reads the file by its name as soon as the settings object is
// made; it must never see the entry, which may have changed since we read it.
// So the entry steps aside for that moment and then comes back: renaming
// opens neither. A refused file stays as it is until the first save replaces
// it, as a corrupt file is replaced; the save writes a new file and renames it
// over the entry, which opens no pipe and writes into no device. With no
// entry there is nothing to step aside; when the entry cannot step aside, the
// settings live in memory only and are never saved. When it cannot come
// back, the values are read already and the file stays aside, where the next
// start finds it.
std::unique_ptr<juce::PropertiesFile> openWithoutReading(const juce::File& file)
{
    const auto aside = asideNameFor(file);

    if (!renameEntry(file, aside))
    {
        if (errno == ENOENT)
            return std::make_unique<juce::PropertiesFile>(file, options());

        return std::make_unique<juce::PropertiesFile>(juce::File(), options());
    }

    auto result = std::make_unique<juce::PropertiesFile>(file, options());
    renameEntry(aside, file);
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

    // Where a start was killed while the file stood aside, or could not
    // rename it back, the file left aside comes back first.
    const auto source = putBackLeftAside(file);

    // Read once, through its descriptor and under the preset reader's rules: a
    // pipe would block the start for ever, a file that never ends would fill
    // the memory, deep nesting overflows the framework's recursive parser,
    // many values take the framework's reader quadratic time.
    const auto text
        = storage::loadSafeXmlText(source, { storage::maxXmlFileBytes, static_cast<size_t>(kMaxElements) });

    auto result = openWithoutReading(file);

    if (text.has_value())
        loadValues(*text, *result);

    dropUnsafeXmlValues(*result);
    return result;
}

} // namespace settings
