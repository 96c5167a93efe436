#include "processor/MarloAudioProcessor.h"

const FactoryProgram MarloAudioProcessor::programs[4] {
    { "Mark I", 0, 0.0f },
    { "Mark II", 1, 0.0f },
    { "Korvo", 2, 0.0f },
    { "Korvo + Tri-Stereo Chorus", 2, 0.5f },
};

int MarloAudioProcessor::getNumPrograms() { return static_cast<int>(std::size(programs)); }

int MarloAudioProcessor::getCurrentProgram() { return currentProgram; }

void MarloAudioProcessor::setCurrentProgram(int index)
{
    if (index != currentProgram)
        loadFactoryProgram(index);
}

const juce::String MarloAudioProcessor::getProgramName(int index)
{
    if (static_cast<unsigned>(index) < static_cast<unsigned>(getNumPrograms()))
        return programs[index].name;
    return {};
}

// Program names are fixed.
void MarloAudioProcessor::changeProgramName(int, const juce::String&) {}

void MarloAudioProcessor::loadFactoryProgram(int index)
{
    if (index < 0 || index >= getNumPrograms())
        return;

    currentProgram = index;

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            ranged->setValueNotifyingHost(ranged->getDefaultValue());

    setKeyTuning({});

    const FactoryProgram& program = programs[index];
    auto set = [this](const char* id, float plainValue) {
        if (auto* parameter = apvts.getParameter(id))
            parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
    };
    set("model", static_cast<float>(program.model));
    set("korvoNormal", 1.0f);
    set("korvoOvertone", 0.0f);
    set("bassBoost", 0.0f);
    set("chorus", program.chorus);
}
