#include "presets/XmlFile.h"

#include "presets/RegularFile.h"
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

// Other editors put one before UTF-8 text; it carries no content.
constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view utf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view utf16BigEndianMark = "\xFE\xFF";

bool isSafeXmlBytes(const std::string& utf8, const XmlFileLimits& limits = {})
{
    // The checks read up to a zero byte, as the framework's strings do: text
    // behind one would never be checked.
    XmlTreeSize size;
    return utf8.find('\0') == std::string::npos && isStrictUtf8(utf8)
           && isShallowWellFormedXml(utf8, maxXmlDepth, maxXmlNames, {}, &size) && size.elements <= limits.maxElements
           && size.attributes <= limits.maxAttributes;
}

} // namespace

bool isSafeXmlText(const juce::String& text)
{
    // The same checks that guard the processor's state, on the text as UTF-8.
    return isSafeXmlBytes(std::string(text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

std::optional<juce::String> safeXmlText(const juce::MemoryBlock& bytes, const XmlFileLimits& limits)
{
    if (static_cast<juce::int64>(bytes.getSize()) > limits.maxBytes)
        return std::nullopt;

    std::string utf8(static_cast<const char*>(bytes.getData()), bytes.getSize());

    // UTF-16 announces itself with its byte-order mark; it is checked as the
    // UTF-8 it decodes to, where a broken surrogate pair shows.
    if (utf8.starts_with(utf16LittleEndianMark) || utf8.starts_with(utf16BigEndianMark))
    {
        const auto decoded = juce::String::createStringFromData(bytes.getData(), static_cast<int>(bytes.getSize()));
        utf8.assign(decoded.toRawUTF8(), decoded.getNumBytesAsUTF8());
    }
    else if (utf8.starts_with(utf8ByteOrderMark))
    {
        utf8.erase(0, utf8ByteOrderMark.size());
    }

    if (!isSafeXmlBytes(utf8, limits))
        return std::nullopt;

    return juce::String::fromUTF8(utf8.data(), static_cast<int>(utf8.size()));
}

std::optional<juce::String> loadSafeXmlText(const juce::File& file, const XmlFileLimits& limits)
{
    juce::MemoryBlock bytes;
    juce::String error;

    if (!readRegularFile(file, limits.maxBytes, bytes, error))
        return std::nullopt;

    return safeXmlText(bytes, limits);
}

std::unique_ptr<juce::XmlElement> readXmlFile(const juce::File& file, const XmlFileLimits& limits)
{
    const auto text = loadSafeXmlText(file, limits);

    if (!text.has_value())
        return nullptr;

    // Parsed from text, not from the file: the parser then has no way to open
    // files that the document names.
    return juce::XmlDocument(*text).getDocumentElement();
}

bool writeXmlFile(const juce::XmlElement& xml, const juce::File& target, const XmlFileLimits& limits)
{
    // Written to memory first: a file that readXmlFile would refuse (too large,
    // or text the checks turn away, such as a lone surrogate in a name) is
    // never reported as written.
    juce::MemoryOutputStream out;
    xml.writeTo(out, juce::XmlElement::TextFormat());

    if (static_cast<juce::int64>(out.getDataSize()) > limits.maxBytes
        || !isSafeXmlBytes(std::string(static_cast<const char*>(out.getData()), out.getDataSize()), limits))
        return false;

    return writeReplacing(out.getMemoryBlock(), target);
}

bool writeReplacing(const juce::MemoryBlock& bytes, const juce::File& target)
{
    if (target.isDirectory())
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

        out.write(bytes.getData(), bytes.getSize());
        out.flush();
        written = out.getStatus().wasOk();
    }

    // A plain rename replaces a file in one step and refuses a folder; the
    // framework's move would fall back to deleting the target first.
    std::error_code error;
    if (written)
    {
        std::filesystem::rename(toPath(temporary), toPath(target), error);

        if (!error)
            return true;
    }

    temporary.deleteFile();
    return false;
}

} // namespace storage
