#include "presets/XmlFile.h"

#include "processor/StateTextChecks.h"

#include <filesystem>
#include <optional>
#include <string>

namespace storage
{

namespace
{

std::filesystem::path toPath(const juce::File& file)
{
    // From UTF-8 whatever the system's narrow encoding.
    const auto* utf8 = reinterpret_cast<const char8_t*>(file.getFullPathName().toRawUTF8());
    return std::filesystem::path(std::u8string(utf8));
}

bool isRegularFile(const juce::File& file)
{
    std::error_code error;
    return std::filesystem::is_regular_file(toPath(file), error);
}

} // namespace

bool isSafeXmlText(const juce::String& text)
{
    // The same checks that guard the processor's state, on the file's text as UTF-8.
    const std::string utf8(text.toRawUTF8(), text.getNumBytesAsUTF8());
    return isStrictUtf8(utf8) && isShallowWellFormedXml(utf8, maxXmlDepth, maxXmlNames);
}

std::optional<juce::String> loadSafeXmlText(const juce::File& file)
{
    // A pipe or device could block the reader or never end.
    if (!isRegularFile(file) || file.getSize() > maxXmlFileBytes)
        return std::nullopt;

    auto text = file.loadFileAsString();

    if (!isSafeXmlText(text))
        return std::nullopt;

    return text;
}

std::unique_ptr<juce::XmlElement> readXmlFile(const juce::File& file)
{
    const auto text = loadSafeXmlText(file);

    if (!text.has_value())
        return nullptr;

    // Parsed from text, not from the file: the parser then has no way to open
    // files that the document names.
    return juce::XmlDocument(*text).getDocumentElement();
}

bool writeXmlFile(const juce::XmlElement& xml, const juce::File& target)
{
    // Written to memory first: a file that readXmlFile would refuse (too large,
    // or text the checks turn away, such as a lone surrogate in a name) is
    // never reported as written.
    juce::MemoryOutputStream text;
    xml.writeTo(text, juce::XmlElement::TextFormat());
    if (static_cast<juce::int64>(text.getDataSize()) > maxXmlFileBytes
        || !isSafeXmlText(juce::String::fromUTF8(static_cast<const char*>(text.getData()),
                                                 static_cast<int>(text.getDataSize()))))
        return false;

    // The temporary name is ours alone: hidden, and with an extension that no
    // listing picks up should it ever be left behind.
    const auto folder = target.getParentDirectory();
    const auto temporary = folder.getNonexistentChildFile(
        ".save-" + juce::String::toHexString(juce::Random::getSystemRandom().nextInt()), ".tmp", false);

    bool written = false;

    {
        juce::FileOutputStream out(temporary);

        if (!out.openedOk())
            return false;

        out.write(text.getData(), text.getDataSize());
        out.flush();
        written = out.getStatus().wasOk();
    }

    // A plain rename replaces a file in one step and refuses a folder; the
    // framework's move would fall back to deleting the target first.
    std::error_code error;
    if (written && !target.isDirectory())
    {
        std::filesystem::rename(toPath(temporary), toPath(target), error);

        if (!error)
            return true;
    }

    temporary.deleteFile();
    return false;
}

} // namespace storage
