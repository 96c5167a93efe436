// The settings file: where it lies, how it is opened, and what a quit and a
// restart keep in it.
#include "app/SettingsFile.h"
#include "presets/UserFolder.h"
#include "tests/app/AppTestSupport.h"

namespace
{

using app_test::AppTest;

// The framework centres the window before a resizable editor widens its
// border (from 1 to 4 pixels each side), so the centre may move by 3.
constexpr int kCentreTolerance = 3;

TEST(SettingsFileOptions, ProductNameAndSuffixWithTheFrameworkDefaultsOtherwise)
{
    const auto options = settings::options();
    EXPECT_EQ(options.applicationName, "Quillory");
    EXPECT_EQ(options.filenameSuffix, ".settings");
    EXPECT_TRUE(options.folderName.isEmpty());
    EXPECT_FALSE(options.commonToAllUsers);
    EXPECT_FALSE(options.ignoreCaseOfKeyNames);
    EXPECT_FALSE(options.doNotSave);
    EXPECT_EQ(options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ(options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ(options.processLock, nullptr);
}

TEST_F(AppTest, SettingsFileIsNamedAfterTheProductInTheUserDataFolder)
{
    EXPECT_EQ(settings::fileIn(storage::folder()), settingsFile());
    start();
    EXPECT_EQ(app->settings->getFile(), settingsFile());
    EXPECT_EQ(app->mainWindow->getName(), "Quillory");
}

TEST_F(AppTest, FirstStartIsCentredAndTheQuitLeavesEveryKeyInTheFile)
{
    start();
    const auto display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const auto window = app->mainWindow->getBounds();
    EXPECT_NEAR(window.getCentreX(), display.getCentreX(), kCentreTolerance);
    EXPECT_NEAR(window.getCentreY(), display.getCentreY(), kCentreTolerance);

    app->systemRequestedQuit();
    EXPECT_TRUE(juce::MessageManager::getInstance()->hasStopMessageBeenSent());
    const auto state = app_test::stateOf(processor());
    stop();

    const auto xml = settingsOnDisk();
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("PROPERTIES"));
    juce::StringArray keys;
    for (auto* value : xml->getChildWithTagNameIterator("VALUE"))
        keys.add(value->getStringAttribute("name"));
    for (const auto* key : { "filterState", "windowX", "windowY", "audioSetup", "shouldMuteInput" })
        EXPECT_TRUE(keys.contains(key)) << key;

    // The framework's memory-block text form, not standard Base64.
    const auto stored = xml->getChildByAttribute("name", "filterState")->getStringAttribute("val");
    EXPECT_TRUE(stored.startsWith(juce::String(state.getSize()) + "."));
    EXPECT_EQ(stored, state.toBase64Encoding());
    EXPECT_NE(stored, juce::Base64::toBase64(state.getData(), state.getSize()));
    juce::MemoryBlock decoded;
    ASSERT_TRUE(decoded.fromBase64Encoding(stored));
    EXPECT_EQ(decoded, state);
}

TEST_F(AppTest, ChangedParameterAndWindowPositionSurviveQuitAndRestart)
{
    constexpr float kVolume = 0.25f;
    constexpr int kX = 120;
    constexpr int kY = 90;

    start();
    auto* volume = processor().apvts.getParameter("volume");
    ASSERT_NE(volume, nullptr);
    volume->setValueNotifyingHost(kVolume);
    app->mainWindow->setTopLeftPosition(kX, kY);
    app->systemRequestedQuit();
    const auto state = app_test::stateOf(processor());
    stop();

    start();
    EXPECT_NEAR(processor().apvts.getParameter("volume")->getValue(), kVolume, 1e-6);
    EXPECT_EQ(app_test::stateOf(processor()), state);
    EXPECT_EQ(app->mainWindow->getX(), kX);
    EXPECT_EQ(app->mainWindow->getY(), kY);
}

TEST_F(AppTest, ResetToDefaultStateForgetsTheStoredStateAndStartsOnDefaults)
{
    start();
    processor().apvts.getParameter("volume")->setValueNotifyingHost(0.25f);
    app->systemRequestedQuit();
    ASSERT_TRUE(app->settings->containsKey("filterState"));

    app->mainWindow->resetToDefaultState();
    EXPECT_FALSE(app->settings->containsKey("filterState"));
    EXPECT_EQ(app_test::stateOf(processor()), app_test::defaultState());
}

// Texts of settings files that the framework cannot read as its properties.
class CorruptSettingsFile : public AppTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(CorruptSettingsFile, StartsOnDefaultsAndIsWrittenAfresh)
{
    writeSettings(GetParam());
    start();
    EXPECT_EQ(app_test::stateOf(processor()), app_test::defaultState());
    const auto display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_NEAR(app->mainWindow->getBounds().getCentreX(), display.getCentreX(), kCentreTolerance);
    EXPECT_NEAR(app->mainWindow->getBounds().getCentreY(), display.getCentreY(), kCentreTolerance);
    app->systemRequestedQuit();
    stop();

    const auto xml = settingsOnDisk();
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("PROPERTIES"));
    EXPECT_NE(xml->getChildByAttribute("name", "filterState"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Texts, CorruptSettingsFile,
                         ::testing::Values("not a settings file",
                                           "<PROPERTIES><VALUE name=\"filterState\" val=\"12.AB",
                                           "<OTHER><VALUE name=\"windowX\" val=\"5\"/></OTHER>",
                                           "\x01\x02\x03\xff\xfe binary"));

TEST_F(AppTest, UnreadableSettingsFileStartsOnDefaults)
{
    // A folder where the file should be: it can be neither read nor written.
    ASSERT_TRUE(settingsFile().createDirectory());
    start();
    EXPECT_EQ(app_test::stateOf(processor()), app_test::defaultState());
    app->systemRequestedQuit();
    stop();
    EXPECT_TRUE(settingsFile().isDirectory());
}

} // namespace
