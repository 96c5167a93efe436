// A window at the top-left corner of the screen that shows the instrument's
// editor and nothing else, for tests that drive it with a real mouse and
// keyboard. Usage: quillory-test-host <result file>
// Every tenth of a second it writes what a script needs to wait for into
// "<result file>.state" (browser shown, focus, search text, current preset);
// once "<result file>.quit" exists it writes the current preset's name into
// the result file and quits.
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/PresetBar.h"
#include "editor/ui/Toolkit.h"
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
        : juce::DocumentWindow("Quillory test host", juce::Colours::black, 0)
    {
        setUsingNativeTitleBar(true);
        juce::AudioProcessorEditor* editor = processor.createEditorIfNeeded();

        if (editor == nullptr)
            editor = new BarOnlyEditor(processor);

        setContentOwned(editor, true);
        setTopLeftPosition(0, 0);
        setVisible(true);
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
        juce::String browser = "0", search;

        if (auto* editor = window != nullptr ? window->getContentComponent() : nullptr)
        {
            for (auto* child : editor->getChildren())
            {
                auto* overlay = dynamic_cast<ui::Overlay*>(child);

                if (overlay == nullptr || !overlay->isVisible() || overlay->title != "Presets")
                    continue;

                browser = "1";

                for (auto* part : overlay->content->getChildren())
                    if (auto* field = dynamic_cast<juce::TextEditor*>(part))
                        search = field->getText();
            }
        }

        juce::String focus = "none";

        if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        {
            if (dynamic_cast<juce::TextEditor*>(focused) != nullptr)
                focus = "search";
            else if (dynamic_cast<juce::ListBox*>(focused) != nullptr
                     || focused->findParentComponentOfClass<juce::ListBox>() != nullptr)
                focus = "list";
            else
                focus = "other";
        }

        return "browser=" + browser + "\nfocus=" + focus + "\nsearch=" + search
               + "\ncurrent=" + processor->presets().current + "\n";
    }

    juce::File result;
    std::unique_ptr<MarloAudioProcessor> processor;
    std::unique_ptr<HostWindow> window;
    juce::String lastState;
};

} // namespace

START_JUCE_APPLICATION(HostApp)
