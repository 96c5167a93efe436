#include "presets/XmlFile.h"

#include <filesystem>
#include <string_view>

namespace storage
{

namespace
{

// Position just past the end marker, or npos when it never comes.
size_t skipPast(std::string_view text, size_t from, std::string_view marker)
{
    const auto at = text.find(marker, from);
    return at == std::string_view::npos ? at : at + marker.size();
}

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
    // Every byte of markup is ASCII, so scanning the UTF-8 bytes is enough.
    const std::string_view s(text.toRawUTF8(), text.getNumBytesAsUTF8());
    int depth = 0;
    size_t i = 0;

    while ((i = s.find('<', i)) != std::string_view::npos)
    {
        const auto rest = s.substr(i);

        if (rest.starts_with("<!--"))
            i = skipPast(s, i + 4, "-->");
        else if (rest.starts_with("<![CDATA["))
            i = skipPast(s, i + 9, "]]>");
        else if (rest.starts_with("<?"))
            i = skipPast(s, i + 2, "?>");
        else if (rest.starts_with("<!"))
            return false;
        else if (rest.starts_with("</"))
        {
            --depth;
            i = skipPast(s, i + 2, ">");
        }
        else
        {
            // A start tag: find its end, stepping over quoted attribute values.
            size_t j = i + 1;
            char quote = 0;

            for (; j < s.size(); ++j)
            {
                const char c = s[j];

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }

            if (j >= s.size())
                break;

            if (s[j - 1] != '/' && ++depth > maxXmlDepth)
                return false;

            i = j + 1;
        }

        if (i == std::string_view::npos)
            break;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> readXmlFile(const juce::File& file)
{
    // A pipe or device could block the reader or never end.
    if (!isRegularFile(file) || file.getSize() > maxXmlFileBytes)
        return nullptr;

    const auto text = file.loadFileAsString();

    if (!isSafeXmlText(text))
        return nullptr;

    // Parsed from text, not from the file: the parser then has no way to open
    // files that the document names.
    return juce::XmlDocument(text).getDocumentElement();
}

bool writeXmlFile(const juce::XmlElement& xml, const juce::File& target)
{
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

        xml.writeTo(out, juce::XmlElement::TextFormat());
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
