#include "processor/StateTextChecks.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace
{

// Walks the text once, keeping the open elements on its own stack.
class XmlShapeCheck
{
public:
    XmlShapeCheck(const std::string& text, int depthLimit) : p(text.c_str()), maxDepth(depthLimit) {}

    bool wellFormed()
    {
        if (!skipMisc() || !startsWith("<"))
            return false;
        return element(); // whatever follows the root is never parsed
    }

private:
    const char* p;
    const int maxDepth;
    std::vector<std::string> attributeNames; // of the tag being read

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

    // A character reference "&#digits;" or "&#xhex;" naming a Unicode scalar
    // value other than 0, or an entity reference "&name;". The framework
    // skips ahead to the next ';' anywhere in the text after any other '&'.
    bool reference()
    {
        ++p; // the '&'
        if (*p != '#')
        {
            if (!std::isalpha(static_cast<unsigned char>(*p)))
                return false;
            while (std::isalnum(static_cast<unsigned char>(*p)))
                ++p;
            return *p++ == ';';
        }
        ++p;
        const bool hex = *p == 'x' || *p == 'X';
        if (hex)
            ++p;
        long code = 0;
        int digits = 0;
        for (; hex ? std::isxdigit(static_cast<unsigned char>(*p)) : std::isdigit(static_cast<unsigned char>(*p)); ++p)
        {
            if (++digits > 7)
                return false;
            const int digit = std::isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (std::tolower(*p) - 'a' + 10);
            code = code * (hex ? 16 : 10) + digit;
        }
        if (digits == 0 || *p++ != ';')
            return false;
        return code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    }

    // Character data up to `stop`: no '<', and '&' only in a reference.
    bool characters(char stop)
    {
        while (*p != 0 && *p != stop)
        {
            if (*p == '<' && stop != '<')
                return false;
            if (*p == '&')
            {
                if (!reference())
                    return false;
            }
            else
                ++p;
        }
        return true;
    }

    // An open tag after its '<': name and attributes; sets selfClosing.
    bool openTag(std::string& tag, bool& selfClosing)
    {
        if (!name(&tag))
            return false;
        attributeNames.clear();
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
            std::string attribute;
            if (!spaced || !name(&attribute))
                return false;
            // The framework keeps both of two equal names in one place and one in another.
            if (std::find(attributeNames.begin(), attributeNames.end(), attribute) != attributeNames.end())
                return false;
            attributeNames.push_back(std::move(attribute));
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
                if (static_cast<int>(open.size()) >= maxDepth)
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

} // namespace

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


bool isShallowWellFormedXml(const std::string& text, int maxDepth)
{
    return XmlShapeCheck(text, maxDepth).wellFormed();
}
