// What the application hands the framework's holder, and a start with no
// audio device to open.
#include "tests/app/AppTestSupport.h"

namespace
{

using app_test::AppTest;

TEST_F(AppTest, HolderGetsOurSettingsNoInputsTwoOutputsAndNoAutomaticMidi)
{
    start();
    auto& h = holder();
    EXPECT_EQ(h.settings.get(), app->settings.get());
    EXPECT_FALSE(h.settings.willDeleteObject());
    EXPECT_EQ(h.getNumInputChannels(), 0);
    EXPECT_EQ(h.getNumOutputChannels(), 2);
    EXPECT_FALSE(h.getProcessorHasPotentialFeedbackLoop());
    EXPECT_FALSE(h.autoOpenMidiDevices);
    EXPECT_EQ(h.options, nullptr);
    EXPECT_NE(dynamic_cast<MarloAudioProcessor*>(h.processor.get()), nullptr);
}

TEST_F(AppTest, WithNoAudioDeviceItRunsAndTheSettingsDialogStillNamesADeviceType)
{
    start();
    auto& devices = app->mainWindow->getDeviceManager();
    if (devices.getCurrentAudioDevice() != nullptr)
        GTEST_SKIP() << "this machine has an audio device to open";

    EXPECT_TRUE(devices.getCurrentAudioDeviceType().isNotEmpty());
    holder().showAudioSettingsDialog();
    EXPECT_TRUE(app_test::pumpUntil(
        [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 1; }, 2000));

    app->systemRequestedQuit();
    app_test::pumpFor(200);
    stop();

    // The type shown was never chosen: no setup is stored for it.
    const auto xml = settingsOnDisk();
    ASSERT_NE(xml, nullptr);
    const auto* setup = xml->getChildByAttribute("name", "audioSetup");
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->getChildByName("DEVICESETUP"), nullptr);
}

} // namespace
