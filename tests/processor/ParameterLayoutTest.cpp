/*
 * Pins the processor's public shape against a fixed table. The table covers the 38 parameters in
 * host order with their IDs, names, ranges, steps, defaults and choice texts. It also covers the
 * velocity curve's value text, fixed identity answers, the accepted bus layouts and the all-zero
 * key tuning of a fresh processor. Each parameter is checked both through the framework's
 * parameter objects and through the value tree's raw values.
 */
#include <vector>

#include "ProcessorTestSupport.h"

namespace
{

// Minimum, maximum and step are compared exactly against the parameter's normalisable range, and
// the default is compared in plain units.
struct ParameterRow
{
    const char* id;
    const char* name;
    float minimum, maximum, step, defaultValue;
    std::vector<const char*> choices; // empty for a float parameter
};

// The row order is the order the host sees; inserting or moving a parameter shifts every later
// index and fails this test.
const std::vector<ParameterRow>& expectedLayout()
{
    static const std::vector<ParameterRow> rows {
        { "model", "Model", 0, 2, 1, 0, { "Mark I", "Mark II", "Korvo" } },
        { "velocityCurve", "Velocity Curve", -1, 1, 0.01f, 0, {} },
        { "hammerStiffness", "Hammer Stiffness", -1, 1, 0.001f, 0, {} },
        { "hammerForce", "Hammer Force", -1, 1, 0.001f, 0, {} },
        { "barkOnset", "Hammer Bark Onset", -1, 1, 0.001f, 0, {} },
        { "attackSoftness", "Hammer Attack Softness", -1, 1, 0.001f, 0, {} },
        { "hammerTick", "Hammer Tick", 0, 1, 0.001f, 0.5f, {} },
        { "hammerNoise", "Hammer Noise", 0, 1, 0.001f, 1, {} },
        { "tineLevel", "Fork Tine Level", -1, 1, 0.001f, 0, {} },
        { "tineDecay", "Fork Tine Decay", -1, 1, 0.001f, 0, {} },
        { "strikeLevel", "Fork Strike Level", -1, 1, 0.001f, 0, {} },
        { "strikeDecay", "Fork Strike Decay", -1, 1, 0.001f, 0, {} },
        { "toneBarLevel", "Fork Tone Bar Level", -1, 1, 0.001f, 0, {} },
        { "toneBarDecay", "Fork Tone Bar Decay", -1, 1, 0.001f, 0, {} },
        { "release", "Damper Release", -1, 1, 0.001f, 0, {} },
        { "releaseNoise", "Damper Release Noise", 0, 1, 0.001f, 0.21f, {} },
        { "pickupSymmetry", "Pickup Symmetry", -1, 1, 0.001f, 0, {} },
        { "pickupDistance", "Pickup Distance", -1, 1, 0.001f, 0, {} },
        { "harpTone", "Harp Tone", -1, 1, 0.001f, 0, {} },
        { "korvoNormal", "Preamp Normal", 0, 1, 0.001f, 1, {} },
        { "korvoOvertone", "Preamp Overtone", 0, 1, 0.001f, 0, {} },
        { "bassBoost", "Preamp Bass Boost", 0, 1, 0.001f, 0, {} },
        { "treble", "Preamp Treble", -1, 1, 0.001f, 0.66f, {} },
        { "exciter", "Exciter", 0, 1, 0.001f, 0, {} },
        { "exciterTune", "Exciter Tune", 0, 1, 0.001f, 0.5f, {} },
        { "contourLo", "Enhancer Lo", 0, 1, 0.001f, 0, {} },
        { "contourHi", "Enhancer Hi", 0, 1, 0.001f, 0, {} },
        { "chorus", "Tri-Stereo Chorus", 0, 1, 0.001f, 0, {} },
        { "drive", "Drive", 0, 1, 0.001f, 0, {} },
        { "amp", "Amp/Cabinet", 0, 1, 1, 0, { "Off", "On" } },
        { "ampDrive", "Amp Drive", 0, 10, 0.001f, 0, {} },
        { "tremRate", "Tremolo Rate", 0.5f, 12, 0.001f, 5, {} },
        { "tremDepth", "Tremolo Depth", 0, 1, 0.001f, 0, {} },
        { "tremMode", "Tremolo Mode", 0, 1, 1, 0, { "Stereo", "Tri-Stereo" } },
        { "tremShape", "Tremolo Shape", 0, 2, 1, 0, { "Sine", "Square", "Sawtooth" } },
        { "reverb", "Reverb", 0, 1, 0.001f, 0, {} },
        { "reverbDecay", "Reverb Decay", 0, 1, 0.001f, 0.5f, {} },
        { "volume", "Volume", 0, 1, 0.001f, 0.7f, {} },
    };
    return rows;
}

TEST(ParameterLayout, ThirtyEightParametersInOrderWithTheirRangesAndDefaults)
{
    MarloAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    const auto& rows = expectedLayout();
    // Both sizes are checked, so adding a parameter to the processor and adding it to the table
    // are each required.
    ASSERT_EQ(parameters.size(), static_cast<int>(rows.size()));
    ASSERT_EQ(rows.size(), 38u);

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const ParameterRow& row = rows[i];
        SCOPED_TRACE(row.id);
        // Every parameter must be a ranged parameter; a null cast stops that row before its fields
        // are read.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameters[static_cast<int>(i)]);
        ASSERT_NE(ranged, nullptr);
        EXPECT_EQ(ranged->getParameterID(), row.id);
        EXPECT_EQ(ranged->getName(100), row.name);
        EXPECT_EQ(ranged->getVersionHint(), 1);
        EXPECT_TRUE(ranged->isAutomatable());
        EXPECT_FALSE(ranged->isMetaParameter());
        EXPECT_EQ(ranged->getLabel(), "");

        const auto& range = ranged->getNormalisableRange();
        EXPECT_EQ(range.start, row.minimum);
        EXPECT_EQ(range.end, row.maximum);
        EXPECT_EQ(range.interval, row.step);
        EXPECT_EQ(range.skew, 1.0f);
        EXPECT_FALSE(range.symmetricSkew);
        // The default is stored normalised, so it is converted back before comparing; the raw
        // value tree value of a new processor must agree with it.
        EXPECT_FLOAT_EQ(range.convertFrom0to1(ranged->getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ(plainValue(processor, row.id), row.defaultValue);

        // Rows without choices must be float parameters, and rows with choices must be choice
        // parameters whose index c displays choice c.
        if (row.choices.empty())
        {
            EXPECT_NE(dynamic_cast<juce::AudioParameterFloat*>(ranged), nullptr);
        }
        else
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*>(ranged);
            ASSERT_NE(choice, nullptr);
            ASSERT_EQ(choice->choices.size(), static_cast<int>(row.choices.size()));
            for (size_t c = 0; c < row.choices.size(); ++c)
            {
                EXPECT_EQ(choice->choices[static_cast<int>(c)], row.choices[c]);
                EXPECT_EQ(ranged->getText(ranged->convertTo0to1(static_cast<float>(c)), 0), row.choices[c]);
            }
        }
    }
}

TEST(ParameterLayout, VelocityCurveValueText)
{
    MarloAudioProcessor processor;
    auto* curve = processor.apvts.getParameter("velocityCurve");
    // Converts a plain value to normalised form before asking for its text, the way a host would.
    auto text = [curve](float plain) { return curve->getText(curve->convertTo0to1(plain), 3).toStdString(); };

    // Values of magnitude 0.004 or less read Neutral; positive values read Hard and negative ones
    // Soft, each with the magnitude to two decimals.
    const struct
    {
        float value;
        const char* text;
    } cases[] {
        { 0.0f, "Neutral" }, { 0.004f, "Neutral" }, { -0.004f, "Neutral" }, { 0.01f, "Hard 0.01" },
        { -0.25f, "Soft 0.25" }, { 1.0f, "Hard 1.00" }, { -1.0f, "Soft 1.00" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(c.value), c.text) << c.value;
}

TEST(Processor, FixedAnswers)
{
    MarloAudioProcessor processor;
    EXPECT_EQ(processor.getName(), "Quillory");
    EXPECT_EQ(processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_FALSE(processor.isMidiEffect());
    // The state tree's type is the root name that saved states carry.
    EXPECT_EQ(processor.apvts.state.getType().toString(), "params");
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_FALSE(ProcessorTestAccess::tuningPending(processor));
}

TEST(Processor, OneStereoOutputBusNamedOutputAndNoInput)
{
    MarloAudioProcessor processor;
    EXPECT_EQ(processor.getBusCount(true), 0);
    ASSERT_EQ(processor.getBusCount(false), 1);
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor.getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
}

TEST(Processor, AcceptsExactlyAStereoMainOutput)
{
    using Set = juce::AudioChannelSet;
    // Builds a layout from input and output bus lists; the inputs are left empty or filled only to
    // show that they do not matter.
    auto layoutOf = [](juce::Array<Set> inputs, juce::Array<Set> outputs) {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = inputs;
        layout.outputBuses = outputs;
        return layout;
    };
    MarloAudioProcessor processor;
    // Accepted whenever the first output bus is stereo, whatever the inputs or extra outputs;
    // rejected when it is mono, quadraphonic or absent.
    EXPECT_TRUE(processor.isBusesLayoutSupported(layoutOf({}, { Set::stereo() })));
    EXPECT_TRUE(processor.isBusesLayoutSupported(layoutOf({ Set::mono() }, { Set::stereo() })));
    EXPECT_TRUE(processor.isBusesLayoutSupported(layoutOf({ Set::create5point1() }, { Set::stereo(), Set::mono() })));
    EXPECT_FALSE(processor.isBusesLayoutSupported(layoutOf({}, { Set::mono() })));
    EXPECT_FALSE(processor.isBusesLayoutSupported(layoutOf({ Set::stereo() }, {})));
    EXPECT_FALSE(processor.isBusesLayoutSupported(layoutOf({}, { Set::quadraphonic() })));
}

TEST(Processor, FreshKeyTuningIsAllZero)
{
    MarloAudioProcessor processor;
    const std::array<ombrel::KeyTuning, 3> zero {};
    // Both the message-thread copy and the pending copy start all-zero, which matches the zero
    // tables the synth plays before any edit.
    EXPECT_EQ(std::memcmp(processor.keyTuning.data(), zero.data(), sizeof(zero)), 0);
    EXPECT_EQ(std::memcmp(ProcessorTestAccess::pendingKeyTuning(processor).data(), zero.data(), sizeof(zero)), 0);
}

} // namespace
