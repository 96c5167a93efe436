#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class MarloAudioProcessor;

// The parameter page (page 1): every parameter of the processor as a labelled
// control, made generically from its parameter list, and the CPU read-out.
class EditPanel : public juce::Component, private juce::Timer
{
public:
    // One parameter: its name and the control that serves it. Both controls
    // exist; only the attached one is shown. Attachments go first on the way out.
    struct Row
    {
        juce::Label label;
        juce::Slider slider;
        juce::ComboBox combo;
        std::unique_ptr<juce::SliderParameterAttachment> sliderAttachment;
        std::unique_ptr<juce::ComboBoxParameterAttachment> comboAttachment;
    };

    explicit EditPanel(MarloAudioProcessor& processor);
    ~EditPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // The 4 Hz load read-out (public so a tick can be run without waiting).
    void timerCallback() override;

    // The page's parts, open to the editor's tests.
    MarloAudioProcessor& processor;
    juce::OwnedArray<Row> rows;
    juce::Label loadLabel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EditPanel)
};
