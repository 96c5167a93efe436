// The key table page: what cells show, how mouse and typing change the
// processor's key tuning, and that the change reaches the sound.
#include <cmath>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "editor/KeyTablePanel.h"
#include "engine/KeyTuning.h"
#include "processor/MarloAudioProcessor.h"

namespace
{

using Tables = std::array<ombrel::KeyTuning, 3>;

// Column ids of the page.
constexpr int kNote = 1, kLevel = 2, kSwing = 3, kCents = 8, kAir = 12, kClangCurve = 18, kBell = 19, kBellRatio = 21,
              kBellOn = 22, kTinkOn = 26, kGlockCurve = 27;
// Model indices, used both for the "model" choice parameter and as indices into the processor's
// keyTuning array.
constexpr int kMarkI = 0, kMarkII = 1, kKorvo = 2;

// Text colour of a cell whose stored value is non-zero or set.
const juce::Colour kOrange { 0xffffa500 };
// Text colour of a cell left at the factory value.
const juce::Colour kGrey { 0xffd3d3d3 };

// x is fixed at 10, and the left button flag is added to any given modifiers. The press point is
// the event's own position, and the event is not flagged as dragged, so only y differs between the
// press and drag events that drag() sends.
juce::MouseEvent mouseAt(juce::Component& component, int y, juce::ModifierKeys mods = {})
{
    const juce::Point<float> at { 10.0f, float(y) };
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at, mods.withFlags(juce::ModifierKeys::leftButtonModifier),
             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, at, now, 1, false };
}

const juce::ModifierKeys kShift { juce::ModifierKeys::shiftModifier };

class KeyTable : public ::testing::Test
{
protected:
    KeyTable()
    {
        // This is the page's size in a 1600 × 900 editor. It is made visible because the tests
        // read cells through the table's cell components.
        panel.setBounds(0, 0, 1600, 862);
        panel.setVisible(true);
    }

    void setModel(int model)
    {
        auto* parameter = processor->apvts.getParameter("model");
        // The model index goes through the parameter's normalisation, as a host would set it.
        parameter->setValueNotifyingHost(parameter->convertTo0to1(float(model)));
    }

    // Returns the Label the table made for this cell. On a miss it records a failure and hands
    // back the fallback label, so the chained calls still have an object to use.
    juce::Label& cell(int row, int columnId)
    {
        auto* label = dynamic_cast<juce::Label*>(panel.table.getCellComponent(columnId, row));
        if (label == nullptr)
        {
            ADD_FAILURE() << "no cell at row " << row << ", column " << columnId;
            return fallback;
        }
        return *label;
    }

    juce::String textOf(int row, int columnId) { return cell(row, columnId).getText(); }
    juce::Colour colourOf(int row, int columnId) { return cell(row, columnId).findColour(juce::Label::textColourId); }

    void click(int row, int columnId, juce::ModifierKeys mods = {})
    {
        auto& c = cell(row, columnId);
        c.mouseDown(mouseAt(c, 10, mods));
    }

    // Presses in the middle of a cell and moves the mouse up by `pixels` in
    // one drag event (negative: down).
    void drag(int row, int columnId, int pixels, juce::ModifierKeys mods = {})
    {
        auto& c = cell(row, columnId);
        c.mouseDown(mouseAt(c, 10, mods));
        // A smaller y means upward, so a positive pixel count moves up and a negative one moves
        // down.
        c.mouseDrag(mouseAt(c, 10 - pixels, mods));
    }

    // Double-click typing: opens the editor, types, and commits.
    void type(int row, int columnId, const juce::String& text)
    {
        auto& c = cell(row, columnId);
        c.showEditor();
        ASSERT_NE(c.getCurrentTextEditor(), nullptr);
        c.getCurrentTextEditor()->setText(text, false);
        // Passing false keeps the typed text, so hiding the editor commits it.
        c.hideEditor(false);
    }

    const ombrel::KeyTuning& stored(int model) { return processor->keyTuning[size_t(model)]; }

    // The stored offset behind a float cell of the columns these tests use.
    float offset(int model, int row, int columnId)
    {
        const auto& t = stored(model);
        switch (columnId)
        {
        case kLevel: return t.levelDb[row];
        case kSwing: return t.swingDb[row];
        case kCents: return t.cents[row];
        case kAir: return t.airDb[row];
        case kClangCurve: return t.clangPow[row];
        case kBell: return t.bellDb[row];
        case kBellRatio: return t.bellRatio[row];
        case kGlockCurve: return t.glockVel[row];
        default: ADD_FAILURE() << "column " << columnId; return 0.0f;
        }
    }

    std::unique_ptr<MarloAudioProcessor> processor = std::make_unique<MarloAudioProcessor>();
    KeyTablePanel panel { *processor };
    // The object that cell() returns when no cell is found.
    juce::Label fallback;
};

TEST_F(KeyTable, LayoutHeaderAndNoteNames)
{
    // At 1600 wide, the help label runs from x 8 to 1472. The reset button is 116 wide and ends 10
    // px from the right at 1590. The table keeps 8 px margins, 1584 wide, from y 36 down to 854,
    // which is 862 − 8.
    EXPECT_EQ(panel.helpLabel.getBounds(), juce::Rectangle<int>(8, 8, 1464, 28));
    EXPECT_EQ(panel.resetButton.getBounds(), juce::Rectangle<int>(1474, 10, 116, 24));
    EXPECT_EQ(panel.table.getBounds(), juce::Rectangle<int>(8, 36, 1584, 818));

    panel.setBounds(0, 0, 100, 30); // strip squeezed, table empty, nothing negative
    EXPECT_EQ(panel.helpLabel.getBounds(), juce::Rectangle<int>(8, 8, 0, 14));
    EXPECT_EQ(panel.resetButton.getBounds(), juce::Rectangle<int>(10, 10, 80, 10));
    // The table is 100 − 16 = 84 wide, and its height clamps to 0.
    EXPECT_EQ(panel.table.getBounds(), juce::Rectangle<int>(8, 22, 84, 0));

    auto& header = panel.table.getHeader();
    ASSERT_EQ(header.getNumColumns(false), 27);
    EXPECT_EQ(header.getColumnName(kNote), juce::String("Note"));
    EXPECT_EQ(header.getColumnName(kLevel), juce::String("Level (dB)"));
    EXPECT_EQ(header.getColumnName(5), juce::String("Pickup dist"));
    EXPECT_EQ(header.getColumnName(kBellRatio), juce::String("Bell ratio (x f0)"));
    EXPECT_EQ(header.getColumnName(27), juce::String("Glock curve (pow)"));
    // The 73 rows cover MIDI notes 28 to 100, so a row is the note minus 28. For example, row 32
    // is note 60, C4.
    EXPECT_EQ(panel.getNumRows(), 73);

    for (auto [row, name] : { std::pair { 0, "E1 (28)" }, { 32, "C4 (60)" }, { 33, "C#4 (61)" }, { 72, "E7 (100)" } })
    {
        // The table is not given an existing component, so the call returns a new one, which
        // unique_ptr owns and deletes.
        std::unique_ptr<juce::Component> made(panel.refreshComponentForCell(row, kNote, false, nullptr));
        auto* label = dynamic_cast<juce::Label*>(made.get());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getText(), juce::String(name));
        bool self = true, children = true;
        label->getInterceptsMouseClicks(self, children);
        EXPECT_FALSE(self || children) << "a click on the note must reach the row";
    }
}

TEST_F(KeyTable, RowBackgroundsFollowTheKeysAndTheSelection)
{
    struct Case { int row; bool selected; juce::uint32 argb; };
    // White keys paint 0xff262626 and black keys 0xff1c1c1c. Row 2 is note 30 (F#), and row 33 is
    // note 61 (C#). Selection overrides both.
    for (auto c : { Case { 0, false, 0xff262626 },   // E
                    Case { 2, false, 0xff1c1c1c },   // F#
                    Case { 33, false, 0xff1c1c1c },  // C#
                    Case { 32, false, 0xff262626 },  // C
                    Case { 2, true, 0xff35506e } })
    {
        juce::Image image(juce::Image::ARGB, 4, 4, true);
        juce::Graphics g(image);
        // The background is painted into a 4 × 4 image, and its centre pixel is read.
        panel.paintRowBackground(g, c.row, 4, 4, c.selected);
        EXPECT_EQ(image.getPixelAt(2, 2).getARGB(), c.argb) << "row " << c.row;
    }
}

TEST_F(KeyTable, TypedValuesAreRoundedToTheStepAndLimited)
{
    const auto korvo = ombrel::factoryKeys(kKorvo);
    // These factory values are the ones the Korvo cases below are computed from.
    ASSERT_NEAR(korvo.levelDb[10], 1.09f, 1e-4f);
    ASSERT_NEAR(korvo.levelDb[32], -4.2f, 1e-4f);
    struct Case { int model; int row; int column; const char* typed; float offset; const char* shown; };
    for (auto c : { Case { kMarkI, 3, kLevel, "0.14", 0.1f, "0.1" },
                    Case { kMarkI, 3, kLevel, "0.16", 0.2f, "0.2" },
                    Case { kMarkI, 3, kLevel, "-0.16", -0.2f, "-0.2" },
                    Case { kMarkI, 3, kLevel, " 3 dB", 3.0f, "3.0" },   // leading blank skipped, unit ignored
                    Case { kMarkI, 3, kLevel, "loud", 0.0f, "0.0" },    // no number reads as 0
                    Case { kMarkI, 3, kLevel, "-130", -24.0f, "-24.0" },
                    Case { kMarkI, 3, kCents, "250", 100.0f, "100.0" },
                    // The bounds are the offset's, around the factory value 7.15:
                    // typing the shown value changes nothing, 8 is reachable.
                    Case { kMarkI, 3, kBellRatio, "7.15", 0.0f, "7.15" },
                    Case { kMarkI, 3, kBellRatio, "8", 0.85f, "8.00" },
                    Case { kMarkI, 3, kBellRatio, "30", 4.0f, "11.15" },
                    // -130 is as far down as the offset goes: 1.09 - 24.
                    Case { kKorvo, 10, kLevel, "-130", -24.0f, "-22.9" },
                    // No number at all, however it is spelt, reads as 0.
                    Case { kMarkI, 3, kLevel, "nan", 0.0f, "0.0" },
                    Case { kMarkI, 3, kLevel, "inf", 24.0f, "24.0" },
                    // Rounding applies to the offset: 0.14 + 4.2 rounds to 4.3.
                    Case { kKorvo, 32, kLevel, "0.14", 4.3f, "0.1" } })
    {
        setModel(c.model);
        // All offsets are cleared before each case so that cases do not add up.
        processor->setKeyTuning({});
        type(c.row, c.column, c.typed);
        SCOPED_TRACE(testing::Message() << "typed \"" << c.typed << "\" in column " << c.column);
        EXPECT_NEAR(offset(c.model, c.row, c.column), c.offset, 1e-4f);
        EXPECT_EQ(textOf(c.row, c.column), juce::String(c.shown));
    }
}

// A typed value one decimal finer than the column shows is rounded as on
// paper: an exact half step goes away from zero, also where the factory value
// is not zero, the value is negative or large, and next to the bounds; a value
// short of the half goes down. Each result is stored exactly as typing the
// whole steps stores it.
TEST_F(KeyTable, TypedHalfStepsRoundAwayFromZero)
{
    const auto markI = ombrel::factoryKeys(kMarkI), korvo = ombrel::factoryKeys(kKorvo);
    ASSERT_FLOAT_EQ(markI.bellRatio[3], 7.15f);
    ASSERT_FLOAT_EQ(markI.glockVel[3], 2.4f);
    ASSERT_FLOAT_EQ(korvo.levelDb[10], 1.09f);
    ASSERT_FLOAT_EQ(korvo.levelDb[28], -3.19f);
    ASSERT_FLOAT_EQ(korvo.swingDb[5], -1.8f);
    ASSERT_FLOAT_EQ(korvo.airDb[5], -79.9f);
    ASSERT_FLOAT_EQ(korvo.clangPow[40], 3.3f);

    struct Case { int model; int row; int column; const char* typed; const char* shown; const char* wholeSteps; };
    for (auto c : { Case { kMarkI, 3, kLevel, "0.25", "0.3", "0.3" },
                    Case { kMarkI, 3, kLevel, "-0.35", "-0.4", "-0.4" },
                    Case { kMarkI, 3, kLevel, "1.25", "1.3", "1.3" },
                    Case { kMarkI, 3, kLevel, "-0.05", "-0.1", "-0.1" },
                    Case { kMarkI, 3, kLevel, "23.95", "24.0", "24" },
                    Case { kMarkI, 3, kLevel, "-23.95", "-24.0", "-24" },
                    Case { kMarkI, 3, kLevel, "0.2499", "0.2", "0.2" },   // short of the half
                    Case { kMarkI, 3, kLevel, "-0.3499", "-0.3", "-0.3" },
                    Case { kMarkI, 3, kCents, "12.35", "12.4", "12.4" },
                    Case { kMarkI, 3, kCents, "-99.95", "-100.0", "-100" },
                    Case { kMarkI, 3, kBellRatio, "7.155", "7.16", "7.16" },
                    Case { kMarkI, 3, kBellRatio, "7.145", "7.14", "7.14" },
                    Case { kMarkI, 3, kBellRatio, "11.145", "11.15", "11.15" },
                    Case { kMarkI, 3, kBellRatio, "3.155", "3.15", "3.15" },
                    Case { kMarkI, 3, kBellRatio, "7.15499", "7.15", "7.15" },
                    Case { kMarkI, 3, kGlockCurve, "-5.595", "-5.60", "-5.6" },
                    Case { kKorvo, 10, kLevel, "1.14", "1.2", "1.19" },
                    Case { kKorvo, 10, kLevel, "1.04", "1.0", "0.99" },
                    Case { kKorvo, 28, kLevel, "-3.24", "-3.3", "-3.29" },
                    Case { kKorvo, 28, kLevel, "-3.14", "-3.1", "-3.09" },
                    Case { kKorvo, 5, kSwing, "-1.75", "-1.7", "-1.7" },
                    Case { kKorvo, 5, kAir, "-79.85", "-79.8", "-79.8" },
                    Case { kKorvo, 5, kAir, "-55.95", "-55.9", "-55.9" },
                    Case { kKorvo, 5, kAir, "-79.9499", "-79.9", "-79.9" },
                    Case { kKorvo, 40, kClangCurve, "3.305", "3.31", "3.31" },
                    Case { kKorvo, 40, kClangCurve, "-4.695", "-4.70", "-4.7" } })
    {
        SCOPED_TRACE(testing::Message() << "typed \"" << c.typed << "\" in column " << c.column << ", row " << c.row);
        setModel(c.model);
        processor->setKeyTuning({});
        type(c.row, c.column, c.wholeSteps);
        const float whole = offset(c.model, c.row, c.column);

        processor->setKeyTuning({});
        type(c.row, c.column, c.typed);
        EXPECT_EQ(textOf(c.row, c.column), juce::String(c.shown));
        // Exact equality, not nearness: both texts must store the same float.
        EXPECT_EQ(offset(c.model, c.row, c.column), whole);
    }

    // A selected row moved by the typed difference rounds its own half the same way.
    setModel(kMarkI);
    processor->setKeyTuning({});
    type(12, kLevel, "1");
    panel.table.selectRow(10);
    // Passing false keeps row 10 selected while adding row 12.
    panel.table.selectRow(12, true, false);
    type(10, kLevel, "0.25");
    // Row 10 moves by 0.25, and row 12 moves from 1 to 1.25. Each rounds away from zero on its
    // own, to 0.3 and 1.3.
    EXPECT_EQ(textOf(10, kLevel), juce::String("0.3"));
    EXPECT_EQ(textOf(12, kLevel), juce::String("1.3"));
}

// A plain drag moves 0.1 per pixel. Shift moves a fifth of that, 0.02 per pixel, rounded to the
// 0.1 step on each event. So 2 px gives 0.04 and rounds to 0, 3 px gives 0.06 and rounds to 0.1,
// and 7 px gives 0.14 and rounds to 0.1.
TEST_F(KeyTable, DraggingMovesOneStepPerPixelOrAFifthWithShift)
{
    // Each drag event rounds on its own: with shift, one or two pixels round back.
    for (int pixels = 1; pixels <= 7; ++pixels)
    {
        processor->setKeyTuning({});
        drag(4, kLevel, pixels, kShift);
        EXPECT_NEAR(offset(kMarkI, 4, kLevel), pixels >= 3 ? 0.1f : 0.0f, 1e-5f) << pixels << " px with shift";

        processor->setKeyTuning({});
        drag(4, kLevel, pixels);
        EXPECT_NEAR(offset(kMarkI, 4, kLevel), 0.1f * float(pixels), 1e-4f) << pixels << " px";

        processor->setKeyTuning({});
        drag(4, kCents, -pixels);
        EXPECT_NEAR(offset(kMarkI, 4, kCents), -0.1f * float(pixels), 1e-4f) << pixels << " px down";
    }
    // The last iteration leaves cents at −0.7 and, having just cleared the table, Level at 0.
    EXPECT_EQ(textOf(4, kCents), juce::String("-0.7"));
    EXPECT_EQ(colourOf(4, kCents), kOrange);
    EXPECT_EQ(colourOf(4, kLevel), kGrey);

    // However far one drags, "Level" stops at its bounds.
    drag(4, kLevel, 900);
    EXPECT_FLOAT_EQ(offset(kMarkI, 4, kLevel), 24.0f);
    EXPECT_EQ(textOf(4, kLevel), juce::String("24.0"));
    drag(4, kLevel, -1200);
    EXPECT_FLOAT_EQ(offset(kMarkI, 4, kLevel), -24.0f);
    EXPECT_EQ(textOf(4, kLevel), juce::String("-24.0"));

    // A flag toggles on the press; the drag that follows changes nothing.
    drag(4, kTinkOn, 30);
    EXPECT_TRUE(stored(kMarkI).tinkOn[4]);
    drag(4, kTinkOn, 31);
    EXPECT_FALSE(stored(kMarkI).tinkOn[4]);
}

TEST_F(KeyTable, ValuesAtOrBelowMinus119ShowNone)
{
    setModel(kKorvo); // keys without a bell of their own have a bell level of -60 dB
    const auto korvo = ombrel::factoryKeys(kKorvo);
    ASSERT_FLOAT_EQ(korvo.bellDb[0], -60.0f);
    // The refresh picks up the model change made above.
    panel.timerCallback();
    EXPECT_EQ(textOf(0, kBell), juce::String("-60.0"));
    // 589 px down is −58.9 on the offset, so the shown value is −60 − 58.9 = −118.9. One more
    // pixel reaches −119, which shows as "none".
    drag(0, kBell, -589);
    EXPECT_EQ(textOf(0, kBell), juce::String("-118.9"));
    drag(0, kBell, -1);
    EXPECT_EQ(textOf(0, kBell), juce::String("none"));
    drag(0, kBell, -100); // the offset stops at -60
    EXPECT_EQ(textOf(0, kBell), juce::String("none"));
    // The bell offset clamps at −60, which shows −120.
    EXPECT_FLOAT_EQ(offset(kKorvo, 0, kBell), -60.0f);
}

TEST_F(KeyTable, FactoryFlagsStayOnAndOthersToggle)
{
    ASSERT_TRUE(ombrel::factoryKeys(kMarkI).bellOn[6]);
    ASSERT_FALSE(ombrel::factoryKeys(kMarkI).tinkOn[6]);
    EXPECT_EQ(textOf(6, kBellOn), juce::String("on"));
    EXPECT_EQ(colourOf(6, kBellOn), kGrey);

    // A click on a flag the factory already sets on leaves the stored flag off, and the cell keeps
    // its grey "on".
    click(6, kBellOn);
    EXPECT_EQ(textOf(6, kBellOn), juce::String("on"));
    EXPECT_EQ(colourOf(6, kBellOn), kGrey);
    EXPECT_FALSE(stored(kMarkI).bellOn[6]);

    EXPECT_EQ(textOf(6, kTinkOn), juce::String("-"));
    click(6, kTinkOn);
    EXPECT_EQ(textOf(6, kTinkOn), juce::String("on"));
    EXPECT_EQ(colourOf(6, kTinkOn), kOrange);
    EXPECT_TRUE(stored(kMarkI).tinkOn[6]);
    click(6, kTinkOn);
    EXPECT_EQ(textOf(6, kTinkOn), juce::String("-"));
    EXPECT_EQ(colourOf(6, kTinkOn), kGrey);
    EXPECT_FALSE(stored(kMarkI).tinkOn[6]);

    // Flag clicks go through the cell, and the selection must stay empty.
    EXPECT_EQ(panel.table.getNumSelectedRows(), 0) << "a flag click leaves the selection alone";
}

TEST_F(KeyTable, SelectedRowsMoveTogether)
{
    panel.table.selectRow(10);
    // Passing false keeps row 10 selected while adding row 12.
    panel.table.selectRow(12, true, false);

    drag(10, kLevel, 5);
    EXPECT_NEAR(offset(kMarkI, 10, kLevel), 0.5f, 1e-5f);
    EXPECT_NEAR(offset(kMarkI, 12, kLevel), 0.5f, 1e-5f);
    // Row 11 lies between the selected rows, is not selected itself, and stays at zero.
    EXPECT_EQ(offset(kMarkI, 11, kLevel), 0.0f);
    EXPECT_EQ(textOf(12, kLevel), juce::String("0.5"));

    // Row 10 on, row 12 off: a click on row 12 moves both by +1, so both end on.
    panel.table.deselectAllRows();
    click(10, kTinkOn);
    panel.table.selectRow(10);
    panel.table.selectRow(12, true, false);
    ASSERT_TRUE(stored(kMarkI).tinkOn[10]);
    // Both rows move by +1: row 12 goes from off to on, and row 10, already on, stays on.
    click(12, kTinkOn);
    EXPECT_TRUE(stored(kMarkI).tinkOn[10]);
    EXPECT_TRUE(stored(kMarkI).tinkOn[12]);
    EXPECT_FALSE(stored(kMarkI).tinkOn[11]);
    EXPECT_EQ(textOf(12, kTinkOn), juce::String("on"));
    // Both rows now move by −1, which turns each of them off.
    click(12, kTinkOn);
    EXPECT_FALSE(stored(kMarkI).tinkOn[10]);
    EXPECT_FALSE(stored(kMarkI).tinkOn[12]);

    // Typing sets this row and moves the other selected row by the same difference.
    type(10, kLevel, "2");
    EXPECT_NEAR(offset(kMarkI, 10, kLevel), 2.0f, 1e-5f);
    EXPECT_NEAR(offset(kMarkI, 12, kLevel), 2.0f, 1e-5f);

    // Each row is limited on its own.
    type(12, kLevel, "23");
    // After the typing, both rows sit at 23. A 20-pixel drag adds +2 to each, and each clamps at
    // 24.
    drag(10, kLevel, 20);
    EXPECT_NEAR(offset(kMarkI, 10, kLevel), 24.0f, 1e-5f);
    EXPECT_NEAR(offset(kMarkI, 12, kLevel), 24.0f, 1e-5f);
}

TEST_F(KeyTable, AnUnselectedOrLoneRowChangesAlone)
{
    panel.table.selectRow(10);
    panel.table.selectRow(12, true, false);

    // A shift press does not select, so row 11 is edited outside the selection.
    drag(11, kLevel, 15, kShift);
    EXPECT_NEAR(offset(kMarkI, 11, kLevel), 0.3f, 1e-5f);
    EXPECT_EQ(offset(kMarkI, 10, kLevel), 0.0f);
    EXPECT_EQ(offset(kMarkI, 12, kLevel), 0.0f);
    EXPECT_FALSE(panel.table.isRowSelected(11));

    // A plain press adds its row to the selection, keeping the others.
    click(11, kLevel);
    EXPECT_TRUE(panel.table.isRowSelected(10));
    EXPECT_TRUE(panel.table.isRowSelected(11));
    EXPECT_TRUE(panel.table.isRowSelected(12));

    // Without further arguments, selectRow deselects the others, so row 20 moves alone.
    panel.table.selectRow(20);
    drag(20, kLevel, 4);
    EXPECT_NEAR(offset(kMarkI, 20, kLevel), 0.4f, 1e-5f);
    EXPECT_NEAR(offset(kMarkI, 11, kLevel), 0.3f, 1e-5f);
    EXPECT_EQ(offset(kMarkI, 10, kLevel), 0.0f);
}

TEST_F(KeyTable, ModelSwitchShowsTheOtherModelWithinOneRefresh)
{
    auto tables = std::make_unique<Tables>();
    (*tables)[kKorvo].levelDb[5] = 1.5f;
    (*tables)[kKorvo].tinkOn[0] = true;
    processor->setKeyTuning(*tables);
    panel.timerCallback();
    // The help label's tooltip names the model the page shows.
    EXPECT_EQ(panel.helpLabel.getTooltip(), juce::String("Mark I"));
    EXPECT_EQ(textOf(5, kLevel), juce::String("0.0"));
    EXPECT_EQ(textOf(0, kTinkOn), juce::String("-"));

    setModel(kKorvo);
    panel.timerCallback();
    EXPECT_EQ(panel.helpLabel.getTooltip(), juce::String("Korvo"));
    const auto korvo = ombrel::factoryKeys(kKorvo);
    for (int row = 0; row < 30; ++row)
    {
        // Each level cell shows factory value plus offset to one decimal, and each bell ratio
        // shows the factory value to two decimals.
        EXPECT_EQ(textOf(row, kLevel), juce::String(korvo.levelDb[row] + (*tables)[kKorvo].levelDb[row], 1)) << row;
        EXPECT_EQ(textOf(row, kBellRatio), juce::String(korvo.bellRatio[row], 2)) << row;
        EXPECT_EQ(textOf(row, kBellOn), juce::String(korvo.bellOn[row] ? "on" : "-")) << row;
    }
    EXPECT_EQ(colourOf(5, kLevel), kOrange);
    EXPECT_EQ(colourOf(4, kLevel), kGrey);
    EXPECT_EQ(textOf(0, kTinkOn), juce::String("on"));
    EXPECT_EQ(colourOf(0, kTinkOn), kOrange);

    setModel(kMarkII);
    panel.timerCallback();
    EXPECT_EQ(panel.helpLabel.getTooltip(), juce::String("Mark II"));
    EXPECT_EQ(panel.currentModel(), kMarkII);
}

TEST_F(KeyTable, EditsAndResetLeaveTheOtherModelsAlone)
{
    // Every model gets distinct values, so an edit landing on the wrong model would show up in the
    // byte comparison.
    auto before = std::make_unique<Tables>();
    for (int m = 0; m < 3; ++m)
    {
        (*before)[size_t(m)].cents[7] = float(m + 1);
        (*before)[size_t(m)].tinkOn[9] = true;
        (*before)[size_t(m)].glockVel[30] = -0.5f * float(m + 1);
    }
    processor->setKeyTuning(*before);
    setModel(kMarkII);
    panel.timerCallback();

    // 10 px up adds 1.0 to the 2.0 cents already stored for Mark II, giving 3.0.
    drag(7, kCents, 10);
    click(8, kTinkOn);
    type(3, kLevel, "-6");
    EXPECT_NEAR(offset(kMarkII, 7, kCents), 3.0f, 1e-5f);
    EXPECT_NEAR(offset(kMarkII, 3, kLevel), -6.0f, 1e-5f);
    for (int m : { kMarkI, kKorvo })
        EXPECT_EQ(std::memcmp(&stored(m), &(*before)[size_t(m)], sizeof(ombrel::KeyTuning)), 0) << "model " << m;

    ASSERT_TRUE(panel.resetButton.onClick != nullptr);
    panel.resetButton.onClick(); // what a click runs (the framework delivers clicks asynchronously)
    const ombrel::KeyTuning zero {};
    // Reset clears only the shown model's table to all zeros.
    EXPECT_EQ(std::memcmp(&stored(kMarkII), &zero, sizeof zero), 0);
    for (int m : { kMarkI, kKorvo })
        EXPECT_EQ(std::memcmp(&stored(m), &(*before)[size_t(m)], sizeof(ombrel::KeyTuning)), 0) << "model " << m;
    EXPECT_EQ(textOf(7, kCents), juce::String("0.0"));
    EXPECT_EQ(colourOf(7, kCents), kGrey);
    EXPECT_EQ(textOf(9, kTinkOn), juce::String("-"));
}

TEST_F(KeyTable, RefreshLeavesACellBeingTypedIntoAlone)
{
    auto& typing = cell(2, kCents);
    typing.showEditor();
    ASSERT_NE(typing.getCurrentTextEditor(), nullptr);
    // The text is typed but not committed.
    typing.getCurrentTextEditor()->setText("1", false);

    auto tables = std::make_unique<Tables>();
    (*tables)[kMarkI].cents[2] = 40.0f;
    (*tables)[kMarkI].cents[3] = 40.0f;
    processor->setKeyTuning(*tables);
    panel.timerCallback();

    // The refresh updates the other cells in the column.
    EXPECT_EQ(textOf(3, kCents), juce::String("40.0"));
    ASSERT_TRUE(typing.isBeingEdited());
    // The label under the open editor keeps its old text, and the editor keeps what was typed.
    EXPECT_EQ(typing.getText(), juce::String("0.0"));
    EXPECT_EQ(typing.getCurrentTextEditor()->getText(), juce::String("1"));

    typing.hideEditor(false);
    // Committing stores 1.0 over the 40.0 that arrived while the text was being typed.
    EXPECT_NEAR(offset(kMarkI, 2, kCents), 1.0f, 1e-5f);
    EXPECT_EQ(typing.getText(), juce::String("1.0"));
}

// The page's hand-over is taken by the next block, and the key's next strike
// uses it: note 60 struck with +12 dB on "Level" sounds louder than untouched.
TEST(KeyTableHandOver, AnEditReachesTheSoundAtTheNextStrike)
{
    // 60 blocks of 256 samples at 48 kHz is 0.32 s of sound after the strike.
    constexpr int kBlock = 256, kBlocks = 60;
    auto render = [](bool edit) {
        auto processor = std::make_unique<MarloAudioProcessor>();
        processor->setRateAndBufferSizeDetails(48000.0, kBlock);
        processor->prepareToPlay(48000.0, kBlock);
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        // One block runs before the panel exists, so the edit arrives while the processor is
        // already running.
        processor->processBlock(buffer, midi);

        KeyTablePanel panel(*processor);
        if (edit)
        {
            // Row 60 − 28 = 32 is middle C. The offset is stored in the processor at once, before
            // any block has taken it.
            panel.set(60 - 28, kLevel, 12.0f);
            EXPECT_NEAR(processor->keyTuning[kMarkI].levelDb[60 - 28], 12.0f, 1e-5f) << "kept at once";
        }
        processor->processBlock(buffer, midi); // takes the hand-over

        double energy = 0.0;
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, juce::uint8(100)), 0);
        for (int b = 0; b < kBlocks; ++b)
        {
            processor->processBlock(buffer, midi);
            midi.clear();
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                    energy += double(buffer.getSample(ch, i)) * buffer.getSample(ch, i);
        }
        // The square root of summed squares over both channels, so the ratio of two renders is an
        // amplitude ratio.
        return std::sqrt(energy);
    };

    const double plain = render(false), louder = render(true);
    ASSERT_GT(plain, 0.0);
    // 20·log10 of the amplitude ratio: +12 dB corresponds to roughly a 3.98-fold level.
    const double gainDb = 20.0 * std::log10(louder / plain);
    EXPECT_NEAR(gainDb, 12.0, 1.0); // the default output chain is close to linear at this level
}

} // namespace
