/*
 * Reads a saved state block as XML only after checking its raw bytes. unwrapStateXml validates the
 * wrapper's magic and length, copies the text up to the length, the block's end or the first zero
 * byte, and passes the copy to the framework's parser only if both text checks accept it.
 * readableStateXml builds on that result and also requires a matching root tag and kept content
 * within its limits.
 */
#include "processor/StateUnwrap.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "processor/StateKeptContent.h"
#include "processor/StateTextChecks.h"

namespace
{

constexpr juce::uint32 kXmlMagic = 0x21324356;

} // namespace

std::unique_ptr<juce::XmlElement> unwrapStateXml(const void* data, int sizeInBytes)
{
    // Blocks of 8 bytes or fewer are refused: they hold the magic and length but no text.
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
    // The zero search is bounded by available, so nothing past the block is read. For example, a
    // length of 100 in a 50-byte block gives min(100, 42) = 42 text bytes.
    const auto* zero = static_cast<const char*>(std::memchr(text, 0, available));
    // The string owns its terminator, so c_str() below is null-terminated even when the block held
    // no zero byte.
    const std::string copy(text, zero != nullptr ? static_cast<size_t>(zero - text) : available);

    // Strict UTF-8 is checked first, since the framework sizes its strings by decoding them.
    if (!isStrictUtf8(copy) || !isShallowWellFormedXml(copy, kMaxStateDepth, kMaxStateNames, kBinaryAttributePrefix))
        return {};
    return juce::parseXML(juce::String::fromUTF8(copy.c_str()));
}

std::unique_ptr<juce::XmlElement> readableStateXml(const void* data, int sizeInBytes,
                                                   const juce::AudioProcessorValueTreeState& parameters)
{
    auto xml = unwrapStateXml(data, sizeInBytes);
    // keptContentFits runs only on a parsed tree whose root tag already matched the state type.
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(parameters.state.getType().toString())
        || !keptContentFits(*xml, parameters))
        return {};
    return xml;
}
