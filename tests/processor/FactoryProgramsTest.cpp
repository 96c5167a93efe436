/*
 * Tests the processor's four factory programs: their names, and that loading one resets every
 * parameter to its default and clears the key tuning of all three models before setting model and
 * chorus. It also checks that each change is reported to host listeners, that setCurrentProgram
 * acts only on another valid index, and that a bad index leaves the state unchanged. scramble
 * first moves everything off its defaults so that each reset is visible.
 */
#include <map>

#include "ProcessorTestSupport.h"

namespace
{

using Tables = std::array<ombrel::KeyTuning, 3>;

// Compares the raw bytes with value-initialised tables, so every field of every table must be
// zero.
bool allZero(const Tables& tables)
{
    const Tables zero {};
    return std::memcmp(tables.data(), zero.data(), sizeof(Tables)) == 0;
}

// Moves every parameter away from its default and gives every model some key tuning.
void scramble(MarloAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost(parameter->getDefaultValue() > 0.5f ? 0.1f : 0.9f);
    auto tables = std::make_unique<Tables>();
    for (auto& table : *tables)
    {
        // One level and one bell per table is enough to make each table non-zero.
        table.levelDb[3] = 2.0f;
        table.bellOn[10] = true;
    }
    processor.setKeyTuning(*tables);
}

// Records the last value the host was told for each parameter index.
struct HostSpy : juce::AudioProcessorListener
{
    std::map<int, float> told;
    // Keeps only the last value per index, so repeated notifications collapse to the final one.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override { told[index] = value; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
};

TEST(FactoryPrograms, NamesAndCount)
{
    MarloAudioProcessor processor;
    EXPECT_EQ(processor.getNumPrograms(), 4);
    const char* names[] { "Mark I", "Mark II", "Korvo", "Korvo + Tri-Stereo Chorus" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(processor.getProgramName(i), names[i]);
    // Indices -1, 4 and the smallest int all give an empty name.
    EXPECT_EQ(processor.getProgramName(-1), "");
    EXPECT_EQ(processor.getProgramName(4), "");
    EXPECT_EQ(processor.getProgramName(std::numeric_limits<int>::min()), "");
}

TEST(FactoryPrograms, EachProgramResetsEverythingThenSetsModelAndChorus)
{
    const struct
    {
        int index;
        float model, chorus;
    } cases[] { { 0, 0, 0 }, { 1, 1, 0 }, { 2, 2, 0 }, { 3, 2, 0.5f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        MarloAudioProcessor processor;
        scramble(processor);
        processor.loadFactoryProgram(c.index);

        EXPECT_EQ(processor.getCurrentProgram(), c.index);
        EXPECT_TRUE(allZero(processor.keyTuning));
        // The cleared tables are also queued as pending, and the queued copy is zero too.
        EXPECT_TRUE(ProcessorTestAccess::tuningPending(processor));
        EXPECT_TRUE(allZero(ProcessorTestAccess::pendingKeyTuning(processor)));
        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
            const juce::String id = ranged->getParameterID();
            const float plain = plainValue(processor, id.toRawUTF8());
            if (id == "model")
                EXPECT_EQ(plain, c.model);
            else if (id == "chorus")
                EXPECT_EQ(plain, c.chorus);
            else
                EXPECT_EQ(plain, ranged->convertFrom0to1(ranged->getDefaultValue())) << id;
        }
    }
}

TEST(FactoryPrograms, ChangesReachTheHost)
{
    MarloAudioProcessor processor;
    HostSpy spy;
    processor.addListener(&spy);
    scramble(processor);
    // Cleared after scramble so only the load's notifications are counted.
    spy.told.clear();
    processor.loadFactoryProgram(3);
    processor.removeListener(&spy);

    const auto& parameters = processor.getParameters();
    // One notification per parameter, each carrying its final normalised value.
    EXPECT_EQ(spy.told.size(), static_cast<size_t>(parameters.size()));
    for (auto* parameter : parameters)
        EXPECT_EQ(spy.told[parameter->getParameterIndex()], parameter->getValue());
}

TEST(FactoryPrograms, SetCurrentProgramOnlyActsOnAnotherIndex)
{
    MarloAudioProcessor processor;
    processor.loadFactoryProgram(2);
    setPlainValue(processor, "volume", 0.2f);

    processor.setCurrentProgram(2); // same index: nothing happens
    EXPECT_FLOAT_EQ(plainValue(processor, "volume"), 0.2f);
    EXPECT_EQ(processor.getCurrentProgram(), 2); // still reported after the edit

    processor.setCurrentProgram(7); // ignored
    EXPECT_FLOAT_EQ(plainValue(processor, "volume"), 0.2f);
    EXPECT_EQ(processor.getCurrentProgram(), 2);

    // Loading directly re-applies even the current program, restoring volume's default of 0.7.
    processor.loadFactoryProgram(2); // re-applies
    EXPECT_FLOAT_EQ(plainValue(processor, "volume"), 0.7f);

    setPlainValue(processor, "volume", 0.2f);
    // Another index loads that program: volume back to 0.7 and model set to 1.
    processor.setCurrentProgram(1);
    EXPECT_EQ(processor.getCurrentProgram(), 1);
    EXPECT_FLOAT_EQ(plainValue(processor, "volume"), 0.7f);
    EXPECT_EQ(plainValue(processor, "model"), 1.0f);
}

TEST(FactoryPrograms, OutOfRangeIndexChangesNothing)
{
    MarloAudioProcessor processor;
    scramble(processor);
    // The whole saved state is compared byte for byte, so any change at all would show.
    const auto before = stateOf(processor);
    for (int index : { -1, 4, 1000 })
        processor.loadFactoryProgram(index);
    EXPECT_EQ(stateOf(processor), before);
}

} // namespace
