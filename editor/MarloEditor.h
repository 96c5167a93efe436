#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/EditPanel.h"
#include "editor/KeyTablePanel.h"
#include "editor/PlayView.h"
#include "editor/PresetBar.h"
#include "editor/ui/WindowEventWatch.h"

class MarloAudioProcessor;

// The processor's editor: the play view or one of the two pages, with the
// preset bar across the top of the picture, kept at 16:9.
class MarloEditor : public juce::AudioProcessorEditor
{
public:
    // Pages, as the bar's tabs name them.
    static constexpr int kPlayPage = 0;
    static constexpr int kParameterPage = 1;
    static constexpr int kKeyTablePage = 2;

    explicit MarloEditor(MarloAudioProcessor& processor);
    ~MarloEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    // Opens a page; the tab of the page on show returns to the play view.
    void showPage(int page);

    PlayView playView;
    EditPanel editPanel;
    KeyTablePanel keyTablePanel;
    PresetBar presetBar;
    // Every window the app shows over the editor (the bar's choosers, the
    // framework's settings dialog, menus) leaves it uncovered as it closes.
    ui::WindowEventWatch windowEvents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MarloEditor)
};
