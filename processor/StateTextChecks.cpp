#include "processor/StateTextChecks.h"

#include <algorithm>
#include <limits>
#include <cctype>
#include <cstring>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace
{

// Walks the text once, keeping the open elements on its own stack.
class XmlShapeCheck
{
public:
    XmlShapeCheck(const std::string& text, int depthLimit, int nameLimit, std::string_view refusedPrefix,
                  XmlTreeSize& sizeToCount)
        : p(text.c_str()), maxDepth(depthLimit), maxNames(nameLimit), refusedAttributePrefix(refusedPrefix),
          size(sizeToCount)
    {
    }

    bool wellFormed()
    {
        if (!skipMisc() || !startsWith("<"))
            return false;
        return element(); // whatever follows the root is never parsed
    }

private:
    const char* p;
    const int maxDepth;
    const int maxNames;
    const std::string_view refusedAttributePrefix;
    XmlTreeSize& size;
    std::set<std::string_view> names; // every element and attribute name so far, viewing the text
    std::vector<std::string_view> attributeNames; // of the tag being read, viewing the text
    std::string value; // the attribute value being read, decoded

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    // ASCII names only: the framework ends a name at a non-ASCII character
    // that is not a letter or digit, where a looser rule would read on.
    static bool isNameStart(unsigned char c) { return c < 0x80 && (std::isalpha(c) || c == '_' || c == ':'); }
    static bool isNameChar(unsigned char c) { return isNameStart(c) || (c < 0x80 && (std::isdigit(c) || c == '-' || c == '.')); }

    bool startsWith(const char* s) const { return std::strncmp(p, s, std::strlen(s)) == 0; }

    void skipSpace()
    {
        while (isSpace(*p))
            ++p;
    }

    // Skips a section from its opening text (at p) past its closing text,
    // which is looked for only after the opening, as the framework does
    // ("<!-->" opens a comment, it does not close one); false when it never comes.
    bool skipSection(const char* opening, const char* end)
    {
        p += std::strlen(opening);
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
                if (!skipSection("<!--", "-->"))
                    return false;
            }
            else if (startsWith("<?"))
            {
                if (!skipSection("<?", "?>"))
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
    // Appends what the framework makes of it to `decoded` when given: the
    // five predefined entities (any letter case) their character, any other
    // entity its own name, a character reference its character (UTF-8).
    bool reference(std::string* decoded)
    {
        ++p; // the '&'
        if (*p != '#')
        {
            if (!std::isalpha(static_cast<unsigned char>(*p)))
                return false;
            const char* start = p;
            while (std::isalnum(static_cast<unsigned char>(*p)))
                ++p;
            const std::string entity(start, p);
            if (*p++ != ';')
                return false;
            if (decoded != nullptr)
                *decoded += predefinedEntity(entity).value_or(entity);
            return true;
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
        if (code <= 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        if (decoded != nullptr)
            appendUtf8(*decoded, code);
        return true;
    }

    static std::optional<std::string> predefinedEntity(const std::string& name)
    {
        static const char* const names[][2] { { "amp", "&" }, { "quot", "\"" }, { "apos", "'" }, { "lt", "<" }, { "gt", ">" } };
        for (const auto& entry : names)
            if (name.size() == std::strlen(entry[0])
                && std::equal(name.begin(), name.end(), entry[0],
                              [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
                return std::string(entry[1]);
        return std::nullopt;
    }

    static void appendUtf8(std::string& out, long code)
    {
        if (code < 0x80)
            out += static_cast<char>(code);
        else if (code < 0x800)
        {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        else if (code < 0x10000)
        {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Character data up to `stop`: no '<', and '&' only in a reference.
    // Appends the text as the framework reads it to `decoded` when given.
    bool characters(char stop, std::string* decoded = nullptr)
    {
        while (*p != 0 && *p != stop)
        {
            if (*p == '<' && stop != '<')
                return false;
            if (*p == '&')
            {
                if (!reference(decoded))
                    return false;
            }
            else
            {
                if (decoded != nullptr)
                    *decoded += *p;
                ++p;
            }
        }
        return true;
    }

    // The framework keeps both of two equal attribute names in one place and
    // one in another. Sorted rather than searched name by name: a tag may
    // carry hundreds of thousands of attributes.
    bool namesAreUnique()
    {
        std::sort(attributeNames.begin(), attributeNames.end());
        return std::adjacent_find(attributeNames.begin(), attributeNames.end()) == attributeNames.end();
    }

    // The framework keeps every element and attribute name in one sorted
    // array that each new name is inserted into, so a document with many
    // different names costs it quadratic time to read.
    bool addName(std::string_view newName)
    {
        if (names.count(newName) != 0)
            return true;
        if (static_cast<int>(names.size()) >= maxNames)
            return false;
        names.insert(newName);
        return true;
    }

    // An open tag after its '<': name and attributes; sets selfClosing.
    bool openTag(std::string& tag, bool& selfClosing)
    {
        const char* tagStart = p;
        if (!name(&tag) || !addName(std::string_view(tagStart, static_cast<size_t>(p - tagStart))))
            return false;
        attributeNames.clear();
        ++size.elements;
        for (;;)
        {
            const bool spaced = isSpace(*p);
            skipSpace();
            if (startsWith("/>"))
            {
                p += 2;
                selfClosing = true;
                return namesAreUnique();
            }
            if (*p == '>')
            {
                ++p;
                selfClosing = false;
                return namesAreUnique();
            }
            const char* attributeStart = p;
            if (!spaced || !name(nullptr))
                return false;
            attributeNames.emplace_back(attributeStart, static_cast<size_t>(p - attributeStart));
            ++size.attributes;
            if (!addName(attributeNames.back()))
                return false;
            if (!refusedAttributePrefix.empty() && attributeNames.back().starts_with(refusedAttributePrefix))
                return false;
            skipSpace();
            if (*p++ != '=')
                return false;
            skipSpace();
            const char quote = *p++;
            value.clear();
            if ((quote != '"' && quote != '\'') || !characters(quote, &value) || *p++ != quote)
                return false;
            if (hasOverflowingExponent(value))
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
                    if (!skipSection("<!--", "-->"))
                        return false;
                }
                else if (startsWith("<![CDATA["))
                {
                    if (!skipSection("<![CDATA[", "]]>"))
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

bool hasOverflowingExponent(const std::string& text)
{
    constexpr long long intMax = std::numeric_limits<int>::max();
    constexpr int significantDigits = 18; // the reader keeps no more; each further integer digit adds one to the exponent
    const size_t size = text.size();
    for (size_t e = 1; e < size; ++e)
    {
        if ((text[e] != 'e' && text[e] != 'E') || !(std::isdigit(static_cast<unsigned char>(text[e - 1])) || text[e - 1] == '.'))
            continue;
        // The digits before the point of the number that ends here.
        size_t start = e;
        bool point = false;
        long long integerDigits = 0, run = 0;
        while (start > 0 && (std::isdigit(static_cast<unsigned char>(text[start - 1])) || (text[start - 1] == '.' && !point)))
        {
            --start;
            if (text[start] == '.')
            {
                point = true;
                run = 0;
            }
            else
                ++run;
            integerDigits = run;
        }
        size_t i = e + 1;
        const bool negative = i < size && text[i] == '-';
        if (i < size && (text[i] == '-' || text[i] == '+'))
            ++i;
        long long exponent = 0;
        for (; i < size && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
            exponent = std::min(intMax + 1, exponent * 10 + (text[i] - '0'));
        const long long extra = std::max(0LL, integerDigits - significantDigits);
        if (exponent > intMax || (!negative && extra + exponent > intMax))
            return true;
    }
    return false;
}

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


bool isShallowWellFormedXml(const std::string& text, int maxDepth, int maxNames,
                            std::string_view refusedAttributePrefix, XmlTreeSize* size)
{
    XmlTreeSize uncounted;
    return XmlShapeCheck(text, maxDepth, maxNames, refusedAttributePrefix, size != nullptr ? *size : uncounted)
        .wellFormed();
}
