#pragma once

#include <array>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/ombrel.h"

class PresetManager;

// One factory program: a recipe applied over the parameter defaults.
struct FactoryProgram
{
    const char* name;
    int32_t model;
    float chorus;
};

// The instrument as the framework sees it: one stereo output, MIDI in.
class MarloAudioProcessor : public juce::AudioProcessor
{
public:
    MarloAudioProcessor();
    ~MarloAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // The 38 parameters.
    static juce::AudioProcessorValueTreeState::ParameterLayout layout();

    // Applies factory program 0..3; other indices are ignored.
    void loadFactoryProgram(int index);

    // The preset library, created on first use. Message thread only.
    PresetManager& presets();

    // Takes three key-tuning tables (index = model) and hands them to the
    // audio thread, which takes them at the start of a later block.
    void setKeyTuning(const std::array<ombrel::KeyTuning, 3>& tables);

    static const FactoryProgram programs[4];

    // Members in construction order. The editor reaches only the public ones;
    // the engine and the hand-over copy belong to the audio thread.
    juce::AudioProcessorValueTreeState apvts;
    juce::MidiKeyboardState keyboardState;
    juce::AudioProcessLoadMeasurer loadMeasurer;

private:
    ombrel::Synth synth;

public:
    int32_t currentProgram = 0;
    std::array<ombrel::KeyTuning, 3> keyTuning {};

private:
    std::array<ombrel::KeyTuning, 3> pendingKeyTuning {};
    juce::SpinLock tuningLock;
    bool tuningPending = false;

public:
    std::unique_ptr<PresetManager> presetManager;

private:
    // Tests look at the audio thread's side of the hand-over.
    friend struct ProcessorTestAccess;

    // Audio thread, start of a block: takes pending key-tuning tables if the
    // lock is free at once.
    void takeKeyTuningHandOver();

    // The block's parameter snapshot, each parameter read once by its id.
    ombrel::Params parameterSnapshot() const;

    // Audio thread: the block's keyboard messages and on-screen notes.
    juce::MidiBuffer keyboardEvents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MarloAudioProcessor)
};
