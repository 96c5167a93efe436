// Placeholder implementation so that dependent code links; replaced by the real processor.
#include "processor/MarloAudioProcessor.h"

#include "presets/PresetManager.h"

const FactoryProgram MarloAudioProcessor::programs[4] {
    { "Mark I", 0, 0.0f },
    { "Mark II", 1, 0.0f },
    { "Korvo", 2, 0.0f },
    { "Korvo + Tri-Stereo Chorus", 2, 0.5f },
};

MarloAudioProcessor::MarloAudioProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, "params", layout())
{
}

MarloAudioProcessor::~MarloAudioProcessor() = default;

const juce::String MarloAudioProcessor::getName() const { return "Quillory"; }
void MarloAudioProcessor::prepareToPlay(double sampleRate, int) { synth.prepare(sampleRate); }
void MarloAudioProcessor::releaseResources() {}
void MarloAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) { buffer.clear(); }
double MarloAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool MarloAudioProcessor::acceptsMidi() const { return true; }
bool MarloAudioProcessor::producesMidi() const { return false; }
bool MarloAudioProcessor::isMidiEffect() const { return false; }
juce::AudioProcessorEditor* MarloAudioProcessor::createEditor() { return nullptr; }
bool MarloAudioProcessor::hasEditor() const { return false; }
int MarloAudioProcessor::getNumPrograms() { return 4; }
int MarloAudioProcessor::getCurrentProgram() { return currentProgram; }
void MarloAudioProcessor::setCurrentProgram(int index) { loadFactoryProgram(index); }
const juce::String MarloAudioProcessor::getProgramName(int index)
{
    return juce::isPositiveAndBelow(index, 4) ? juce::String(programs[index].name) : juce::String();
}
void MarloAudioProcessor::changeProgramName(int, const juce::String&) {}

void MarloAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    state.setProperty("program", currentProgram, nullptr);
    if (auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void MarloAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary(data, sizeInBytes))
        if (xml->hasTagName("params"))
        {
            currentProgram = juce::jlimit(0, 3, xml->getIntAttribute("program", currentProgram));
            apvts.replaceState(juce::ValueTree::fromXml(*xml));
        }
}

bool MarloAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorValueTreeState::ParameterLayout MarloAudioProcessor::layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout l;
    l.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID { "model", 1 }, "Model",
                                                       juce::StringArray { "Mark I", "Mark II", "Korvo" }, 0));
    l.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "chorus", 1 }, "Tri-Stereo Chorus",
                                                      juce::NormalisableRange<float>(0.0f, 1.0f, 0.001f), 0.0f));
    l.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "volume", 1 }, "Volume",
                                                      juce::NormalisableRange<float>(0.0f, 1.0f, 0.001f), 0.7f));
    return l;
}

void MarloAudioProcessor::loadFactoryProgram(int index)
{
    if (!juce::isPositiveAndBelow(index, 4))
        return;
    currentProgram = index;
    for (auto* p : getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*>(p))
            r->setValueNotifyingHost(r->getDefaultValue());
    if (auto* m = apvts.getParameter("model"))
        m->setValueNotifyingHost(m->convertTo0to1((float) programs[index].model));
    if (auto* c = apvts.getParameter("chorus"))
        c->setValueNotifyingHost(c->convertTo0to1(programs[index].chorus));
    setKeyTuning({});
}

void MarloAudioProcessor::setKeyTuning(const std::array<ombrel::KeyTuning, 3>& tables)
{
    keyTuning = tables;
    const juce::SpinLock::ScopedLockType lock(tuningLock);
    pendingKeyTuning = tables;
    tuningPending = true;
}
