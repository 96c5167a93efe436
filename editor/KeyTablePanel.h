#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MarloAudioProcessor;

// The key table page (page 2): one row per key, one column per per-key value
// of the model in use. Cells show factory value plus the stored offset; every
// edit goes straight back to the processor as an offset. Nothing is cached.
class KeyTablePanel : public juce::Component,
                      public juce::TableListBoxModel,
                      private juce::Timer
{
public:
    explicit KeyTablePanel(MarloAudioProcessor& processor);
    ~KeyTablePanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool rowIsSelected) override;
    void paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForCell(int row, int columnId, bool isRowSelected,
                                             juce::Component* existingComponentToUpdate) override;

    // The 2 Hz refresh (public so a tick can be run without waiting for it).
    void timerCallback() override;

    // The value a cell shows: factory value plus stored offset, or for a flag
    // column 1 when the factory or the stored flag is on.
    float get(int row, int columnId) const;

    // The factory value of a value column for the model in use.
    float factoryValue(int row, int columnId) const;

    // Stores a shown value as an offset (rounded to the column's step, limited
    // to its bounds) and hands the key tuning over.
    void set(int row, int columnId, float value);

    // Adds delta to a cell, or to the same column of every selected row when
    // the row is one of two or more selected; then refreshes the cells.
    void nudge(int row, int columnId, float delta);

    // Voicing model in use, read from the "model" parameter each time.
    int currentModel() const;

    // The page's parts, open to the editor's tests.
    juce::TableListBox table { "Keys", this };
    MarloAudioProcessor& processor;
    juce::Label helpLabel;
    juce::TextButton resetButton { "Reset model" };

private:
    void resetModel();
    void refreshCells(bool skipCellsBeingEdited);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KeyTablePanel)
};
