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

constexpr std::string_view utf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view utf16BigEndianMark = "\xFE\xFF";

enum class Verdict
{
    safe,
    tooLarge, // more elements or attributes than the limits allow
    unsafe
};

Verdict judge(const std::string& utf8, const XmlFileLimits& limits = {})
{
    // The checks read up to a zero byte, as the framework's strings do: text
    // behind one would never be checked.
    XmlTreeSize size;
    if (utf8.find('\0') != std::string::npos || !isStrictUtf8(utf8)
        || !isShallowWellFormedXml(utf8, maxXmlDepth, maxXmlNames, {}, &size))
        return Verdict::unsafe;

    return size.elements <= limits.maxElements && size.attributes <= limits.maxAttributes ? Verdict::safe
                                                                                         : Verdict::tooLarge;
}

bool isSafeXmlBytes(const std::string& utf8, const XmlFileLimits& limits = {})
{
    return judge(utf8, limits) == Verdict::safe;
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

    const std::string_view raw(static_cast<const char*>(bytes.getData()), bytes.getSize());
    const bool wide = raw.starts_with(utf16LittleEndianMark) || raw.starts_with(utf16BigEndianMark);

    // Outside UTF-16 a zero byte would end the text where the framework's
    // strings end it, and whatever follows would never be checked.
    if (!wide && raw.find('\0') != std::string_view::npos)
        return std::nullopt;

    // Decoded as the framework decodes a file: UTF-16 after its byte-order
    // mark, else UTF-8 without its byte-order mark, else (text typed in an
    // editor that writes Latin-1 or Windows-1252) Windows-1252. The checks
    // then run on the UTF-8 of what was decoded, the text the parser gets.
    // The framework does not pair UTF-16 surrogates: a character beyond the
    // Basic Multilingual Plane decodes to two lone surrogates, which the
    // checks refuse, so such a UTF-16 file is not read.
    const auto decoded = juce::String::createStringFromData(bytes.getData(), static_cast<int>(bytes.getSize()));

    if (!isSafeXmlBytes(std::string(decoded.toRawUTF8(), decoded.getNumBytesAsUTF8()), limits))
        return std::nullopt;

    return decoded;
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

XmlWrite writeXmlFile(const juce::XmlElement& xml, const juce::File& target, const XmlFileLimits& limits)
{
    // Written to memory first: a file that readXmlFile would refuse (too large,
    // or text the checks turn away, such as a lone surrogate in a name) is
    // never reported as written.
    juce::MemoryOutputStream out;
    xml.writeTo(out, juce::XmlElement::TextFormat());

    if (static_cast<juce::int64>(out.getDataSize()) > limits.maxBytes)
        return XmlWrite::tooLarge;

    switch (judge(std::string(static_cast<const char*>(out.getData()), out.getDataSize()), limits))
    {
        case Verdict::safe: break;
        case Verdict::tooLarge: return XmlWrite::tooLarge;
        case Verdict::unsafe: return XmlWrite::refused;
    }

    return writeReplacing(out.getMemoryBlock(), target) ? XmlWrite::written : XmlWrite::failed;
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
