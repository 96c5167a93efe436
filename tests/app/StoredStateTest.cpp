// The stored processor state: what is handed to the processor at start and
// what is left out.
#include "app/SettingsFile.h"
#include "app/StoredState.h"
#include "tests/app/AppTestSupport.h"

namespace
{

using app_test::AppTest;

struct SafetyCase
{
    const char* text;
    bool safe;
};

TEST(StoredStateSafety, CountMustBePlainAndCarriedByTheText)
{
    const SafetyCase cases[] = {
        { "", true },                      // no dot: the decoder refuses it itself
        { "garbage", true },               // no dot
        { "0.", true },                    // nothing
        { "12.ABCDEFGHIJKLMNOP", true },   // 16 characters carry 12 bytes
        { "13.ABCDEFGHIJKLMNOP", false },  // one byte more than carried
        { "-5.AAAAAAAA", false },          // negative count
        { "+1.AAAAAAAA", false },
        { " 1.AAAAAAAA", false },
        { ".AAAA", false },                // no count
        { "99999999999999999999.AAAA", false },
        { "4000000000.AAAA", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(stored_state::isSafeToDecode(c.text), c.safe) << '"' << c.text << '"';
}

TEST(StoredStateSafety, EverythingTheFrameworkWritesIsSafe)
{
    juce::Random random(7);
    for (size_t size = 0; size < 100; ++size)
    {
        juce::MemoryBlock block(size);
        random.fillBitsRandomly(block.getData(), block.getSize());
        EXPECT_TRUE(stored_state::isSafeToDecode(block.toBase64Encoding())) << size;
    }
}

// Writes the settings file through the framework, as an earlier run would.
void storeSetting(const juce::File& file, const juce::String& key, const juce::String& value)
{
    juce::PropertiesFile props(file, settings::options());
    props.setValue(key, value);
    ASSERT_TRUE(props.save());
}

class StoredStateValue : public AppTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(StoredStateValue, ThatDoesNotDecodeToAStateIsNotApplied)
{
    ASSERT_TRUE(settingsFile().getParentDirectory().createDirectory());
    storeSetting(settingsFile(), "filterState", GetParam());
    start();
    EXPECT_EQ(app_test::stateOf(processor()), app_test::defaultState());
    EXPECT_TRUE(app->mainWindow->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Values, StoredStateValue,
                         ::testing::Values("garbage", "", "0.", "0.ABCDEFGH", "-5.AAAAAAAA",
                                           "99999999999999999999.AAAA", "4000000000.AAAA", "40.AAAA"));

TEST_F(AppTest, StoredStateThatDecodesIsApplied)
{
    MarloAudioProcessor changed;
    changed.apvts.getParameter("volume")->setValueNotifyingHost(0.75f);
    const auto state = app_test::stateOf(changed);
    ASSERT_NE(state, app_test::defaultState());

    ASSERT_TRUE(settingsFile().getParentDirectory().createDirectory());
    storeSetting(settingsFile(), "filterState", state.toBase64Encoding());
    start();
    EXPECT_EQ(app_test::stateOf(processor()), state);
}

} // namespace
