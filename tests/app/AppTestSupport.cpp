/*
 * Shared test support that drives the framework's message loop by hand and gives each test a
 * scratch HOME, set before the app starts, so its settings file lands there. AppTest starts and
 * stops a KorvoStandaloneApp and reaches its processor and holder through the main window.
 * processor() and holder() dereference app and mainWindow, so start() must run first.
 */
#include "tests/app/AppTestSupport.h"

#include <cstdlib>

namespace app_test
{

namespace
{

constexpr int kPumpStepMs = 2;

juce::JUCEApplicationBase* createApp()
{
    // The factory set as createInstance in SetUp.
    return new KorvoStandaloneApp();
}

} // namespace

bool pumpUntil(const std::function<bool()>& condition, int timeoutMs)
{
    // The deadline is taken once, before the first check of the condition.
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;
        // When the step returns false, the loop sleeps 2 ms instead of spinning.
        if (! juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(kPumpStepMs);
    }
    return true;
}

void pumpFor(int ms)
{
    // The condition is never true, so this always runs until the timeout and returns false.
    pumpUntil([] { return false; }, ms);
}

juce::MemoryBlock stateOf(juce::AudioProcessor& processor)
{
    juce::MemoryBlock data;
    processor.getStateInformation(data);
    return data;
}

juce::MemoryBlock defaultState()
{
    MarloAudioProcessor fresh;
    return stateOf(fresh);
}

void AppTest::SetUp()
{
    // Run as the standalone program does: the framework then installs its
    // X error handlers, which the application relies on.
    juce::JUCEApplicationBase::createInstance = &createApp;

    home = test_support::makeScratchFolder("quillory-app-home");
    ASSERT_TRUE(home.isDirectory());
    // The 1 overwrites any existing HOME. This must happen before start(), since settingsFile() is
    // built under this folder.
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
}

void AppTest::TearDown()
{
    // Only a started app is stopped, so tests that never call start() still tear down cleanly.
    if (app != nullptr)
        stop();
    home.deleteRecursively();
}

juce::File AppTest::settingsFile() const
{
    return home.getChildFile(".config/NORVELL/Quillory/Quillory.settings");
}

void AppTest::writeSettings(const juce::String& xml) const
{
    ASSERT_TRUE(settingsFile().getParentDirectory().createDirectory());
    ASSERT_TRUE(settingsFile().replaceWithText(xml));
}

void AppTest::start()
{
    app = std::make_unique<KorvoStandaloneApp>();
    app->initialise({});
    ASSERT_NE(app->mainWindow, nullptr);
}

void AppTest::stop()
{
    app->shutdown();
    app = nullptr;
}

MarloAudioProcessor& AppTest::processor() const
{
    auto* result = dynamic_cast<MarloAudioProcessor*>(app->mainWindow->getAudioProcessor());
    // This uses EXPECT because gtest's ASSERT macros need a void function.
    EXPECT_NE(result, nullptr);
    return *result;
}

juce::StandalonePluginHolder& AppTest::holder() const
{
    return *app->mainWindow->pluginHolder;
}

std::unique_ptr<juce::XmlElement> AppTest::settingsOnDisk() const
{
    return juce::parseXML(settingsFile());
}

} // namespace app_test
