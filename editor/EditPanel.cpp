/*
 * Builds the parameter page: each ranged parameter of the processor becomes a labelled row, with a
 * combo box for a choice parameter and a slider for any other, bound to the processor's state when
 * the state knows its id. resized places the rows column by column below the load read-out, and a
 * 4 Hz timer rewrites that read-out from the processor's load measurer.
 */
#include "editor/EditPanel.h"

#include "processor/MarloAudioProcessor.h"

namespace
{

constexpr int kMaxNameLength = 64;
constexpr int kRefreshHz = 4;

// Grid, in pixels.
constexpr int kMargin = 8;
constexpr int kLoadHeight = 24;
constexpr int kTop = 26;       // first row below the read-out
constexpr int kPitch = 26;     // row to row
constexpr int kRowHeight = 22;
constexpr int kReserved = 32;  // height not available to rows
constexpr int kMinColumnWidth = 320;
constexpr int kColumnGap = 8;
constexpr int kColumnInset = 4;
constexpr int kMaxLabelWidth = 150;
constexpr int kTextBoxWidth = 64, kTextBoxHeight = 20;

// Rounds up for positive b: ceilDiv(30, 14) is 3.
int ceilDiv(int a, int b) { return (a + b - 1) / b; }

} // namespace

EditPanel::EditPanel(MarloAudioProcessor& p) : processor(p)
{
    addAndMakeVisible(loadLabel);

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        // Only ranged parameters get a row, so an index into rows need not match the processor's
        // parameter index.
        if (ranged == nullptr)
            continue;
        auto* row = rows.add(new Row());

        row->label.setText(ranged->getName(kMaxNameLength), juce::dontSendNotification);
        row->label.setJustificationType(juce::Justification::centredRight);
        row->label.setMinimumHorizontalScale(0.6f);
        addAndMakeVisible(row->label);

        // A parameter the state does not know by its id gets no attachment.
        auto* known = processor.apvts.getParameter(ranged->paramID);
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(ranged))
        {
            // Item ids start at 1 because a combo box treats id 0 as no selection.
            for (int i = 0; i < choice->choices.size(); ++i)
                row->combo.addItem(choice->choices[i], i + 1);
            addAndMakeVisible(row->combo);
            if (known != nullptr)
                row->comboAttachment = std::make_unique<juce::ComboBoxParameterAttachment>(
                    *known, row->combo, processor.apvts.undoManager);
        }
        else
        {
            row->slider.setSliderStyle(juce::Slider::LinearHorizontal);
            row->slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, kTextBoxWidth, kTextBoxHeight);
            addAndMakeVisible(row->slider);
            if (known != nullptr)
                row->sliderAttachment = std::make_unique<juce::SliderParameterAttachment>(
                    *known, row->slider, processor.apvts.undoManager);
        }
    }

    startTimerHz(kRefreshHz);
}

// Stops the ticks before members such as loadLabel are destroyed.
EditPanel::~EditPanel() { stopTimer(); }

void EditPanel::paint(juce::Graphics& g)
{
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
}

void EditPanel::resized()
{
    const int W = getWidth(), H = getHeight(), n = rows.size();
    // Sizes are clamped at zero, and the label is never taller than the page.
    loadLabel.setBounds(kMargin, 0, std::max(W - 2 * kMargin, 0), std::min(std::max(H, 0), kLoadHeight));
    if (n == 0)
        return;

    // A wide page spreads the rows over more columns, one per 320 px.
    const int rowsPerColumn = std::max((H - kReserved) / kPitch, 1);
    // Columns are as many as the height needs or the width allows: W 1000, H 400 and 30 rows give
    // 14 rows per column, so max(3, 3, 1) = 3 columns of 10 rows, each 333 px wide.
    const int columns = std::max({ ceilDiv(n, rowsPerColumn), W / kMinColumnWidth, 1 });
    const int perColumn = ceilDiv(n, columns);
    const int columnWidth = W / columns;
    const int inner = std::max(columnWidth - kColumnGap, 0);
    // The label takes half the inner width, at most 150 px: in the 333 px example, 150 px of label
    // and 175 px of control.
    const int labelWidth = std::min(inner / 2, kMaxLabelWidth);
    const int controlWidth = inner - labelWidth;

    for (int i = 0; i < n; ++i)
    {
        // Rows fill a column before the next one: row 12 of that example lands at x 337, y 78.
        const int x = (i / perColumn) * columnWidth + kColumnInset;
        const int y = (i % perColumn) * kPitch + kTop;
        auto* row = rows[i];
        row->label.setBounds(x, y, labelWidth, kRowHeight);
        // Both controls get the same bounds; only the one made visible shows.
        row->slider.setBounds(x + labelWidth, y, controlWidth, kRowHeight);
        row->combo.setBounds(x + labelWidth, y, controlWidth, kRowHeight);
    }
}

void EditPanel::timerCallback()
{
    // Clamping keeps the read-out between 0 and 100 % whatever the measurer reports.
    const double percent = juce::jlimit(0.0, 1.0, processor.loadMeasurer.getLoadAsProportion()) * 100.0;
    loadLabel.setText("CPU " + juce::String(percent, 1) + " %", juce::dontSendNotification);
}
