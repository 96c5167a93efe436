#pragma once

#include <memory>

#include <juce_core/juce_core.h>

// The XML document inside the framework's XML-in-binary wrapper: magic
// "VC2!", a 32-bit little-endian length N > 0, then the text (only as much of
// it as the block holds). Null when the block is no such wrapper, the text is
// no XML, or the text could drive the parser into unbounded recursion or
// entity expansion (a document type declaration, or more element openings
// than kMaxStateElements). Never reads outside the block.
std::unique_ptr<juce::XmlElement> unwrapStateXml(const void* data, int sizeInBytes);

// A state the processor writes holds about 120 elements; far more than this
// is refused, which also bounds the parser's nesting depth.
inline constexpr int kMaxStateElements = 4096;
