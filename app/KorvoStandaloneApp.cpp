#include "app/KorvoStandaloneApp.h"

#include "app/QuitRequest.h"
#include "app/SettingsFile.h"
#include "app/StoredState.h"
#include "presets/UserFolder.h"

namespace
{

// The instrument makes sound only: no audio inputs, a stereo output.
constexpr short kInputChannels = 0;
constexpr short kOutputChannels = 2;

// MIDI devices attached while running stay off until enabled in the
// settings dialog.
constexpr bool kOpenNewMidiDevices = false;

// With no device to open (no sound card, no JACK server) the manager is left
// without a device type, and the settings dialog would show empty boxes.
// Selecting the first type, without making it the chosen setup, lets the
// dialog say "<< none >>" for the output.
void showDeviceTypeWhenNothingOpened(juce::AudioDeviceManager& devices)
{
    if (devices.getCurrentAudioDevice() != nullptr || devices.getCurrentAudioDeviceType().isNotEmpty())
        return;

    if (auto* first = devices.getAvailableDeviceTypes().getFirst())
        devices.setCurrentAudioDeviceType(first->getTypeName(), false);
}

} // namespace

KorvoStandaloneApp::~KorvoStandaloneApp()
{
    deleteWindow();
    settings = nullptr;
}

const juce::String KorvoStandaloneApp::getApplicationName() { return settings::kProductName; }

const juce::String KorvoStandaloneApp::getApplicationVersion() { return "0.0.1"; }

bool KorvoStandaloneApp::moreThanOneInstanceAllowed() { return false; }

void KorvoStandaloneApp::initialise(const juce::String&)
{
    settings = settings::open(storage::folder());
    stored_state::dropUnsafe(*settings);

    const juce::StandalonePluginHolder::PluginInOuts outputOnly { kInputChannels, kOutputChannels };
    const juce::Array<juce::StandalonePluginHolder::PluginInOuts> channels(outputOnly);
    const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId);

    // The window builds the holder itself: the settings stay ours, no
    // preferred device, the holder restores the audio setup and the state.
    mainWindow = std::make_unique<juce::StandaloneFilterWindow>(getApplicationName(), background, settings.get(), false,
                                                                juce::String(), nullptr, channels, kOpenNewMidiDevices);
    showDeviceTypeWhenNothingOpened(mainWindow->getDeviceManager());
    mainWindow->setVisible(true);
}

void KorvoStandaloneApp::shutdown()
{
    quitRetry.cancel();

    // The window stores its position and deletes the holder, which stores
    // the audio setup; only then is the file written.
    deleteWindow();

    if (settings != nullptr)
        settings->saveIfNeeded();

    settings = nullptr;
}

void KorvoStandaloneApp::deleteWindow()
{
    if (mainWindow == nullptr)
        return;

    // Whatever ended the message loop (the close button, a quit request, an
    // interrupt), dialogs still open or dismissed but not yet deleted would
    // otherwise outlive the holder they point into, until the framework's
    // own shutdown deletes them.
    deleteModalComponentsNow();
    mainWindow = nullptr;
}

void KorvoStandaloneApp::systemRequestedQuit()
{
    if (prepareQuit(mainWindow.get()) == QuitStep::quitNow)
    {
        quit();
        return;
    }

    quitRetry.schedule();
}
