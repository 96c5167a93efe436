#pragma once

// What the application tests share: a scratch HOME and a framework of their
// own per test, a way to run the message queue for a while, and the app's
// processor and settings.
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "app/KorvoStandaloneApp.h"
#include "processor/MarloAudioProcessor.h"
#include "tests/support/ScratchFolder.h"

namespace juce
{
// The framework's own step of its Linux message loop (it runs its modal
// loops with it); modal loops are not compiled in, so the tests call it.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace app_test
{

// Runs the message queue until the condition holds or the time is up;
// returns whether the condition held.
bool pumpUntil(const std::function<bool()>& condition, int timeoutMs);

// Runs the message queue for the given time.
void pumpFor(int ms);

// The default state bytes of a new processor.
juce::MemoryBlock defaultState();

juce::MemoryBlock stateOf(juce::AudioProcessor& processor);

class AppTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The settings file where the app should keep it.
    juce::File settingsFile() const;

    // Writes a settings file before the app starts.
    void writeSettings(const juce::String& xml) const;

    // A new app, started as the framework would start it after the
    // single-instance check.
    void start();

    // Ends the app as the framework would after its message loop stopped.
    void stop();

    MarloAudioProcessor& processor() const;
    juce::StandalonePluginHolder& holder() const;

    // The settings file as it is on disk now.
    std::unique_ptr<juce::XmlElement> settingsOnDisk() const;

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File home;
    std::unique_ptr<KorvoStandaloneApp> app;
};

} // namespace app_test
