#include "processor/StateUnwrap.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr juce::uint32 kXmlMagic = 0x21324356;

// A strict, iterative check that the text is one well-formed element tree no
// deeper than kMaxStateDepth. The framework's parser recurses once per level,
// accepts malformed text in ways that are hard to bound, and expands entities
// defined in a document type declaration; text that passes this check parses
// there to the same tree without any of that.
class XmlShapeCheck
{
public:
    explicit XmlShapeCheck(const std::string& text) : p(text.c_str()) {}

    bool wellFormed()
    {
        skipMisc();
        if (!startsWith("<") || !element())
            return false;
        return true; // whatever follows the root is never parsed
    }

private:
    const char* p;

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool isNameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == ':' || c >= 0x80; }
    static bool isNameChar(unsigned char c) { return isNameStart(c) || std::isdigit(c) || c == '-' || c == '.'; }

    bool startsWith(const char* s) const { return std::strncmp(p, s, std::strlen(s)) == 0; }

    void skipSpace()
    {
        while (isSpace(*p))
            ++p;
    }

    // Skips past `end`; false when it never comes.
    bool skipPast(const char* end)
    {
        const char* found = std::strstr(p, end);
        if (found == nullptr)
            return false;
        p = found + std::strlen(end);
        return true;
    }

    // White space, comments and processing instructions, as found before the root.
    bool skipMisc()
    {
        for (;;)
        {
            skipSpace();
            if (startsWith("<!--"))
            {
                if (!skipPast("-->"))
                    return false;
            }
            else if (startsWith("<?"))
            {
                if (!skipPast("?>"))
                    return false;
            }
            else
                return true;
        }
    }

    bool name(std::string* out)
    {
        const char* start = p;
        if (!isNameStart(static_cast<unsigned char>(*p)))
            return false;
        while (isNameChar(static_cast<unsigned char>(*p)))
            ++p;
        if (out != nullptr)
            out->assign(start, p);
        return true;
    }

    // Character data up to `stop`: no '<', and '&' only as a reference.
    bool characters(char stop)
    {
        for (; *p != 0 && *p != stop; ++p)
        {
            if (*p == '<' && stop != '<')
                return false;
            if (*p == '&' && !(std::isalpha(static_cast<unsigned char>(p[1])) || p[1] == '#'))
                return false;
        }
        return true;
    }

    // An open tag after its '<': name and attributes; sets selfClosing.
    bool openTag(std::string& tag, bool& selfClosing)
    {
        if (!name(&tag))
            return false;
        for (;;)
        {
            const bool spaced = isSpace(*p);
            skipSpace();
            if (startsWith("/>"))
            {
                p += 2;
                selfClosing = true;
                return true;
            }
            if (*p == '>')
            {
                ++p;
                selfClosing = false;
                return true;
            }
            if (!spaced || !name(nullptr))
                return false;
            skipSpace();
            if (*p++ != '=')
                return false;
            skipSpace();
            const char quote = *p++;
            if ((quote != '"' && quote != '\'') || !characters(quote) || *p++ != quote)
                return false;
        }
    }

    // The root element and everything inside it, without recursion.
    bool element()
    {
        std::vector<std::string> open;
        for (;;)
        {
            // At a '<' that starts an element.
            ++p;
            std::string tag;
            bool selfClosing = false;
            if (!openTag(tag, selfClosing))
                return false;
            if (!selfClosing)
            {
                if (static_cast<int>(open.size()) >= kMaxStateDepth)
                    return false;
                open.push_back(std::move(tag));
            }
            // Content until the next child element or the end of the root.
            for (;;)
            {
                if (open.empty())
                    return true;
                if (!characters('<') || *p == 0)
                    return false;
                if (startsWith("</"))
                {
                    p += 2;
                    std::string closing;
                    if (!name(&closing) || closing != open.back())
                        return false;
                    skipSpace();
                    if (*p++ != '>')
                        return false;
                    open.pop_back();
                }
                else if (startsWith("<!--"))
                {
                    if (!skipPast("-->"))
                        return false;
                }
                else if (startsWith("<![CDATA["))
                {
                    if (!skipPast("]]>"))
                        return false;
                }
                else if (startsWith("<?") || startsWith("<!"))
                    return false; // the framework's parser can loop forever on text after a processing instruction
                else
                    break; // a child element
            }
        }
    }
};

// Well-formed UTF-8 only (no overlong forms, surrogates or code points above
// U+10FFFF): the framework sizes its strings by decoding and copies them
// byte by byte, so any other byte sequence can overrun its buffer.
bool isStrictUtf8(const std::string& text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    for (size_t i = 0; i < size;)
    {
        const unsigned char c = s[i];
        int extra = 0;
        unsigned char low = 0x80, high = 0xBF; // range of the first continuation byte
        if (c < 0x80)
            extra = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            extra = 1;
        else if (c >= 0xE0 && c <= 0xEF)
        {
            extra = 2;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            extra = 3;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        }
        else
            return false;
        if (i + static_cast<size_t>(extra) >= size)
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const unsigned char next = s[i + static_cast<size_t>(k)];
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
                return false;
        }
        i += 1 + static_cast<size_t>(extra);
    }
    return true;
}

} // namespace

std::unique_ptr<juce::XmlElement> unwrapStateXml(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != kXmlMagic)
        return {};
    const juce::uint32 length = juce::ByteOrder::littleEndianInt(bytes + 4);
    if (length == 0)
        return {};

    // Our own null-terminated copy: the text ends at the block's end, at N
    // bytes or at a zero byte, whichever comes first.
    const size_t available = std::min<size_t>(length, static_cast<size_t>(sizeInBytes) - 8);
    const char* text = bytes + 8;
    const auto* zero = static_cast<const char*>(std::memchr(text, 0, available));
    const std::string copy(text, zero != nullptr ? static_cast<size_t>(zero - text) : available);

    if (!isStrictUtf8(copy) || !XmlShapeCheck(copy).wellFormed())
        return {};
    return juce::parseXML(juce::String::fromUTF8(copy.c_str()));
}
