#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

// The XML document inside the framework's XML-in-binary wrapper: magic
// "VC2!", a 32-bit little-endian length N > 0, then the text (only as much of
// it as the block holds). Null when the block is no such wrapper or its text
// is not well-formed UTF-8 holding one well-formed element tree no deeper than
// kMaxStateDepth with no more than kMaxStateNames different names and no
// attribute named with kBinaryAttributePrefix (see StateTextChecks.h). Never
// reads outside the block.
std::unique_ptr<juce::XmlElement> unwrapStateXml(const void* data, int sizeInBytes);

// The document of a state that the processor takes: unwrapStateXml, a root
// whose tag equals the parameter state's type ignoring case, and no more kept
// content than the limits below allow. Null otherwise.
std::unique_ptr<juce::XmlElement> readableStateXml(const void* data, int sizeInBytes,
                                                   const juce::AudioProcessorValueTreeState& parameters);

// The root's attribute that holds the program index, and its child that holds
// the key tuning (its tag compared ignoring case). Both are read into the
// processor and written anew; everything else in the root is kept as it is
// and written back with every state.
inline constexpr const char* kProgramAttribute = "program";
inline constexpr const char* kKeyTuningTag = "KeyTuning";

// The attributes of an element that the framework ties to a parameter.
inline constexpr const char* kIdAttribute = "id";
inline constexpr const char* kValueAttribute = "value";

// The framework reads an attribute whose name starts with this into a block
// of binary data of the size its value announces, unchecked: a negative size
// ends the program, a huge one is written back in full with every state. The
// processor writes no such attribute, so a state carrying one is refused.
inline constexpr const char* kBinaryAttributePrefix = "base64:";

// A state nests four levels deep; the limit keeps the framework's recursive
// parser and tree copies far from the end of any thread's stack.
inline constexpr int kMaxStateDepth = 128;

// Kept content: the elements (the root included; text, the key tuning and
// each parameter's own element not), their attributes ("program" and the
// parameters' ids and values not) and the bytes of their tags, attribute
// names and values. The whole state is written four times a second to look
// for changes and stored in the settings file, so all this is bounded far
// above what the app writes itself (1 element, 0 attributes, 6 bytes) but
// low enough that the writer's time (quadratic in an element's attribute
// count) and output (up to six times the bytes, escaped) stay near those of
// the app's own largest state (about 1.3 ms and 72 kB).
inline constexpr int kMaxKeptStateElements = 1024;
inline constexpr int kMaxKeptStateAttributes = 1024;
inline constexpr size_t kMaxKeptStateBytes = 16 * 1024;

// Different element and attribute names: a state uses some forty, and the
// framework's time to read a document grows with the square of that count.
// There is room for every name that kept content can hold besides the
// processor's own (the key tuning's, the parameters' elements'), so that a
// state written after any accepted one is accepted again.
inline constexpr int kMaxStateNames = 4096;
static_assert(kMaxStateNames >= kMaxKeptStateElements + kMaxKeptStateAttributes + 256);
