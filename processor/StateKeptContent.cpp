#include "processor/StateKeptContent.h"

#include <algorithm>
#include <map>
#include <vector>

#include "processor/StateUnwrap.h"

namespace
{

struct KeptSize
{
    int elements = 0;
    int attributes = 0;
    size_t bytes = 0;

    bool fits() const
    {
        return elements <= kMaxKeptStateElements && attributes <= kMaxKeptStateAttributes
               && bytes <= kMaxKeptStateBytes;
    }
};

size_t bytesOf(const juce::String& text) { return text.getNumBytesAsUTF8(); }

// The element that the framework ties a parameter to (the last one naming
// it) is the processor's own: the framework writes its value anew, and adds
// one for a parameter that no element names. Neither it nor its id and value
// count, only the part of its tag and value beyond this many bytes (numbers
// as the framework writes them are shorter), so that a state written after
// any accepted one is accepted again.
constexpr size_t kOwnTextAllowance = 32;

size_t beyondAllowance(const juce::String& text)
{
    return std::max(bytesOf(text), kOwnTextAllowance) - kOwnTextAllowance;
}

// Adds an element's tag and attributes to the size. `own`: the element is a
// parameter's own; `skipped`: an attribute that is not kept, or null.
void addElement(const juce::XmlElement& element, bool own, const char* skipped, KeptSize& size)
{
    const auto uncounted = [&](const juce::String& name) {
        return (skipped != nullptr && name == skipped) || (own && (name == kIdAttribute || name == kValueAttribute));
    };
    if (!own)
        ++size.elements;
    // The count comes first: looking at attributes by index walks their list.
    size.attributes += element.getNumAttributes();
    for (const char* name : { skipped, kIdAttribute, kValueAttribute })
        if (name != nullptr && uncounted(name) && element.hasAttribute(name))
            --size.attributes;
    if (!size.fits())
        return;

    size.bytes += own ? beyondAllowance(element.getTagName()) : bytesOf(element.getTagName());
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto name = element.getAttributeName(i);
        if (!uncounted(name))
            size.bytes += bytesOf(name) + bytesOf(element.getAttributeValue(i));
        else if (name == kValueAttribute)
            size.bytes += beyondAllowance(element.getAttributeValue(i));
    }
}

// Adds everything inside an element; false as soon as a limit is passed.
bool addDescendants(const juce::XmlElement& element, KeptSize& size)
{
    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
            continue;
        addElement(*child, false, nullptr, size);
        if (!size.fits() || !addDescendants(*child, size))
            return false;
    }
    return true;
}

} // namespace

bool keptContentFits(const juce::XmlElement& root, const juce::AudioProcessorValueTreeState& parameters)
{
    const auto parameterCount = static_cast<int>(parameters.processor.getParameters().size());
    std::vector<const juce::XmlElement*> children;
    std::map<juce::String, size_t> lastNaming; // parameter id -> index in children
    for (auto* child : root.getChildIterator())
    {
        if (child->isTextElement() || child->getTagName().equalsIgnoreCase(kKeyTuningTag))
            continue;
        // More than the limit even if every parameter had an element of its own.
        if (static_cast<int>(children.size()) >= kMaxKeptStateElements + parameterCount)
            return false;
        const auto id = child->getStringAttribute(kIdAttribute);
        if (parameters.getParameter(id) != nullptr)
            lastNaming[id] = children.size();
        children.push_back(child);
    }
    std::vector<bool> own(children.size(), false);
    for (const auto& named : lastNaming)
        own[named.second] = true;

    KeptSize size;
    addElement(root, false, kProgramAttribute, size);
    for (size_t i = 0; i < children.size() && size.fits(); ++i)
    {
        addElement(*children[i], own[i], nullptr, size);
        if (size.fits() && !addDescendants(*children[i], size))
            return false;
    }
    return size.fits();
}
