// A window at the top-left corner of the screen that shows the instrument's
// editor and nothing else, for tests that drive it with a real mouse and
// keyboard. Usage: quillory-test-host <result file>
// Every tenth of a second it writes what a script needs to wait for into
// "<result file>.state" (browser shown, the front overlay's title, menus and
// choosers open, focus, search text, current preset and the file it came
// from, window events read but left waiting); once
// "<result file>.quit" exists it writes the current preset's name into the
// result file and quits.
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/PresetBar.h"
#include "editor/ui/Toolkit.h"
#include "editor/ui/WindowEventWatch.h"
#include "presets/PresetManager.h"
#include "processor/MarloAudioProcessor.h"

namespace
{

constexpr int editorWidth = 1600;
constexpr int editorHeight = 900;
constexpr int barHeight = 38;
constexpr int quitPollMilliseconds = 100;

// Stands in while the processor offers no editor of its own: the bar alone.
class BarOnlyEditor : public juce::AudioProcessorEditor
{
public:
    explicit BarOnlyEditor(MarloAudioProcessor& p) : juce::AudioProcessorEditor(p), bar(p)
    {
        addAndMakeVisible(bar);
        setSize(editorWidth, editorHeight);
    }

    ~BarOnlyEditor() override
    {
        for (int i = getNumChildComponents(); --i >= 0;)
            if (auto* overlay = dynamic_cast<ui::Overlay*>(getChildComponent(i)))
                delete overlay;
    }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }

    void resized() override
    {
        bar.setBounds(0, 0, getWidth(), barHeight);

        for (auto* child : getChildren())
            if (dynamic_cast<ui::Overlay*>(child) != nullptr)
                child->setBounds(getLocalBounds());
    }

private:
    PresetBar bar;
};

class HostWindow : public juce::DocumentWindow
{
public:
    explicit HostWindow(MarloAudioProcessor& processor)
        : juce::DocumentWindow("Quillory test host", juce::Colours::black, 0, false)
    {
        setUsingNativeTitleBar(true);
        juce::AudioProcessorEditor* editor = processor.createEditorIfNeeded();

        if (editor == nullptr)
            editor = new BarOnlyEditor(processor);

        setContentOwned(editor, true);
        setTopLeftPosition(0, 0);
        setVisible(true);
        // Onto the screen only now, at its full size (a window manager may
        // keep the size a window was first mapped with), and in front with
        // the keyboard focus, as a freshly opened window.
        addToDesktop();
        toFront(true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::quit(); }
};

class HostApp : public juce::JUCEApplication, private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "Quillory test host"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String& commandLine) override
    {
        result = juce::File::getCurrentWorkingDirectory().getChildFile(commandLine.unquoted().trim());
        processor = std::make_unique<MarloAudioProcessor>();
        window = std::make_unique<HostWindow>(*processor);
        startTimer(quitPollMilliseconds);
    }

    void shutdown() override
    {
        stopTimer();

        if (processor != nullptr)
            result.replaceWithText(processor->presets().current);

        window.reset();
        processor.reset();
    }

private:
    void timerCallback() override
    {
        if (result.getSiblingFile(result.getFileName() + ".quit").exists())
        {
            quit();
            return;
        }

        const auto text = describe();

        if (text != lastState)
        {
            lastState = text;
            const auto state = result.getSiblingFile(result.getFileName() + ".state");
            const auto temporary = state.getSiblingFile(state.getFileName() + ".new");
            if (temporary.replaceWithText(text, false, false, "\n"))
                temporary.moveFileTo(state);
        }
    }

    // One "key=value" line each.
    juce::String describe() const
    {
        juce::String browser = "0", search, overlay;

        if (auto* editor = window != nullptr ? window->getContentComponent() : nullptr)
        {
            for (auto* child : editor->getChildren())
            {
                auto* shown = dynamic_cast<ui::Overlay*>(child);

                if (shown == nullptr || !shown->isVisible())
                    continue;

                // Later children lie in front: the last one shown is the front overlay.
                overlay = shown->title;

                if (shown->title != "Presets")
                    continue;

                browser = "1";

                for (auto* part : shown->content->getChildren())
                    if (auto* field = dynamic_cast<juce::TextEditor*>(part))
                        search = field->getText();
            }
        }

        // A menu or a file chooser waits for the player.
        const int modal = juce::ModalComponentManager::getInstance()->getNumModalComponents();

        return "browser=" + browser + "\noverlay=" + overlay + "\nmodal=" + juce::String(modal) + "\nfocus="
               + describeFocus() + "\nsearch=" + search + "\ncurrent=" + processor->presets().current
               + "\nfile=" + processor->presets().currentFile.getFileName()
               + "\nwaiting=" + juce::String(ui::WindowEventWatch::waitingEvents()) + "\n";
    }

    // Where the keys go: the browser's search field or list, a dialog's text
    // field, an overlay itself, a button by name, something else or nothing.
    static juce::String describeFocus()
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();

        if (focused == nullptr)
            return "none";

        if (dynamic_cast<juce::TextEditor*>(focused) != nullptr)
        {
            auto* overlay = focused->findParentComponentOfClass<ui::Overlay>();
            return overlay != nullptr && overlay->title == "Presets" ? "search" : "field";
        }

        if (dynamic_cast<juce::ListBox*>(focused) != nullptr || focused->findParentComponentOfClass<juce::ListBox>() != nullptr)
            return "list";

        if (dynamic_cast<ui::Overlay*>(focused) != nullptr)
            return "overlay";

        if (dynamic_cast<juce::Button*>(focused) != nullptr)
            return "button " + focused->getName();

        return "other";
    }

    juce::File result;
    std::unique_ptr<MarloAudioProcessor> processor;
    std::unique_ptr<HostWindow> window;
    juce::String lastState;
};

} // namespace

START_JUCE_APPLICATION(HostApp)
