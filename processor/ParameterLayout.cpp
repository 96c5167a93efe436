/*
 * Builds the host's parameter layout from kParameterTable, one parameter per row in table order.
 * Rows with choice names become choice parameters, and every other row becomes a float parameter
 * with the row's range, step and default. Only the velocity curve gets its own value text.
 */
#include <cmath>

#include "processor/MarloAudioProcessor.h"
#include "processor/ParameterTable.h"

namespace
{

constexpr int kParameterVersion = 1;

// "Neutral" near 0, else "Soft 0.25" / "Hard 1.00".
juce::String velocityCurveText(float value, int /*maximumLength*/)
{
    const float magnitude = std::abs(value);
    // For example, -0.3 shows as "Soft 0.30" and 0.004 as "Neutral".
    if (!(magnitude >= 0.005f)) // also catches a value that is not a number
        return "Neutral";
    return juce::String(value < 0.0f ? "Soft " : "Hard ") + juce::String(magnitude, 2);
}

} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout MarloAudioProcessor::layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const ParameterRow& row : kParameterTable)
    {
        const juce::ParameterID id { row.id, kParameterVersion };
        if (row.numChoices > 0)
        {
            juce::StringArray choices;
            for (int i = 0; i < row.numChoices; ++i)
                choices.add(row.choices[static_cast<std::size_t>(i)]);
            // The default is always index 0, the first listed choice, whatever the row's
            // defaultValue holds.
            layout.add(std::make_unique<juce::AudioParameterChoice>(id, row.name, choices, 0));
            continue;
        }
        auto attributes = juce::AudioParameterFloatAttributes();
        // This compares member pointers. The "amp" row also has a float field, but it takes the
        // choice branch above first.
        if (row.field == &ombrel::Params::velocityCurve)
            attributes = attributes.withStringFromValueFunction(velocityCurveText);
        layout.add(std::make_unique<juce::AudioParameterFloat>(
            id, row.name, juce::NormalisableRange<float>(row.minimum, row.maximum, row.step), row.defaultValue,
            attributes));
    }
    return layout;
}
