#pragma once

#include <memory>

#include "app/QuitRequest.h"
#include "app/StandaloneWindow.h"

// The desktop application: one instance, one window holding the instrument.
class KorvoStandaloneApp : public juce::JUCEApplication
{
public:
    ~KorvoStandaloneApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;

private:
    // Deletes the window and with it the holder, the framework's modal
    // components first.
    void deleteWindow();

    QuitRetry quitRetry { [this] { systemRequestedQuit(); } };
};
