#include "presets/XmlFile.h"

#include <filesystem>
#include <string_view>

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

// Walks a document without recursion, accepting only well-formed markup of
// the plain kinds. On what it accepts, the framework's parser follows the same
// structure; what it refuses includes the inputs on which that parser recurses
// without bound, loops forever, or keeps parsing after an error in ways that
// hide nesting.
class MarkupScanner
{
public:
    explicit MarkupScanner(std::string_view textToScan) : s(textToScan) {}

    bool documentIsSafe()
    {
        if (!skipPrologue() || !at("<") || at("<!"))
            return false;

        ++i;
        int depth = 0;

        switch (startTag())
        {
            case Tag::bad: return false;
            case Tag::empty: return true;
            case Tag::open: depth = 1; break;
        }

        // The parser stops once the root element is closed.
        while (depth > 0)
        {
            if (i >= s.size())
                return false;

            if (s[i] == '&')
            {
                if (!entity())
                    return false;
            }
            else if (s[i] != '<')
                ++i;
            else if (at("<!--"))
            {
                if (!skipPast("<!--", "-->"))
                    return false;
            }
            else if (at("<![CDATA["))
            {
                if (!skipPast("<![CDATA[", "]]>"))
                    return false;
            }
            else if (at("</"))
            {
                if (!skipPast("</", ">"))
                    return false;
                --depth;
            }
            else if (at("<!") || at("<?"))
            {
                // Document types only belong before the root; a processing
                // instruction followed by text sends the parser into an endless loop.
                return false;
            }
            else
            {
                ++i;
                const auto tag = startTag();

                if (tag == Tag::bad || (tag == Tag::open && ++depth > maxXmlDepth))
                    return false;
            }
        }

        return true;
    }

private:
    enum class Tag { bad, empty, open };

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    static bool isNameChar(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
               || c == ':' || c == '.';
    }

    bool at(std::string_view marker) const { return s.substr(i).starts_with(marker); }

    bool skipPast(std::string_view opening, std::string_view closing)
    {
        const auto end = s.find(closing, i + opening.size());

        if (end == std::string_view::npos)
            return false;

        i = end + closing.size();
        return true;
    }

    void skipSpace()
    {
        while (i < s.size() && isSpace(s[i]))
            ++i;
    }

    bool name()
    {
        const auto start = i;

        while (i < s.size() && isNameChar(s[i]))
            ++i;

        return i > start;
    }

    // "&" name ";" with a short name of plain characters, so that an unknown
    // entity can never stand for markup.
    bool entity()
    {
        constexpr size_t maxEntityChars = 32;
        const auto start = ++i;

        while (i < s.size() && i - start <= maxEntityChars && (isNameChar(s[i]) || s[i] == '#'))
            ++i;

        if (i == start || i >= s.size() || s[i] != ';')
            return false;

        ++i;
        return true;
    }

    // Blanks, comments, processing instructions (the XML declaration among them).
    bool skipPrologue()
    {
        for (;;)
        {
            skipSpace();

            if (at("<!--"))
            {
                if (!skipPast("<!--", "-->"))
                    return false;
            }
            else if (at("<?"))
            {
                if (!skipPast("<?", "?>"))
                    return false;
            }
            else
                return true;
        }
    }

    // Just after "<": the name, quoted attributes, then ">" or "/>".
    Tag startTag()
    {
        skipSpace();

        if (!name())
            return Tag::bad;

        for (;;)
        {
            skipSpace();

            if (at("/>"))
            {
                i += 2;
                return Tag::empty;
            }

            if (at(">"))
            {
                ++i;
                return Tag::open;
            }

            if (!name())
                return Tag::bad;

            skipSpace();

            if (!at("="))
                return Tag::bad;

            ++i;
            skipSpace();

            if (i >= s.size() || (s[i] != '"' && s[i] != '\''))
                return Tag::bad;

            const char quote = s[i++];

            for (;;)
            {
                if (i >= s.size())
                    return Tag::bad;

                if (s[i] == quote)
                {
                    ++i;
                    break;
                }

                if (s[i] == '&')
                {
                    if (!entity())
                        return Tag::bad;
                }
                else
                    ++i;
            }
        }
    }

    std::string_view s;
    size_t i = 0;
};

} // namespace

bool isSafeXmlText(const juce::String& text)
{
    // Every byte of markup is ASCII, so scanning the UTF-8 bytes is enough.
    return MarkupScanner(std::string_view(text.toRawUTF8(), text.getNumBytesAsUTF8())).documentIsSafe();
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
