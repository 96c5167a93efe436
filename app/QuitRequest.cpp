#include "app/QuitRequest.h"

#include <utility>

QuitStep prepareQuit(juce::StandaloneFilterWindow* window)
{
    if (window != nullptr)
        window->pluginHolder->savePluginState();

    const bool closedAny = juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    return closedAny ? QuitStep::retryLater : QuitStep::quitNow;
}

QuitRetry::QuitRetry(std::function<void()> retryCall)
    : retry(std::move(retryCall))
{
}

void QuitRetry::schedule()
{
    startTimer(kQuitRetryMs);
}

void QuitRetry::cancel()
{
    stopTimer();
}

void QuitRetry::timerCallback()
{
    stopTimer();
    retry();
}

namespace
{

// The manager finishes dismissed components (their callbacks, then deleting
// those it owns) on a message of its own, which never comes once the message
// loop has stopped. This reaches that step, a protected member, directly.
struct DismissedModals : juce::ModalComponentManager
{
    static void finishNow(juce::ModalComponentManager& manager)
    {
        void (juce::ModalComponentManager::*finish)() = &DismissedModals::handleAsyncUpdate;
        (manager.*finish)();
    }
};

} // namespace

void deleteModalComponentsNow()
{
    auto* modals = juce::ModalComponentManager::getInstanceWithoutCreating();
    if (modals == nullptr)
        return;

    modals->cancelAllModalComponents();
    DismissedModals::finishNow(*modals);
}
