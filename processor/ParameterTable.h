/*
 * Describes every host parameter as one constexpr row and gives lookups from an engine field back
 * to its row. The helper functions fill in the fields that separate kinds of row: a float row has
 * no choices and no index field. A choice row has a 0..count-1 range with step 1 and default 0.
 * The "amp" row is a choice that still feeds a float field. Each row's position in the array is
 * its parameter index.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/Params.h"

// The instrument's parameters, one row each, in the order the host sees
// them. The layout builds from it, the block snapshot copies through it and
// the factory programs name their parameters by the engine field a row feeds.
struct ParameterRow
{
    const char* id;
    const char* name;
    float minimum;
    float maximum;
    float step;
    float defaultValue;
    // A choice lists its names (minimum 0, step 1, maximum the last index).
    std::array<const char*, 3> choices;
    // A value of 0 marks a float row, and the layout branches on this being above zero.
    int numChoices;
    // The engine field the value goes to: a float one, scaled, or an index.
    float ombrel::Params::* field;
    // The host value is multiplied by this before it reaches the engine. For example, an
    // "ampDrive" of 7.5 on its 0..10 range feeds 0.75.
    float fieldScale;
    // This is null for every row that feeds a float field, "amp" included.
    int32_t ombrel::Params::* indexField;
};

namespace parameter_rows
{

using P = ombrel::Params;

// Every float parameter but "velocityCurve" uses this step.
inline constexpr float kStep = 0.001f;
// Only "velocityCurve" uses this step, and it matches the two decimals its value text shows.
inline constexpr float kCurveStep = 0.01f;
// The engine takes the amp drive as 0..1.
inline constexpr float kAmpDriveScale = 0.1f;

constexpr ParameterRow number(const char* id, const char* name, float minimum, float maximum, float defaultValue,
                              float P::* field, float step = kStep, float scale = 1.0f)
{
    // The choices are empty, the count is 0 and there is no index field, so the layout makes a
    // float parameter from this row.
    return { id, name, minimum, maximum, step, defaultValue, {}, 0, field, scale, nullptr };
}

constexpr ParameterRow choice(const char* id, const char* name, std::array<const char*, 3> choices, int numChoices,
                              int32_t P::* indexField)
{
    // For example, three choices give the range 0..2 with step 1 and default 0.
    return { id, name, 0.0f, static_cast<float>(numChoices - 1), 1.0f, 0.0f, choices, numChoices, nullptr, 1.0f,
             indexField };
}

// "amp" is a choice whose engine field is a float.
constexpr ParameterRow floatChoice(const char* id, const char* name, std::array<const char*, 3> choices,
                                   int numChoices, float P::* field)
{
    // The row is built as an ordinary choice with no index field, and then the float field is set.
    // The row therefore counts as a choice for the layout and is still found by the float
    // parameterRowOf.
    ParameterRow row = choice(id, name, choices, numChoices, nullptr);
    row.field = field;
    return row;
}

} // namespace parameter_rows

// The table is filled by a lambda that runs at compile time. If fewer rows were listed than the
// declared 38, the remaining rows would be value-initialised with null pointers and a zero choice
// count; more rows than 38 would not compile.
inline constexpr std::array<ParameterRow, 38> kParameterTable = [] {
    using namespace parameter_rows;
    return std::array<ParameterRow, 38> { {
        choice("model", "Model", { "Mark I", "Mark II", "Korvo" }, 3, &P::model),
        number("velocityCurve", "Velocity Curve", -1.0f, 1.0f, 0.0f, &P::velocityCurve, kCurveStep),
        number("hammerStiffness", "Hammer Stiffness", -1.0f, 1.0f, 0.0f, &P::hammerStiffness),
        number("hammerForce", "Hammer Force", -1.0f, 1.0f, 0.0f, &P::hammerForce),
        number("barkOnset", "Hammer Bark Onset", -1.0f, 1.0f, 0.0f, &P::barkOnset),
        number("attackSoftness", "Hammer Attack Softness", -1.0f, 1.0f, 0.0f, &P::attackSoftness),
        number("hammerTick", "Hammer Tick", 0.0f, 1.0f, 0.5f, &P::hammerTick),
        number("hammerNoise", "Hammer Noise", 0.0f, 1.0f, 1.0f, &P::hammerNoise),
        number("tineLevel", "Fork Tine Level", -1.0f, 1.0f, 0.0f, &P::tineLevel),
        number("tineDecay", "Fork Tine Decay", -1.0f, 1.0f, 0.0f, &P::tineDecay),
        number("strikeLevel", "Fork Strike Level", -1.0f, 1.0f, 0.0f, &P::strikeLevel),
        number("strikeDecay", "Fork Strike Decay", -1.0f, 1.0f, 0.0f, &P::strikeDecay),
        number("toneBarLevel", "Fork Tone Bar Level", -1.0f, 1.0f, 0.0f, &P::toneBarLevel),
        number("toneBarDecay", "Fork Tone Bar Decay", -1.0f, 1.0f, 0.0f, &P::toneBarDecay),
        number("release", "Damper Release", -1.0f, 1.0f, 0.0f, &P::release),
        number("releaseNoise", "Damper Release Noise", 0.0f, 1.0f, 0.21f, &P::releaseNoise),
        number("pickupSymmetry", "Pickup Symmetry", -1.0f, 1.0f, 0.0f, &P::pickupSymmetry),
        number("pickupDistance", "Pickup Distance", -1.0f, 1.0f, 0.0f, &P::pickupDistance),
        number("harpTone", "Harp Tone", -1.0f, 1.0f, 0.0f, &P::harpTone),
        number("korvoNormal", "Preamp Normal", 0.0f, 1.0f, 1.0f, &P::korvoNormal),
        number("korvoOvertone", "Preamp Overtone", 0.0f, 1.0f, 0.0f, &P::korvoOvertone),
        number("bassBoost", "Preamp Bass Boost", 0.0f, 1.0f, 0.0f, &P::bassBoost),
        number("treble", "Preamp Treble", -1.0f, 1.0f, 0.66f, &P::treble),
        number("exciter", "Exciter", 0.0f, 1.0f, 0.0f, &P::exciter),
        number("exciterTune", "Exciter Tune", 0.0f, 1.0f, 0.5f, &P::exciterTune),
        number("contourLo", "Enhancer Lo", 0.0f, 1.0f, 0.0f, &P::contourLo),
        number("contourHi", "Enhancer Hi", 0.0f, 1.0f, 0.0f, &P::contourHi),
        number("chorus", "Tri-Stereo Chorus", 0.0f, 1.0f, 0.0f, &P::chorus),
        number("drive", "Drive", 0.0f, 1.0f, 0.0f, &P::drive),
        floatChoice("amp", "Amp/Cabinet", { "Off", "On" }, 2, &P::amp),
        number("ampDrive", "Amp Drive", 0.0f, 10.0f, 0.0f, &P::ampDrive, kStep, kAmpDriveScale),
        number("tremRate", "Tremolo Rate", 0.5f, 12.0f, 5.0f, &P::tremRate),
        number("tremDepth", "Tremolo Depth", 0.0f, 1.0f, 0.0f, &P::tremDepth),
        choice("tremMode", "Tremolo Mode", { "Stereo", "Tri-Stereo" }, 2, &P::tremMode),
        choice("tremShape", "Tremolo Shape", { "Sine", "Square", "Sawtooth" }, 3, &P::tremShape),
        number("reverb", "Reverb", 0.0f, 1.0f, 0.0f, &P::reverb),
        number("reverbDecay", "Reverb Decay", 0.0f, 1.0f, 0.5f, &P::reverbDecay),
        number("volume", "Volume", 0.0f, 1.0f, 0.7f, &P::volume),
    } };
}();

// This is also the "not found" result of both lookups.
inline constexpr std::size_t kParameterCount = kParameterTable.size();

// The row that feeds an engine field; kParameterCount if none does.
constexpr std::size_t parameterRowOf(float ombrel::Params::* field)
{
    // The scan is linear and the first matching row wins. A null argument matches the first row
    // whose float field is null, which is "model", so it returns 0 rather than the count.
    for (std::size_t i = 0; i < kParameterCount; ++i)
        if (kParameterTable[i].field == field)
            return i;
    return kParameterCount;
}

constexpr std::size_t parameterRowOf(int32_t ombrel::Params::* field)
{
    // This works the same way for index fields. Float rows hold a null index field, so a null
    // argument returns the first of them.
    for (std::size_t i = 0; i < kParameterCount; ++i)
        if (kParameterTable[i].indexField == field)
            return i;
    return kParameterCount;
}
