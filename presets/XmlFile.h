#pragma once

#include <memory>
#include <optional>

#include <juce_core/juce_core.h>

namespace storage
{

// Files larger than this are refused unread: a preset is a few kilobytes,
// the application's settings file about 100 kilobytes with the whole key
// table set.
constexpr juce::int64 maxXmlFileBytes = 16 * 1024 * 1024;

// Elements nested deeper than this are refused: the framework's parser and
// element destructor recurse once per level.
constexpr int maxXmlDepth = 256;

// Files using more different element and attribute names than this are
// refused: a preset uses some forty, and the framework's time to read a
// document grows with the square of that count. There is room for the names
// of any state the processor writes.
constexpr int maxXmlNames = 4096;

// True when the text passes the checks that guard the processor's state
// (processor/StateTextChecks.h): well-formed UTF-8 holding one well-formed
// element tree with no document type, nested no deeper than maxXmlDepth and
// using no more than maxXmlNames different names. Only then is it handed to
// the framework's parser, which recurses once per level and loops or recurses
// without bound on some malformed inputs.
bool isSafeXmlText(const juce::String& text);

// The text of a regular file of at most maxXmlFileBytes when it passes
// isSafeXmlText, else nothing. A pipe, device or folder is never opened.
std::optional<juce::String> loadSafeXmlText(const juce::File& file);

// The root element of an XML file, or null when loadSafeXmlText refuses it
// or it does not parse. Nothing outside the file itself is read.
std::unique_ptr<juce::XmlElement> readXmlFile(const juce::File& file);

// Writes the element with the default text format to a temporary file beside
// the target and moves it over the target, so a failed write leaves an
// existing target unchanged. Returns false on failure, and also when the text
// is one that readXmlFile would refuse.
bool writeXmlFile(const juce::XmlElement& xml, const juce::File& target);

} // namespace storage
