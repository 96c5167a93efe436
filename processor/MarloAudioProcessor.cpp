/*
 * Builds the processor with one enabled stereo output and no input bus, and parameter state named
 * "params" from layout() with no undo manager. The remaining overrides give fixed answers: no
 * tail, MIDI in but none out, and an editor made on request.
 */
#include "processor/MarloAudioProcessor.h"

#include "editor/MarloEditor.h"
#include "presets/PresetManager.h"

MarloAudioProcessor::MarloAudioProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, "params", layout())
{
}

// Defined here, where PresetManager is complete.
MarloAudioProcessor::~MarloAudioProcessor() = default;

const juce::String MarloAudioProcessor::getName() const { return "Quillory"; }

void MarloAudioProcessor::releaseResources() {}

double MarloAudioProcessor::getTailLengthSeconds() const { return 0.0; }

bool MarloAudioProcessor::acceptsMidi() const { return true; }

bool MarloAudioProcessor::producesMidi() const { return false; }

bool MarloAudioProcessor::isMidiEffect() const { return false; }

// The caller takes ownership of the returned editor, as the framework expects.
juce::AudioProcessorEditor* MarloAudioProcessor::createEditor() { return new MarloEditor(*this); }

bool MarloAudioProcessor::hasEditor() const { return true; }

bool MarloAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // Only the main output counts; inputs are not looked at.
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}
