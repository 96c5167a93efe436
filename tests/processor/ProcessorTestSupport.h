#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "processor/MarloAudioProcessor.h"

// The audio thread's members of the processor, which only tests look at.
struct ProcessorTestAccess
{
    static ombrel::Synth& synth(MarloAudioProcessor& p) { return p.synth; }
    static std::array<ombrel::KeyTuning, 3>& pendingKeyTuning(MarloAudioProcessor& p) { return p.pendingKeyTuning; }
    static juce::SpinLock& tuningLock(MarloAudioProcessor& p) { return p.tuningLock; }
    static bool tuningPending(MarloAudioProcessor& p) { return p.tuningPending; }
};

// A processor on the heap (the engine is large), prepared for 48 kHz.
inline std::unique_ptr<MarloAudioProcessor> makePreparedProcessor(int blockSize = 256)
{
    auto processor = std::make_unique<MarloAudioProcessor>();
    processor->setRateAndBufferSizeDetails(48000.0, blockSize);
    processor->prepareToPlay(48000.0, blockSize);
    return processor;
}

inline void setPlainValue(MarloAudioProcessor& processor, const char* id, float plain)
{
    auto* parameter = processor.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

inline float plainValue(MarloAudioProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue(id)->load();
}

inline juce::MemoryBlock stateOf(MarloAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

// Wraps an XML text the way the framework's XML-in-binary block does.
inline juce::MemoryBlock wrapXml(const juce::String& xmlText)
{
    juce::MemoryBlock block;
    const auto xml = juce::parseXML(xmlText);
    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary(*xml, block);
    return block;
}

inline void setState(MarloAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}
