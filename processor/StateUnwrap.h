#pragma once

#include <memory>

#include <juce_core/juce_core.h>

// The XML document inside the framework's XML-in-binary wrapper: magic
// "VC2!", a 32-bit little-endian length N > 0, then the text (only as much of
// it as the block holds). Null when the block is no such wrapper or its text
// is not well-formed UTF-8 holding one well-formed element tree no deeper than
// kMaxStateDepth (see StateTextChecks.h). Never reads outside the block.
std::unique_ptr<juce::XmlElement> unwrapStateXml(const void* data, int sizeInBytes);

// A state nests four levels deep; the limit keeps the framework's recursive
// parser and tree copies far from the end of any thread's stack.
inline constexpr int kMaxStateDepth = 128;
