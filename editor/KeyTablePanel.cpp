#include "editor/KeyTablePanel.h"

#include <array>
#include <cmath>
#include <limits>

#include "engine/KeyTuning.h"
#include "processor/MarloAudioProcessor.h"

namespace
{

using Tables = std::array<ombrel::KeyTuning, 3>;

constexpr int kNoteColumn = 1;
constexpr int kFirstValueColumn = 2;
constexpr int kFirstNote = 28;
constexpr int kRowHeight = 20;
constexpr int kRefreshHz = 2;

// Shown values at or below this read "none": a level that low is silence.
constexpr float kSilentDb = -119.0f;
// Steps finer than this show two decimals, the others one.
constexpr float kFineStep = 0.05f;
// Share of a step that one pixel of a shift-drag moves.
constexpr float kFineDrag = 0.2f;

// One value column: what it edits and how far an offset may go from the
// factory value. Exactly one of `values` and `flags` is set.
struct Field
{
    const char* label;
    const char* unit;
    float (ombrel::KeyTuning::*values)[ombrel::kNumKeys];
    bool (ombrel::KeyTuning::*flags)[ombrel::kNumKeys];
    float min, max, step;
};

using K = ombrel::KeyTuning;

constexpr Field kFields[] {
    { "Level", "dB", &K::levelDb, nullptr, -24.0f, 24.0f, 0.1f },
    { "Swing", "dB", &K::swingDb, nullptr, -24.0f, 24.0f, 0.1f },
    { "Swing curve", "pow", &K::swingPow, nullptr, -1.0f, 1.0f, 0.01f },
    { "Pickup dist", "", &K::pickupDistance, nullptr, -2.0f, 2.0f, 0.01f },
    { "Pickup sym", "", &K::pickupSymmetry, nullptr, -2.0f, 2.0f, 0.01f },
    { "Sustain", "", &K::sustain, nullptr, -1.0f, 1.0f, 0.01f },
    { "Cents", "ct", &K::cents, nullptr, -100.0f, 100.0f, 0.1f },
    { "Hammer force", "", &K::hammerForce, nullptr, -2.0f, 2.0f, 0.01f },
    { "Hammer hard", "", &K::hammerStiffness, nullptr, -2.0f, 2.0f, 0.01f },
    { "Attack lines", "dB", &K::linesDb, nullptr, -60.0f, 24.0f, 0.1f },
    { "Air", "dB", &K::airDb, nullptr, -60.0f, 24.0f, 0.1f },
    { "Thud", "dB", &K::thudDb, nullptr, -60.0f, 24.0f, 0.1f },
    { "Thud tone", "oct", &K::thudTone, nullptr, -2.0f, 2.0f, 0.01f },
    { "Thud direct", "dB", &K::thudDirect, nullptr, -60.0f, 24.0f, 0.1f },
    { "Tick", "dB", &K::tickDb, nullptr, -60.0f, 24.0f, 0.1f },
    { "Clang", "dB", &K::clangDb, nullptr, -60.0f, 24.0f, 0.1f },
    { "Clang curve", "pow", &K::clangPow, nullptr, -8.0f, 8.0f, 0.01f },
    { "Bell", "dB", &K::bellDb, nullptr, -60.0f, 24.0f, 0.1f },
    { "Bell decay", "oct", &K::bellDecay, nullptr, -4.0f, 4.0f, 0.01f },
    { "Bell ratio", "x f0", &K::bellRatio, nullptr, -4.0f, 4.0f, 0.01f },
    { "Bell on", "", nullptr, &K::bellOn, 0.0f, 1.0f, 1.0f },
    { "Tink", "dB", &K::tinkDb, nullptr, -60.0f, 24.0f, 0.1f },
    { "Tink ratio", "x f0", &K::tinkRatio, nullptr, -8.0f, 8.0f, 0.01f },
    { "Tink decay", "oct", &K::tinkDecay, nullptr, -2.0f, 2.0f, 0.01f },
    { "Tink on", "", nullptr, &K::tinkOn, 0.0f, 1.0f, 1.0f },
    { "Glock curve", "pow", &K::glockVel, nullptr, -8.0f, 8.0f, 0.01f },
};

constexpr int kNumFields = static_cast<int>(std::size(kFields));
constexpr int kLastValueColumn = kFirstValueColumn + kNumFields - 1;

const char* const names[] { "Mark I", "Mark II", "Korvo" };

const juce::Colour kSelectedRow { 0xff35506e };
const juce::Colour kBlackKeyRow { 0xff1c1c1c };
const juce::Colour kWhiteKeyRow { 0xff262626 };
const juce::Colour kChangedText { 0xffffa500 };
const juce::Colour kFactoryText { 0xffd3d3d3 };

bool isKeyRow(int row) { return row >= 0 && row < ombrel::kNumKeys; }

bool isValueColumn(int columnId) { return columnId >= kFirstValueColumn && columnId <= kLastValueColumn; }

const Field& fieldOf(int columnId) { return kFields[columnId - kFirstValueColumn]; }

// A typed value reaches the rounding as a float: read from its text, then
// moved there from the shown value by a float subtraction and addition
// (nudge), and the step itself is a float. So a typed half step can arrive a
// little short of .5 steps. Each of those roundings is at most an ulp of the
// value, of the move or of the offset, so quotients within twice their sum of
// a half are taken as the half: still a tiny part of a step, so a value truly
// short of the half (0.2499 on a 0.1 step) rounds down.
double halfTolerance(const Field& field, float value, float shown, float factory)
{
    const double moved = std::abs(double(value) - double(shown)), offset = std::abs(double(value) - double(factory));
    return 2.0 * double(std::numeric_limits<float>::epsilon()) * (std::abs(double(value)) + moved + offset)
           / double(field.step);
}

// Whole steps of a quotient, halves (and what rounding left just short of
// them) away from zero.
double wholeSteps(double quotient, double tolerance)
{
    return std::round(quotient + std::copysign(tolerance, quotient));
}

bool isBlackKey(int note)
{
    switch (note % 12)
    {
    case 1: case 3: case 6: case 8: case 10:
        return true;
    default:
        return false;
    }
}

juce::String headerText(const Field& field)
{
    const juce::String unit(field.unit);
    return unit.isEmpty() ? juce::String(field.label) : juce::String(field.label) + " (" + unit + ")";
}

// "C4 (60)": sharps, middle C in octave 4.
juce::String noteText(int row)
{
    const int note = row + kFirstNote;
    return juce::MidiMessage::getMidiNoteName(note, true, true, 4) + " (" + juce::String(note) + ")";
}

// One value cell: drag up or down to move the value, double-click to type.
class Cell : public juce::Label
{
public:
    explicit Cell(KeyTablePanel& owner) : panel(owner)
    {
        setEditable(false, true, false);
        setJustificationType(juce::Justification::centredRight);
    }

    void place(int newRow, int newColumnId)
    {
        row = newRow;
        columnId = newColumnId;
    }

    void mouseDown(const juce::MouseEvent& e) override
    {
        lastMouseY = e.y;
        if (isFlag())
        {
            panel.nudge(row, columnId, panel.get(row, columnId) > 0.5f ? -1.0f : 1.0f);
            return;
        }
        if (e.mods.isShiftDown() || e.mods.isCommandDown())
            return; // only starts a drag
        if (!panel.table.isRowSelected(row))
            panel.table.selectRow(row, true, false);
    }

    void mouseDrag(const juce::MouseEvent& e) override
    {
        if (isFlag())
            return;
        const int rise = lastMouseY - e.y;
        lastMouseY = e.y;
        if (rise != 0)
            panel.nudge(row, columnId, float(rise) * fieldOf(columnId).step * (e.mods.isShiftDown() ? kFineDrag : 1.0f));
    }

    void refresh()
    {
        const Field& field = fieldOf(columnId);
        const float v = panel.get(row, columnId);
        const auto& stored = panel.processor.keyTuning[size_t(panel.currentModel())];

        juce::String text;
        bool changed = false;
        if (field.flags != nullptr)
        {
            text = v > 0.5f ? "on" : "-";
            changed = (stored.*field.flags)[row];
        }
        else
        {
            text = v > kSilentDb ? juce::String(v, field.step < kFineStep ? 2 : 1) : juce::String("none");
            changed = (stored.*field.values)[row] != 0.0f;
        }
        setColour(juce::Label::textColourId, changed ? kChangedText : kFactoryText);
        setText(text, juce::dontSendNotification);
    }

protected:
    void textWasEdited() override
    {
        const Field& field = fieldOf(columnId);
        // Reading stops at the first character that is not part of a number;
        // "nan" counts as no number.
        float typed = getText().getFloatValue();
        if (std::isnan(typed))
            typed = 0.0f;
        // The bounds are the offset's: a typed value reaches only as far from
        // this key's factory value as a drag could, so typing the value shown
        // never changes it.
        const float factory = panel.factoryValue(row, columnId);
        typed = juce::jlimit(factory + field.min, factory + field.max, typed);
        panel.nudge(row, columnId, typed - panel.get(row, columnId));
    }

private:
    bool isFlag() const { return fieldOf(columnId).flags != nullptr; }

    KeyTablePanel& panel;
    int row = 0;
    int columnId = kFirstValueColumn;
    int lastMouseY = 0;
};

} // namespace

KeyTablePanel::KeyTablePanel(MarloAudioProcessor& p) : processor(p)
{
    helpLabel.setText("Per-key values of the model in use, as the synth plays them (grey: factory, orange: changed). "
                      "Drag up/down (shift: finer), double-click to type; select several rows to move them together.",
                      juce::dontSendNotification);
    helpLabel.setMinimumHorizontalScale(0.5f);
    addAndMakeVisible(helpLabel);

    resetButton.onClick = [this] { resetModel(); };
    addAndMakeVisible(resetButton);

    constexpr int columnFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                                | juce::TableHeaderComponent::draggable
                                | juce::TableHeaderComponent::appearsOnColumnMenu;
    auto& header = table.getHeader();
    header.addColumn("Note", kNoteColumn, 90, 60, 140, columnFlags);
    for (int i = 0; i < kNumFields; ++i)
        header.addColumn(headerText(kFields[i]), kFirstValueColumn + i, 92, 50, 200, columnFlags);

    table.setRowHeight(kRowHeight);
    table.setMultipleSelectionEnabled(true);
    table.updateContent();
    addAndMakeVisible(table);

    startTimerHz(kRefreshHz);
}

KeyTablePanel::~KeyTablePanel() { stopTimer(); }

void KeyTablePanel::paint(juce::Graphics& g)
{
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
}

void KeyTablePanel::resized()
{
    constexpr int margin = 8, stripHeight = 28, buttonWidth = 120, buttonInset = 2;
    auto area = getLocalBounds().reduced(margin);
    auto strip = area.removeFromTop(std::min(stripHeight, area.getHeight()));
    table.setBounds(area);
    resetButton.setBounds(strip.removeFromRight(std::min(buttonWidth, strip.getWidth())).reduced(buttonInset));
    helpLabel.setBounds(strip);
}

int KeyTablePanel::getNumRows() { return ombrel::kNumKeys; }

void KeyTablePanel::paintRowBackground(juce::Graphics& g, int row, int, int, bool rowIsSelected)
{
    g.fillAll(rowIsSelected ? kSelectedRow : isBlackKey(row + kFirstNote) ? kBlackKeyRow : kWhiteKeyRow);
}

// Every cell is a component of its own.
void KeyTablePanel::paintCell(juce::Graphics&, int, int, int, int, bool) {}

juce::Component* KeyTablePanel::refreshComponentForCell(int row, int columnId, bool, juce::Component* existing)
{
    if (columnId == kNoteColumn)
    {
        auto* label = dynamic_cast<juce::Label*>(existing);
        if (label == nullptr || dynamic_cast<Cell*>(existing) != nullptr)
        {
            delete existing;
            label = new juce::Label();
            label->setInterceptsMouseClicks(false, false); // clicks select the row
        }
        label->setText(noteText(row), juce::dontSendNotification);
        return label;
    }

    if (!isValueColumn(columnId))
    {
        delete existing;
        return nullptr;
    }

    auto* cell = dynamic_cast<Cell*>(existing);
    if (cell == nullptr)
    {
        delete existing;
        cell = new Cell(*this);
    }
    cell->place(row, columnId);
    cell->refresh();
    return cell;
}

void KeyTablePanel::timerCallback()
{
    helpLabel.setTooltip(names[currentModel()]);
    refreshCells(true);
}

int KeyTablePanel::currentModel() const
{
    const float raw = processor.apvts.getRawParameterValue("model")->load();
    return juce::jlimit(0, 2, static_cast<int>(raw));
}

float KeyTablePanel::get(int row, int columnId) const
{
    if (!isKeyRow(row) || !isValueColumn(columnId))
        return 0.0f;
    const int m = currentModel();
    const auto factory = ombrel::factoryKeys(m);
    const auto& stored = processor.keyTuning[size_t(m)];
    const Field& field = fieldOf(columnId);
    if (field.flags != nullptr)
        return (factory.*field.flags)[row] || (stored.*field.flags)[row] ? 1.0f : 0.0f;
    return (factory.*field.values)[row] + (stored.*field.values)[row];
}

float KeyTablePanel::factoryValue(int row, int columnId) const
{
    if (!isKeyRow(row) || !isValueColumn(columnId) || fieldOf(columnId).values == nullptr)
        return 0.0f;
    const auto factory = ombrel::factoryKeys(currentModel());
    return (factory.*fieldOf(columnId).values)[row];
}

void KeyTablePanel::set(int row, int columnId, float value)
{
    if (!isKeyRow(row) || !isValueColumn(columnId))
        return;
    Tables tables = processor.keyTuning;
    const int m = currentModel();
    const auto factory = ombrel::factoryKeys(m);
    auto& record = tables[size_t(m)];
    const Field& field = fieldOf(columnId);

    if (field.values != nullptr)
    {
        const float base = (factory.*field.values)[row];
        const float shown = base + (record.*field.values)[row];
        const double steps = wholeSteps((double(value) - double(base)) / double(field.step),
                                        halfTolerance(field, value, shown, base));
        (record.*field.values)[row] = juce::jlimit(field.min, field.max, float(steps * double(field.step)));
    }
    else if (!(factory.*field.flags)[row])
    {
        // A flag the factory voicing sets cannot be switched off here.
        (record.*field.flags)[row] = value > 0.5f;
    }

    processor.setKeyTuning(tables); // always, even when nothing changed
}

void KeyTablePanel::nudge(int row, int columnId, float delta)
{
    if (table.isRowSelected(row) && table.getNumSelectedRows() >= 2)
    {
        for (int j = 0; j < ombrel::kNumKeys; ++j)
            if (table.isRowSelected(j))
                set(j, columnId, get(j, columnId) + delta);
    }
    else
    {
        set(row, columnId, get(row, columnId) + delta);
    }

    table.updateContent();
    table.repaint();
    refreshCells(false);
}

void KeyTablePanel::resetModel()
{
    Tables tables = processor.keyTuning;
    tables[size_t(currentModel())] = {};
    processor.setKeyTuning(tables);
    table.updateContent();
    table.repaint();
}

void KeyTablePanel::refreshCells(bool skipCellsBeingEdited)
{
    for (int row = 0; row < ombrel::kNumKeys; ++row)
        for (int columnId = kFirstValueColumn; columnId <= kLastValueColumn; ++columnId)
            if (auto* cell = dynamic_cast<Cell*>(table.getCellComponent(columnId, row)))
                if (!(skipCellsBeingEdited && cell->isBeingEdited()))
                    cell->refresh();
}
