#include <cmath>

#include "processor/MarloAudioProcessor.h"

namespace
{

constexpr int kParameterVersion = 1;

// "Neutral" near 0, else "Soft 0.25" / "Hard 1.00".
juce::String velocityCurveText(float value, int /*maximumLength*/)
{
    const float magnitude = std::abs(value);
    if (!(magnitude >= 0.005f)) // also catches a value that is not a number
        return "Neutral";
    return juce::String(value < 0.0f ? "Soft " : "Hard ") + juce::String(magnitude, 2);
}

} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout MarloAudioProcessor::layout()
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
    Layout layout;

    auto choice = [&layout](const char* id, const char* name, const juce::StringArray& choices) {
        layout.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID { id, kParameterVersion }, name,
                                                                choices, 0));
    };
    // Every float parameter but "velocityCurve" uses the step 0.001.
    auto number = [&layout](const char* id, const char* name, float minimum, float maximum, float defaultValue) {
        layout.add(std::make_unique<juce::AudioParameterFloat>(
            juce::ParameterID { id, kParameterVersion }, name,
            juce::NormalisableRange<float>(minimum, maximum, 0.001f), defaultValue));
    };

    choice("model", "Model", { "Mark I", "Mark II", "Korvo" });
    layout.add(std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID { "velocityCurve", kParameterVersion }, "Velocity Curve",
        juce::NormalisableRange<float>(-1.0f, 1.0f, 0.01f), 0.0f,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction(velocityCurveText)));
    number("hammerStiffness", "Hammer Stiffness", -1.0f, 1.0f, 0.0f);
    number("hammerForce", "Hammer Force", -1.0f, 1.0f, 0.0f);
    number("barkOnset", "Hammer Bark Onset", -1.0f, 1.0f, 0.0f);
    number("attackSoftness", "Hammer Attack Softness", -1.0f, 1.0f, 0.0f);
    number("hammerTick", "Hammer Tick", 0.0f, 1.0f, 0.5f);
    number("hammerNoise", "Hammer Noise", 0.0f, 1.0f, 1.0f);
    number("tineLevel", "Fork Tine Level", -1.0f, 1.0f, 0.0f);
    number("tineDecay", "Fork Tine Decay", -1.0f, 1.0f, 0.0f);
    number("strikeLevel", "Fork Strike Level", -1.0f, 1.0f, 0.0f);
    number("strikeDecay", "Fork Strike Decay", -1.0f, 1.0f, 0.0f);
    number("toneBarLevel", "Fork Tone Bar Level", -1.0f, 1.0f, 0.0f);
    number("toneBarDecay", "Fork Tone Bar Decay", -1.0f, 1.0f, 0.0f);
    number("release", "Damper Release", -1.0f, 1.0f, 0.0f);
    number("releaseNoise", "Damper Release Noise", 0.0f, 1.0f, 0.21f);
    number("pickupSymmetry", "Pickup Symmetry", -1.0f, 1.0f, 0.0f);
    number("pickupDistance", "Pickup Distance", -1.0f, 1.0f, 0.0f);
    number("harpTone", "Harp Tone", -1.0f, 1.0f, 0.0f);
    number("korvoNormal", "Preamp Normal", 0.0f, 1.0f, 1.0f);
    number("korvoOvertone", "Preamp Overtone", 0.0f, 1.0f, 0.0f);
    number("bassBoost", "Preamp Bass Boost", 0.0f, 1.0f, 0.0f);
    number("treble", "Preamp Treble", -1.0f, 1.0f, 0.66f);
    number("exciter", "Exciter", 0.0f, 1.0f, 0.0f);
    number("exciterTune", "Exciter Tune", 0.0f, 1.0f, 0.5f);
    number("contourLo", "Enhancer Lo", 0.0f, 1.0f, 0.0f);
    number("contourHi", "Enhancer Hi", 0.0f, 1.0f, 0.0f);
    number("chorus", "Tri-Stereo Chorus", 0.0f, 1.0f, 0.0f);
    number("drive", "Drive", 0.0f, 1.0f, 0.0f);
    choice("amp", "Amp/Cabinet", { "Off", "On" });
    number("ampDrive", "Amp Drive", 0.0f, 10.0f, 0.0f);
    number("tremRate", "Tremolo Rate", 0.5f, 12.0f, 5.0f);
    number("tremDepth", "Tremolo Depth", 0.0f, 1.0f, 0.0f);
    choice("tremMode", "Tremolo Mode", { "Stereo", "Tri-Stereo" });
    choice("tremShape", "Tremolo Shape", { "Sine", "Square", "Sawtooth" });
    number("reverb", "Reverb", 0.0f, 1.0f, 0.0f);
    number("reverbDecay", "Reverb Decay", 0.0f, 1.0f, 0.5f);
    number("volume", "Volume", 0.0f, 1.0f, 0.7f);

    return layout;
}
