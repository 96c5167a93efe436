#pragma once

#include <string>
#include <string_view>

// Checks on the text of a state before the framework parses it.

// Well-formed UTF-8 only (no overlong forms, surrogates or code points above
// U+10FFFF): the framework sizes its strings by decoding and copies them byte
// by byte, so any other byte sequence can overrun its buffer.
bool isStrictUtf8(const std::string& text);

// True when the text holds a number whose exponent the framework's number
// reader would add up past the int range (undefined behaviour there): an
// exponent above 2^31 - 1, or one that does so with the one the reader adds for
// each integer digit beyond its eighteenth. Any digit or point followed by
// 'e' or 'E' counts as the end of a number, wherever it stands.
bool hasOverflowingExponent(const std::string& text);

// What isShallowWellFormedXml counts of a tree.
struct XmlTreeSize
{
    size_t elements = 0;
    size_t attributes = 0;
};

// One well-formed element tree (after an optional XML declaration, comments
// and processing instructions): ASCII names, quoted attributes without '<'
// and with names unique per element, only well-formed references (to
// entities, or to characters other than U+0000), matching close tags, no
// document type declaration, no processing instruction inside the root, and
// nesting no deeper than maxDepth, no more than maxNames different element
// and attribute names, and attribute values (as the framework decodes them)
// without an overflowing exponent. Checked without recursion, in time
// linear in the text (up to a logarithmic factor).
// The framework's parser recurses once per level, expands entities that a document type
// declaration defines, skips to the next ';' anywhere after a stray '&',
// accepts malformed text in ways that are hard to bound, loops forever on
// text after a processing instruction inside an element, and takes time
// quadratic in the number of different names; text that passes this check
// parses there to the same tree without any of that. With a refused
// attribute prefix, an attribute whose name starts with it fails the check
// too. With `size`, the elements and attributes of the tree are counted there.
bool isShallowWellFormedXml(const std::string& text, int maxDepth, int maxNames,
                            std::string_view refusedAttributePrefix = {}, XmlTreeSize* size = nullptr);
