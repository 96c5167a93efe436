/*
 * Factory programs are fixed recipes over the parameter defaults. Applying one resets every ranged
 * parameter to its default, clears the key-tuning tables, then sets the model, the two Korvo
 * levels, bass boost and chorus by their rows in the parameter table. The host's program calls go
 * through this: setCurrentProgram reloads only when the index differs from the current one, and
 * getProgramName answers an empty name for indices out of range.
 */
#include "processor/MarloAudioProcessor.h"
#include "processor/ParameterTable.h"

namespace
{

// The parameters a program sets over the defaults.
constexpr std::size_t kModelRow = parameterRowOf(&ombrel::Params::model);
constexpr std::size_t kKorvoNormalRow = parameterRowOf(&ombrel::Params::korvoNormal);
constexpr std::size_t kKorvoOvertoneRow = parameterRowOf(&ombrel::Params::korvoOvertone);
constexpr std::size_t kBassBoostRow = parameterRowOf(&ombrel::Params::bassBoost);
constexpr std::size_t kChorusRow = parameterRowOf(&ombrel::Params::chorus);
// The set lambda below indexes parameters[row] without a check, so a row at or past
// kParameterCount stops the build here instead.
static_assert(kModelRow < kParameterCount && kKorvoNormalRow < kParameterCount
              && kKorvoOvertoneRow < kParameterCount && kBassBoostRow < kParameterCount
              && kChorusRow < kParameterCount);

} // namespace

// Each entry is a name, a model number and a chorus plain value; the last two share model 2 and
// differ only in chorus.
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
    // Choosing the program already current does nothing, so the host reselecting it keeps the
    // user's edits; an out-of-range index reaches loadFactoryProgram, which ignores it.
    if (index != currentProgram)
        loadFactoryProgram(index);
}

const juce::String MarloAudioProcessor::getProgramName(int index)
{
    // The cast makes a negative index wrap to a huge value, so one comparison rejects both ends:
    // -1 fails just as 4 does.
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

    // Every ranged parameter goes back to its default first, so only the five rows set below
    // differ from the defaults.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            ranged->setValueNotifyingHost(ranged->getDefaultValue());

    // An empty brace argument gives three value-initialised tables, handed to the audio thread
    // like any others.
    setKeyTuning({});

    const FactoryProgram& program = programs[index];
    auto set = [this](std::size_t row, float plainValue) {
        juce::RangedAudioParameter* parameter = parameters[row];
        // set takes a plain value; convertTo0to1 maps it through the parameter's own range, so
        // model 2 becomes the normalised position of 2 in that range.
        parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
    };
    set(kModelRow, static_cast<float>(program.model));
    set(kKorvoNormalRow, 1.0f);
    set(kKorvoOvertoneRow, 0.0f);
    set(kBassBoostRow, 0.0f);
    set(kChorusRow, program.chorus);
}
