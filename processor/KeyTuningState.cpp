/*
 * Converts the three key-tuning tables to the processor state's tree and back. Writing gives one
 * Model child per table, tagged with its index, and under it one child per array that is not all
 * zero, holding the values as text. Reading starts from zeroed tables, accepts only a KeyTuning
 * root, and reads each Model whose index is 0 to 2. An array is taken only when its text holds
 * exactly kNumKeys tokens, each clamped to that array's bound; otherwise it keeps its earlier
 * values.
 */
#include "processor/KeyTuningState.h"

#include <algorithm>
#include <cmath>

#include "processor/KeyTuningFields.h"
#include "processor/StateText.h"

namespace
{

const juce::Identifier kKeyTuningType { "KeyTuning" };
const juce::Identifier kModelType { "Model" };
const juce::Identifier kIndexProperty { "index" };
const juce::Identifier kValuesProperty { "v" };

// Bound of each value read back, by array name.
float limitFor(const juce::String& name)
{
    // Names not listed here, such as levelDb or the flag arrays, get 60; a stored cents value of
    // 5000 reads back as 1200.
    if (name == "cents")
        return 1200.0f;
    if (name == "bellDecay" || name == "bellRatio")
        return 4.0f;
    if (name == "sustain")
        return 1.0f;
    if (name == "pickupDistance" || name == "pickupSymmetry" || name == "hammerStiffness" || name == "hammerForce"
        || name == "swingPow" || name == "thudTone" || name == "tinkDecay")
        return 2.0f;
    if (name == "clangPow" || name == "glockVel" || name == "tinkRatio")
        return 8.0f;
    return 60.0f;
}

bool anyNonZero(const float* values)
{
    // A value that is not a number compares false both ways: it counts as zero.
    return std::any_of(values, values + ombrel::kNumKeys, [](float v) { return v < 0.0f || v > 0.0f; });
}

bool anySet(const bool* flags) { return std::any_of(flags, flags + ombrel::kNumKeys, [](bool f) { return f; }); }

// The 73 values of one array, each limited to -limit..limit (not-a-number
// reads as 0); false when the text does not hold exactly 73 blank-separated
// tokens.
bool readArray(const juce::String& text, double limit, double (&out)[ombrel::kNumKeys])
{
    // Count first, so that a huge list costs one pass and nothing more.
    if (text.isEmpty())
        return false;
    // Counting stops at the kNumKeys-th blank, so an overlong list is rejected after that many
    // blanks at most.
    int blanks = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (*p == ' ' && ++blanks >= ombrel::kNumKeys)
            return false;
    if (blanks != ombrel::kNumKeys - 1)
        return false;

    int key = 0;
    auto start = text.getCharPointer();
    for (auto p = start;; ++p)
    {
        // A token ends at a blank or at the end of the text and is parsed with getDoubleValue.
        if (*p == ' ' || p.isEmpty())
        {
            const double value = juce::String(start, p).getDoubleValue();
            // Not-a-number is tested first because clamp would pass it through unchanged; with
            // limit 2, a token of -3.5 is stored as -2.
            out[key++] = std::isnan(value) ? 0.0 : std::clamp(value, -limit, limit);
            if (p.isEmpty())
                break;
            start = p + 1;
        }
    }
    return key == ombrel::kNumKeys;
}

juce::String valuesText(const juce::ValueTree& model, const char* name)
{
    return model.getChildWithName(name).getProperty(kValuesProperty).toString();
}

void readModel(const juce::ValueTree& model, ombrel::KeyTuning& table)
{
    // An array that fails readArray keeps what the table held: zero, unless an earlier Model with
    // the same index set it.
    double values[ombrel::kNumKeys];
    for (const auto& field : kKeyTuningFloatFields)
        if (readArray(valuesText(model, field.name), limitFor(field.name), values))
            for (int k = 0; k < ombrel::kNumKeys; ++k)
                (table.*field.values)[k] = static_cast<float>(values[k]);
    for (const auto& field : kKeyTuningFlagFields)
        if (readArray(valuesText(model, field.name), limitFor(field.name), values))
            for (int k = 0; k < ombrel::kNumKeys; ++k)
                (table.*field.flags)[k] = values[k] < 0.0 || values[k] > 0.0;
}

} // namespace

juce::ValueTree toValueTree(const std::array<ombrel::KeyTuning, 3>& tables)
{
    juce::ValueTree tree(kKeyTuningType);
    for (int i = 0; i < 3; ++i)
    {
        const ombrel::KeyTuning& table = tables[static_cast<size_t>(i)];
        juce::ValueTree model(kModelType);
        // The index property says which table a Model holds, so reading goes by it and not by
        // child order.
        model.setProperty(kIndexProperty, i, nullptr);
        for (const auto& field : kKeyTuningFloatFields)
            if (anyNonZero(table.*field.values))
                model.appendChild(juce::ValueTree(field.name).setProperty(
                                      kValuesProperty, arrayText(table.*field.values, ombrel::kNumKeys), nullptr),
                                  nullptr);
        for (const auto& field : kKeyTuningFlagFields)
            if (anySet(table.*field.flags))
                model.appendChild(juce::ValueTree(field.name).setProperty(
                                      kValuesProperty, arrayText(table.*field.flags, ombrel::kNumKeys), nullptr),
                                  nullptr);
        tree.appendChild(model, nullptr);
    }
    return tree;
}

std::array<ombrel::KeyTuning, 3> keyTuningFromValueTree(const juce::ValueTree& tree)
{
    // Starts all zero, so a wrong root type, missing Models or unreadable arrays leave zeros.
    std::array<ombrel::KeyTuning, 3> tables {};
    if (!tree.hasType(kKeyTuningType)) // exact, letter case counting
        return tables;
    for (const auto& model : tree)
    {
        const juce::var index = model.getProperty(kIndexProperty);
        // A missing index becomes -1 and is skipped.
        const int i = index.isVoid() ? -1 : readDecimalInt(index.toString());
        // A child of any other type, or an index outside 0 to 2, is ignored.
        if (model.hasType(kModelType) && i >= 0 && i <= 2)
            readModel(model, tables[static_cast<size_t>(i)]); // a later Model overwrites what it carries
    }
    return tables;
}
