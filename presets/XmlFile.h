#pragma once

#include <limits>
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

// How much one kind of file may hold; each kind can ask for less than the
// bounds every XML file shares.
struct XmlFileLimits
{
    juce::int64 maxBytes = maxXmlFileBytes;
    size_t maxElements = std::numeric_limits<size_t>::max();
    size_t maxAttributes = std::numeric_limits<size_t>::max();
};

// True when the text passes the checks that guard the processor's state
// (processor/StateTextChecks.h): well-formed UTF-8 holding one well-formed
// element tree with no document type, nested no deeper than maxXmlDepth and
// using no more than maxXmlNames different names. Only then is it handed to
// the framework's parser, which recurses once per level and loops or recurses
// without bound on some malformed inputs.
bool isSafeXmlText(const juce::String& text);

// The bytes decoded as the framework decodes a file (UTF-16 after its
// byte-order mark, else UTF-8 without its byte-order mark, else
// Windows-1252), when they are within the limits (their size, and the
// elements and attributes of their tree), hold no zero byte outside UTF-16
// and the decoded text passes isSafeXmlText; else nothing.
std::optional<juce::String> safeXmlText(const juce::MemoryBlock& bytes, const XmlFileLimits& limits = {});

// The text of a regular file within the limits, else nothing: the file is
// read once through readRegularFile (a pipe, device or folder is never read)
// and its bytes checked by safeXmlText.
std::optional<juce::String> loadSafeXmlText(const juce::File& file, const XmlFileLimits& limits = {});

// The root element of an XML file, or null when loadSafeXmlText refuses it
// or it does not parse. Nothing outside the file itself is read.
std::unique_ptr<juce::XmlElement> readXmlFile(const juce::File& file, const XmlFileLimits& limits = {});

// What writeXmlFile did.
enum class XmlWrite
{
    written,
    tooLarge, // the text would pass the limits' bytes, elements or attributes
    refused,  // the text would fail readXmlFile's other checks
    failed    // the file could not be written
};

// Writes the element with the default text format through writeReplacing,
// unless readXmlFile would refuse the text under the same limits: then
// nothing is written.
XmlWrite writeXmlFile(const juce::XmlElement& xml, const juce::File& target, const XmlFileLimits& limits = {});

// Writes the bytes to a temporary file beside the target and renames it over
// the target, so a failed write leaves an existing target unchanged, and a
// link or special file at the target is replaced, never written through.
// A folder at the target is refused.
bool writeReplacing(const juce::MemoryBlock& bytes, const juce::File& target);

} // namespace storage
