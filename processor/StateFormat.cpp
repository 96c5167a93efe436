#include <cmath>

#include "processor/KeyTuningState.h"
#include "processor/MarloAudioProcessor.h"
#include "processor/StateText.h"
#include "processor/StateUnwrap.h"

namespace
{

// A parameter's "value" that reads as not-a-number would pass the framework's
// range clipping unchanged; dropping it gives the parameter its default
// instead. Elements that name no parameter are kept as they are.
void dropUnreadableValues(juce::XmlElement& root, juce::AudioProcessorValueTreeState& apvts)
{
    for (auto* child : root.getChildIterator())
        if (child->hasAttribute(kValueAttribute) && std::isnan(child->getDoubleAttribute(kValueAttribute))
            && apvts.getParameter(child->getStringAttribute(kIdAttribute)) != nullptr)
            child->removeAttribute(kValueAttribute);
}

// The framework keeps the value of a parameter that no child names, but adds
// its PARAM element without a value until the parameter next changes, so the
// next state would lose it; write the current value into the element now.
void keepUnnamedParameters(juce::XmlElement& root, juce::AudioProcessorValueTreeState& apvts)
{
    for (auto* parameter : apvts.processor.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr || root.getChildByAttribute(kIdAttribute, ranged->getParameterID()) != nullptr)
            continue;
        auto* element = root.createNewChildElement("PARAM");
        element->setAttribute(kIdAttribute, ranged->getParameterID());
        element->setAttribute(kValueAttribute, apvts.getRawParameterValue(ranged->getParameterID())->load());
    }
}

} // namespace

void MarloAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const auto xml = apvts.copyState().createXml();
    if (xml == nullptr)
        return;
    xml->setAttribute(kProgramAttribute, currentProgram);
    xml->addChildElement(toValueTree(keyTuning).createXml().release());
    copyXmlToBinary(*xml, destData);
}

void MarloAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto xml = readableStateXml(data, sizeInBytes, apvts);
    if (xml == nullptr)
        return;

    juce::ValueTree keyTuningTree;
    for (auto* child : xml->getChildIterator())
        if (child->getTagName().equalsIgnoreCase(kKeyTuningTag))
        {
            keyTuningTree = juce::ValueTree::fromXml(*child);
            break;
        }
    for (auto* child = xml->getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->getTagName().equalsIgnoreCase(kKeyTuningTag))
            xml->removeChildElement(child, true);
        child = next;
    }

    const int program = xml->hasAttribute(kProgramAttribute)
                            ? readDecimalInt(xml->getStringAttribute(kProgramAttribute))
                            : currentProgram;
    currentProgram = juce::jlimit(0, getNumPrograms() - 1, program);
    xml->removeAttribute(kProgramAttribute);

    dropUnreadableValues(*xml, apvts);
    keepUnnamedParameters(*xml, apvts);
    apvts.replaceState(juce::ValueTree::fromXml(*xml));

    setKeyTuning(keyTuningFromValueTree(keyTuningTree));
}
