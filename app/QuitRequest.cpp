#include "app/QuitRequest.h"

QuitStep prepareQuit(juce::StandaloneFilterWindow* window)
{
    if (window != nullptr)
        window->pluginHolder->savePluginState();

    const bool closedAny = juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    return closedAny ? QuitStep::retryLater : QuitStep::quitNow;
}
