// Quit requests: the stored state, the framework's modal components, the
// retry and the close button.
#include <functional>

#include "app/QuitRequest.h"
#include "editor/ui/Overlay.h"
#include "tests/app/AppTestSupport.h"

namespace
{

using app_test::AppTest;

// How long open() pumps the queue while waiting for the modal components to appear.
constexpr int kOpenTimeoutMs = 2000;
// This must exceed kQuitRetryMs: the retry test waits up to this long for the quit, then checks
// that at least kQuitRetryMs passed.
constexpr int kRetryTimeoutMs = 3000;

int modalCount()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}

bool quitRequested()
{
    // A quit counts as done once the message manager's stop message has been sent.
    return juce::MessageManager::getInstance()->hasStopMessageBeenSent();
}

// Ways a modal component of the framework comes up in the app.
enum class Modal
{
    settingsDialog,
    messageBox,
    // Both a settings dialog and a message box, so open() expects two modal components.
    twoAtOnce
};

class QuitWithModal : public AppTest, public ::testing::WithParamInterface<Modal>
{
protected:
    void open()
    {
        const auto mode = GetParam();
        if (mode == Modal::settingsDialog || mode == Modal::twoAtOnce)
            holder().showAudioSettingsDialog();
        if (mode == Modal::messageBox || mode == Modal::twoAtOnce)
            juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Test", "A message");
        const int expected = mode == Modal::twoAtOnce ? 2 : 1;
        // An ASSERT failure here only returns from open(). Callers that must stop check
        // HasFatalFailure.
        ASSERT_TRUE(app_test::pumpUntil([&] { return modalCount() == expected; }, kOpenTimeoutMs));
    }

    bool stateStored() const { return app->settings->containsKey("filterState"); }
};

TEST_P(QuitWithModal, ClosesThemStoresTheStateAndAsksAgain)
{
    start();
    open();
    // The key is removed after opening, so a later stateStored() proves the quit step stored the
    // state itself.
    app->settings->removeValue("filterState");

    // With modal components open, prepareQuit closes them and stores the state, but defers the
    // quit.
    EXPECT_EQ(prepareQuit(app->mainWindow.get()), QuitStep::retryLater);
    EXPECT_EQ(modalCount(), 0);
    EXPECT_TRUE(stateStored());
    EXPECT_FALSE(quitRequested());
}

TEST_P(QuitWithModal, QuitsAfterTheRetryStoringTheStateTwice)
{
    start();
    open();
    app->settings->removeValue("filterState");

    const auto requested = juce::Time::getMillisecondCounterHiRes();
    app->systemRequestedQuit();
    EXPECT_FALSE(quitRequested());
    EXPECT_TRUE(stateStored());
    // The key is removed again, so stateStored() after the retry shows the retry stored the state
    // a second time.
    app->settings->removeValue("filterState");

    ASSERT_TRUE(app_test::pumpUntil(quitRequested, kRetryTimeoutMs));
    // The quit comes no sooner than the retry delay after the request.
    EXPECT_GE(juce::Time::getMillisecondCounterHiRes() - requested, kQuitRetryMs);
    EXPECT_TRUE(stateStored());
    EXPECT_EQ(modalCount(), 0);
}

TEST_P(QuitWithModal, CloseButtonStoresTheStateAndQuitsAtOnce)
{
    start();
    open();
    app->settings->removeValue("filterState");

    // The close button quits at once, even with modal components showing.
    app->mainWindow->closeButtonPressed();
    EXPECT_TRUE(quitRequested());
    EXPECT_TRUE(stateStored());
}

// However the message loop ended, shutdown deletes the framework's modal
// windows while the holder they point into still exists: none is left for
// the framework's own shutdown to delete after the holder has gone.
TEST_P(QuitWithModal, ShutdownDeletesThemHoweverTheLoopEnded)
{
    const struct
    {
        const char* road;
        std::function<void(KorvoStandaloneApp&)> endLoop;
    } roads[] {
        { "close button", [](KorvoStandaloneApp& a) { a.mainWindow->closeButtonPressed(); } },
        { "quit request, loop stopped before its retry",
          [](KorvoStandaloneApp& a) {
              a.systemRequestedQuit();
              // The loop is stopped before the retry fires, so shutdown meets the modal components
              // still open.
              juce::JUCEApplicationBase::quit();
          } },
        { "loop stopped from outside", [](KorvoStandaloneApp&) { juce::JUCEApplicationBase::quit(); } },
    };
    for (const auto& r : roads)
    {
        start();
        open();
        // The road's name labels a failure in open(), and the loop stops there.
        ASSERT_FALSE(HasFatalFailure()) << r.road;
        r.endLoop(*app);
        stop();
        // Nothing may remain on the desktop after stop(), for any road.
        EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), 0) << r.road;
        EXPECT_EQ(modalCount(), 0) << r.road;
    }
}

INSTANTIATE_TEST_SUITE_P(Modals, QuitWithModal,
                         ::testing::Values(Modal::settingsDialog, Modal::messageBox, Modal::twoAtOnce));

TEST_F(AppTest, QuitWithOnlyAnEditorOverlayOpenQuitsAtOnce)
{
    start();
    juce::AudioProcessorEditor* editor = nullptr;
    for (auto* child : app->mainWindow->getContentComponent()->getChildren())
        if (auto* e = dynamic_cast<juce::AudioProcessorEditor*>(child))
            editor = e;
    ASSERT_NE(editor, nullptr);

    // The overlay is not a modal component, so the count stays 0 and the quit is not deferred.
    auto* overlay = ui::Overlay::show(*editor, std::make_unique<juce::Component>(), "Overlay");
    ASSERT_TRUE(overlay->isShowing());
    EXPECT_EQ(modalCount(), 0);
    app->settings->removeValue("filterState");

    // quitNow still stores the state and leaves the overlay showing.
    EXPECT_EQ(prepareQuit(app->mainWindow.get()), QuitStep::quitNow);
    EXPECT_TRUE(app->settings->containsKey("filterState"));
    EXPECT_TRUE(overlay->isShowing());

    app->systemRequestedQuit();
    EXPECT_TRUE(quitRequested());
    // The test owns the returned overlay and deletes it.
    delete overlay;
}

TEST_F(AppTest, QuitBeforeAnyWindowJustQuits)
{
    // initialise is never called here, so no main window exists and prepareQuit gets nullptr.
    app = std::make_unique<KorvoStandaloneApp>();
    EXPECT_EQ(prepareQuit(nullptr), QuitStep::quitNow);
    app->systemRequestedQuit();
    EXPECT_TRUE(quitRequested());
}

} // namespace
