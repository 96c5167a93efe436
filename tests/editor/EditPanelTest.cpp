// The parameter page: its grid at the editor's sizes, the control each
// parameter gets, both directions of the attachments, and the load read-out.
#include <memory>

#include <gtest/gtest.h>

#include "editor/EditPanel.h"
#include "processor/MarloAudioProcessor.h"

namespace
{

class ParameterPage : public ::testing::Test
{
protected:
    // Rows are built in the processor's parameter order, so the row for an id sits at that
    // parameter's index. An unknown id records a failure and returns row 0 so the test can go on.
    EditPanel::Row& rowFor(const juce::String& id)
    {
        const auto& parameters = processor->getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            if (auto* p = dynamic_cast<juce::RangedAudioParameter*>(parameters[i]); p != nullptr && p->paramID == id)
                return *panel.rows[i];
        ADD_FAILURE() << "no row for " << id;
        return *panel.rows[0];
    }

    // The processor is declared before the panel, so it is built first and destroyed last.
    std::unique_ptr<MarloAudioProcessor> processor = std::make_unique<MarloAudioProcessor>();
    EditPanel panel { *processor };
};

struct GridCase
{
    int width, height;
    // perColumn is how many rows fill a column before the next one starts. The three widths are in
    // pixels.
    int columns, perColumn, columnWidth, labelWidth, controlWidth;
};

TEST_F(ParameterPage, GridAtTheEditorsSizes)
{
    ASSERT_EQ(panel.rows.size(), 38);
    // Row i sits in column i / perColumn, at x = column × columnWidth + 4 and y = 26 + (i %
    // perColumn) × 26. At 1600 × 862, row 9 lands at (324, 52). In each case label plus control
    // fill the column less 8 px, for example 150 + 162 = 320 − 8, or are zero when the column is
    // narrower.
    for (auto c : { GridCase { 1600, 862, 5, 8, 320, 150, 162 },
                    GridCase { 800, 418, 3, 13, 266, 129, 129 },
                    GridCase { 3200, 1756, 10, 4, 320, 150, 162 },
                    GridCase { 1000, 40, 38, 1, 26, 9, 9 },   // too low for two rows: one per column
                    GridCase { 200, 20, 38, 1, 5, 0, 0 } })   // narrower than 8 px a column
    {
        panel.setBounds(0, 0, c.width, c.height);
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // The read-out spans the width less 8 px on each side and is at most 24 px high, and
        // neither size goes negative at tiny sizes.
        EXPECT_EQ(panel.loadLabel.getBounds(),
                  juce::Rectangle<int>(8, 0, std::max(c.width - 16, 0), std::min(c.height, 24)));
        for (int i = 0; i < panel.rows.size(); ++i)
        {
            const int x = (i / c.perColumn) * c.columnWidth + 4, y = (i % c.perColumn) * 26 + 26;
            const auto& row = *panel.rows[i];
            EXPECT_EQ(row.label.getBounds(), juce::Rectangle<int>(x, y, c.labelWidth, 22)) << "row " << i;
            EXPECT_EQ(row.slider.getBounds(), juce::Rectangle<int>(x + c.labelWidth, y, c.controlWidth, 22)) << "row " << i;
            // Slider and combo share bounds, so whichever one is attached fills the same place.
            EXPECT_EQ(row.combo.getBounds(), row.slider.getBounds()) << "row " << i;
        }
        // Every column is used, the last one holding the rest.
        EXPECT_EQ(panel.rows.getLast()->label.getX(), (c.columns - 1) * c.columnWidth + 4);
    }
}

TEST_F(ParameterPage, ChoiceParametersGetDropDownsAndTheRestSliders)
{
    // These four ids are the choice parameters, and every other parameter expects a slider.
    const juce::StringArray choices { "model", "amp", "tremMode", "tremShape" };
    const auto& parameters = processor->getParameters();
    ASSERT_EQ(parameters.size(), panel.rows.size());
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(parameters[i]);
        ASSERT_NE(parameter, nullptr);
        const auto& row = *panel.rows[i];
        const bool choice = choices.contains(parameter->paramID);
        SCOPED_TRACE(parameter->paramID.toStdString());
        EXPECT_EQ(row.label.getText(), parameter->getName(64));
        // Only the matching control becomes a child of the panel, and only that control gets an
        // attachment.
        EXPECT_EQ(row.combo.getParentComponent() == &panel, choice);
        EXPECT_EQ(row.slider.getParentComponent() == &panel, !choice);
        EXPECT_EQ(row.comboAttachment != nullptr, choice);
        EXPECT_EQ(row.sliderAttachment != nullptr, !choice);
    }

    auto& model = rowFor("model").combo;
    ASSERT_EQ(model.getNumItems(), 3);
    EXPECT_EQ(model.getItemText(2), "Korvo");
    // Combo ids are one-based: the third item, Korvo, has id 3, and selected id 1 is the first
    // model.
    EXPECT_EQ(model.getItemId(2), 3);
    EXPECT_EQ(model.getSelectedId(), 1);
    EXPECT_EQ(rowFor("tremMode").combo.getItemText(1), "Tri-Stereo");
    EXPECT_EQ(panel.getChildComponent(0), &panel.loadLabel);
}

TEST_F(ParameterPage, ControlsAndParametersFollowEachOther)
{
    auto& drive = rowFor("ampDrive").slider;
    EXPECT_EQ(drive.getMaximum(), 10.0);
    // Synchronous notification makes the attachment write the parameter before the check reads it.
    drive.setValue(7.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(processor->apvts.getRawParameterValue("ampDrive")->load(), 7.5f);

    auto* rate = processor->apvts.getParameter("tremRate");
    // The host path sets a normalised value, and the slider then shows the plain 9.25.
    rate->setValueNotifyingHost(rate->convertTo0to1(9.25f));
    EXPECT_NEAR(rowFor("tremRate").slider.getValue(), 9.25, 1e-3);

    auto* amp = processor->apvts.getParameter("amp");
    // Normalised 1.0 selects the last choice, which the combo shows as id 2.
    amp->setValueNotifyingHost(1.0f);
    EXPECT_EQ(rowFor("amp").combo.getSelectedId(), 2);

    rowFor("model").combo.setSelectedId(3, juce::sendNotificationSync);
    // Combo id 3 maps to the parameter's raw index 2.
    EXPECT_EQ(processor->apvts.getRawParameterValue("model")->load(), 2.0f);
}

TEST_F(ParameterPage, LoadReadOut)
{
    // The text stays empty until the timer has run once.
    EXPECT_EQ(panel.loadLabel.getText(), "");

    // At 48 kHz a 480-sample block lasts 10 ms, which is the time the render figures are compared
    // with.
    processor->loadMeasurer.reset(48000.0, 480);
    panel.timerCallback();
    EXPECT_EQ(panel.loadLabel.getText(), "CPU 0.0 %");

    processor->loadMeasurer.registerRenderTime(2.5, 480); // a quarter of the block's 10 ms, smoothed by 0.2
    panel.timerCallback();
    // Smoothing 25 % by 0.2, starting from zero, gives 5.0 %.
    EXPECT_EQ(panel.loadLabel.getText(), "CPU 5.0 %");

    for (int i = 0; i < 20; ++i)
        processor->loadMeasurer.registerRenderTime(100.0, 480); // overruns
    ASSERT_GT(processor->loadMeasurer.getXRunCount(), 0);
    panel.timerCallback();
    EXPECT_EQ(panel.loadLabel.getText(), "CPU 100.0 %");
}

// Blocks that run feed the load measurer, which the read-out shows: a held
// chord moves it off its idle value.
TEST_F(ParameterPage, RunningBlocksMoveTheLoadReadOut)
{
    constexpr int kBlock = 128;
    processor->setRateAndBufferSizeDetails(48000.0, kBlock);
    processor->prepareToPlay(48000.0, kBlock);
    panel.timerCallback();
    ASSERT_EQ(panel.loadLabel.getText(), "CPU 0.0 %");

    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    // Eight notes from 48 to 69 land on the first sample. The buffer is cleared after the first
    // block, so the chord is struck only once.
    for (int note = 48; note < 72; note += 3)
        midi.addEvent(juce::MidiMessage::noteOn(1, note, juce::uint8(100)), 0);
    for (int block = 0; block < 20; ++block)
    {
        processor->processBlock(buffer, midi);
        midi.clear();
    }
    EXPECT_GT(processor->loadMeasurer.getLoadAsProportion(), 0.0);
    panel.timerCallback();
    EXPECT_NE(panel.loadLabel.getText(), "CPU 0.0 %");
}

} // namespace
