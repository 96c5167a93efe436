/*
 * Tests the play view against a real processor: hit testing and turning of knobs, key presses in
 * the key band turned into notes and velocities, strips lit from the keyboard state, the areas it
 * repaints and the pixels it paints. A key map image gives each key's note in its red channel, so
 * the tests find key columns without fixed coordinates. The view polls the processor from
 * timerCallback, which the tests call by hand, so every check after a state change first runs one
 * tick. PlayViewTest works at 1600 x 900, half the picture's size, and PlayViewFullSizeTest at
 * 3200 x 1800, where view pixels equal picture pixels.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "BinaryData.h"
#include "editor/PlayView.h"
#include "processor/MarloAudioProcessor.h"
#include "tests/editor/EditorTestSupport.h"

// Reads the view's state that the picture shows.
struct PlayViewProbe
{
    // These read the view's members directly; strip and knob numbers are cast to size_t to index
    // the containers.
    static int stripState(const PlayView& view, int strip) { return view.stripState[static_cast<size_t>(strip)]; }
    static size_t stripCount(const PlayView& view) { return view.stripState.size(); }
    static int knobFrame(const PlayView& view, int knob) { return view.knobFrame[static_cast<size_t>(knob)]; }
    static int hoverKnob(const PlayView& view) { return view.hoverKnob; }
    static int dragKnob(const PlayView& view) { return view.dragKnob; }
    static int heldNote(const PlayView& view) { return view.heldNote; }
    static juce::Rectangle<int> labelBox(const PlayView& view, int knob) { return view.labelBox(knob); }
};

namespace
{

// kBandY is the picture row where the key band starts; band rows below are counted from it, 0 to
// 205.
constexpr int kBandY = 1000;
constexpr int kPictureWidth = 3200, kPictureHeight = 1800;

using Probe = PlayViewProbe;

// Key map pixels, so the tests find keys wherever the art draws them.
const juce::Image& keyMap()
{
    // Static, so the PNG is decoded once and then shared by every test.
    static const juce::Image image = juce::ImageCache::getFromMemory(BinaryData::keymap_png, BinaryData::keymap_pngSize);
    return image;
}

int noteAt(int x, int bandRow)
{
    // The red channel is the note number; 0 is what the tests treat as no key.
    return keyMap().getPixelAt(x, bandRow).getRed();
}

// The middle column of `note`'s widest run on one band row, or -1.
int columnOf(int note, int bandRow)
{
    // Walks the row run by run; for runs of the note at 100..139 and 200..209 the widest starts at
    // 100, length 40, giving column 120. A tie keeps the earlier run, since the comparison is
    // strict.
    int bestStart = -1, bestLength = 0;
    for (int x = 0; x < keyMap().getWidth();)
    {
        if (noteAt(x, bandRow) != note)
        {
            ++x;
            continue;
        }
        const int start = x;
        while (x < keyMap().getWidth() && noteAt(x, bandRow) == note)
            ++x;
        if (x - start > bestLength)
        {
            bestStart = start;
            bestLength = x - start;
        }
    }
    return bestStart < 0 ? -1 : bestStart + bestLength / 2;
}

// Records the notes that reach the keyboard state, in order.
struct NoteLog : juce::MidiKeyboardState::Listener
{
    std::vector<int> events; // +note for note-on, -note for note-off

    void handleNoteOn(juce::MidiKeyboardState*, int, int note, float) override { events.push_back(note); }
    void handleNoteOff(juce::MidiKeyboardState*, int, int note, float) override { events.push_back(-note); }
};

// Counts the change gestures of one parameter.
struct GestureLog : juce::AudioProcessorListener
{
    // -1 matches no parameter index, so nothing counts until a test sets it.
    int parameter = -1;
    int begun = 0, ended = 0, changes = 0;
    bool changedOutsideGesture = false;

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        if (index != parameter)
            return;
        ++changes;
        // A change while begun equals ended means no gesture was open when it happened.
        changedOutsideGesture = changedOutsideGesture || begun == ended;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    // Adding the comparison counts 1 only for the watched parameter.
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { begun += index == parameter; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { ended += index == parameter; }
};

class PlayViewTest : public ::testing::Test
{
protected:
    // The processor is declared first, so it is built before the view that refers to it and
    // destroyed after it.
    std::unique_ptr<MarloAudioProcessor> processor = std::make_unique<MarloAudioProcessor>();
    std::unique_ptr<PlayView> view = std::make_unique<PlayView>(*processor);

    // At 1600 x 900 the picture is drawn at half size.
    void SetUp() override { view->setSize(1600, 900); }

    juce::RangedAudioParameter& volume() { return *processor->apvts.getParameter("volume"); }

    void press(juce::Point<float> at) { view->mouseDown(mouseEvent(*view, at)); }
    void drag(juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {})
    {
        // The event carries the press point as well as the current point.
        view->mouseDrag(mouseEvent(*view, to, from, mods));
    }
    void release(juce::Point<float> from, juce::Point<float> to) { view->mouseUp(mouseEvent(*view, to, from)); }

    // The velocity bytes of the note-ons queued in the keyboard state.
    std::vector<int> queuedVelocities()
    {
        juce::MidiBuffer midi;
        // Passing true injects the events queued in the keyboard state into the buffer and clears
        // them, so each call drains what earlier presses queued.
        processor->keyboardState.processNextMidiBuffer(midi, 0, 512, true);
        std::vector<int> velocities;
        for (const auto metadata : midi)
            if (metadata.getMessage().isNoteOn())
                velocities.push_back(metadata.getMessage().getVelocity());
        return velocities;
    }
};

// Knob 0 is "volume" at picture (489, 893), 90 pixels square.
const juce::Point<float> kKnob0Centre { 267.0f, 469.0f }; // in view pixels at half size

TEST_F(PlayViewTest, KnobCentreGrabRadiusAndLabelBoxAtHalfSize)
{
    // knobAt takes picture pixels, while press and the other mouse events take view pixels.
    EXPECT_EQ(view->knobAt({ 534.0f, 938.0f }), 0);
    // The grab circle has a radius of 40.5 picture pixels (20.25 view pixels).
    EXPECT_EQ(view->knobAt({ 534.0f + 40.4f, 938.0f }), 0);
    // A point exactly 40.5 out is already outside: the grab circle excludes its edge.
    EXPECT_EQ(view->knobAt({ 534.0f + 40.5f, 938.0f }), -1);
    EXPECT_EQ(view->knobAt({ 534.0f, 938.0f - 40.4f }), 0);
    EXPECT_EQ(view->knobAt({ 643.0f, 938.0f }), 1);
    EXPECT_EQ(view->knobAt({ 1296.0f, 938.0f }), 7);
    EXPECT_EQ(view->knobAt({ 100.0f, 100.0f }), -1);

    // 190 wide and centred on knob 0: 267 - 95 = 172.
    EXPECT_EQ(Probe::labelBox(*view, 0), juce::Rectangle<int>(172, 495, 190, 22));

    // 20 view pixels are 40 picture pixels, inside the circle; the 20.5 below are 41, outside.
    press(kKnob0Centre + juce::Point<float>(20.0f, 0.0f));
    EXPECT_EQ(Probe::dragKnob(*view), 0);
    release(kKnob0Centre, kKnob0Centre);
    EXPECT_EQ(Probe::dragKnob(*view), -1);
    press(kKnob0Centre + juce::Point<float>(20.5f, 0.0f));
    EXPECT_EQ(Probe::dragKnob(*view), -1);
}

TEST_F(PlayViewTest, KnobDragTurnsItsParameter)
{
    struct Case
    {
        float up;
        bool shift;
        float expected;
    };
    // 250 view pixels span the whole range, 1000 with Shift; the value stops at 1.
    const Case cases[] = { { 125.0f, false, 0.75f }, { 325.0f, false, 1.0f }, { 125.0f, true, 0.375f },
                           { -125.0f, false, 0.0f }, { 0.4f, false, 0.25f } };
    for (const auto& c : cases)
    {
        // Each case starts from 0.25, so the expected values do not depend on the case before.
        volume().setValueNotifyingHost(0.25f);
        press(kKnob0Centre);
        const auto to = kKnob0Centre - juce::Point<float>(0.0f, c.up);
        drag(kKnob0Centre, to, c.shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys::noModifiers);
        EXPECT_FLOAT_EQ(volume().getValue(), c.expected) << c.up << (c.shift ? " with Shift" : "");
        // The release ends the gesture before the next case presses again.
        release(kKnob0Centre, to);
    }
}

TEST_F(PlayViewTest, KnobDragIsOneGestureAndNeverPlaysKeys)
{
    GestureLog log;
    log.parameter = volume().getParameterIndex();
    processor->addListener(&log);
    press(kKnob0Centre);
    for (float up = 10.0f; up <= 50.0f; up += 10.0f)
        drag(kKnob0Centre, kKnob0Centre - juce::Point<float>(0.0f, up));
    // Dragging over the key band still turns the knob.
    drag(kKnob0Centre, { 600.0f, 530.0f });
    // View (600, 530) is picture (1200, 1060), inside the key band, yet no note is queued.
    release(kKnob0Centre, { 600.0f, 530.0f });
    processor->removeListener(&log);

    EXPECT_EQ(log.begun, 1);
    EXPECT_EQ(log.ended, 1);
    EXPECT_GT(log.changes, 0);
    EXPECT_FALSE(log.changedOutsideGesture);
    EXPECT_TRUE(queuedVelocities().empty());
}

TEST_F(PlayViewTest, DoubleClickReturnsKnobToDefaultInOneGesture)
{
    volume().setValueNotifyingHost(0.2f);
    // One tick copies the parameter into the frame: 0.2 gives frame 20.
    view->timerCallback();
    const int frameBefore = Probe::knobFrame(*view, 0);
    EXPECT_EQ(frameBefore, 20);

    GestureLog log;
    log.parameter = volume().getParameterIndex();
    processor->addListener(&log);
    view->mouseDoubleClick(mouseEvent(*view, kKnob0Centre));
    // A double-click off the knobs opens no gesture, so both counts stay at 1.
    view->mouseDoubleClick(mouseEvent(*view, { 100.0f, 100.0f })); // off the knobs: nothing
    processor->removeListener(&log);

    EXPECT_FLOAT_EQ(volume().getValue(), volume().getDefaultValue());
    EXPECT_EQ(log.begun, 1);
    EXPECT_EQ(log.ended, 1);
    EXPECT_FALSE(log.changedOutsideGesture);
    view->timerCallback();
    // Frame 70 is the default value shown after one tick, the same frame the view starts with in
    // the next test.
    EXPECT_EQ(Probe::knobFrame(*view, 0), 70);
}

TEST_F(PlayViewTest, KnobFramesFollowParametersChangedElsewhere)
{
    // Frame = round(100 x value), halves to even.
    EXPECT_EQ(Probe::knobFrame(*view, 0), 70);
    processor->apvts.getParameter("reverb")->setValueNotifyingHost(0.125f);
    processor->apvts.getParameter("chorus")->setValueNotifyingHost(1.0f);
    // Frames change only on a tick, so knob 7 still shows 0 after reverb changed.
    EXPECT_EQ(Probe::knobFrame(*view, 7), 0);
    view->timerCallback();
    EXPECT_EQ(Probe::knobFrame(*view, 7), 12); // 12.5
    EXPECT_EQ(Probe::knobFrame(*view, 5), 100);
    // "tremRate" (knob 3): 5 on 0.5..12.
    EXPECT_EQ(Probe::knobFrame(*view, 3), 39);
}

TEST_F(PlayViewTest, HoverFollowsTheMouseOverKnobs)
{
    view->mouseMove(mouseEvent(*view, kKnob0Centre));
    EXPECT_EQ(Probe::hoverKnob(*view), 0);
    // View 321.5 is picture 643, knob 1's centre.
    view->mouseMove(mouseEvent(*view, { 321.5f, 469.0f })); // knob 1's centre
    EXPECT_EQ(Probe::hoverKnob(*view), 1);
    view->mouseMove(mouseEvent(*view, { 100.0f, 100.0f }));
    EXPECT_EQ(Probe::hoverKnob(*view), -1);
    view->mouseMove(mouseEvent(*view, kKnob0Centre));
    // Leaving the view clears the hover even though the last move was over a knob.
    view->mouseExit(mouseEvent(*view, kKnob0Centre));
    EXPECT_EQ(Probe::hoverKnob(*view), -1);
}

class PlayViewFullSizeTest : public PlayViewTest
{
protected:
    // At 3200 x 1800 view pixels are picture pixels.
    void SetUp() override { view->setSize(kPictureWidth, kPictureHeight); }

    static juce::Point<float> at(int x, int bandRow)
    {
        // Key map column x and band row r sit at view (x, 1000 + r) at full size.
        return { static_cast<float>(x), static_cast<float>(kBandY + bandRow) };
    }
};

TEST_F(PlayViewFullSizeTest, VelocityFollowsDepthIntoTheBand)
{
    ASSERT_TRUE(keyMap().isValid());
    // The top row of a black key plays softest.
    const int black = 30;
    const int blackColumn = columnOf(black, 0);
    ASSERT_GE(blackColumn, 0);
    press(at(blackColumn, 0));
    EXPECT_EQ(Probe::heldNote(*view), black);
    release(at(blackColumn, 0), at(blackColumn, 0));
    // 0.35 x 127 = 44.45 is sent as 44.
    EXPECT_EQ(queuedVelocities(), std::vector<int> { 44 });

    // The lowest row of a white key: 0.35 + 0.6 x 171/206.
    const int white = 28;
    const int whiteColumn = columnOf(white, 171);
    ASSERT_GE(whiteColumn, 0);
    press(at(whiteColumn, 171));
    EXPECT_EQ(Probe::heldNote(*view), white);
    release(at(whiteColumn, 171), at(whiteColumn, 171));
    // 0.35 + 0.6 x 171/206 is about 0.848, and 0.848 x 127 is about 107.7, sent as 108.
    EXPECT_EQ(queuedVelocities(), std::vector<int> { 108 });
}

TEST_F(PlayViewFullSizeTest, NoKeyBelowTheKeysOrOutsideTheBand)
{
    NoteLog log;
    processor->keyboardState.addListener(&log);
    // Every tenth column, every band row below the keys (172..205), and the rows just above and
    // below the band (-1 and 206).
    for (int x = 5; x < kPictureWidth; x += 10)
    {
        for (int row = 172; row <= 205; ++row)
        {
            press(at(x, row));
            release(at(x, row), at(x, row));
        }
        press(at(x, -1));
        release(at(x, -1), at(x, -1));
        press(at(x, 206));
        release(at(x, 206), at(x, 206));
    }
    press({ -0.5f, 1050.0f }); // truncates to column 0: still the picture
    release({ -0.5f, 1050.0f }, { -0.5f, 1050.0f });
    // Left pressed on purpose: a press outside the picture holds no note.
    press({ -1.0f, 1050.0f });
    processor->keyboardState.removeListener(&log);

    const int leftmost = noteAt(0, 50);
    // Only the press at column 0 may sound, and only if the key map has a note at row 50 there.
    const auto expected = leftmost != 0 ? std::vector<int> { leftmost, -leftmost } : std::vector<int> {};
    EXPECT_EQ(log.events, expected);
    EXPECT_EQ(Probe::heldNote(*view), -1);
}

TEST_F(PlayViewFullSizeTest, GlissandoReleasesEachKeyAsTheNextStarts)
{
    // F on its lower part, up over F#, down onto G.
    const int whiteRow = 130, blackRow = 60;
    const int first = columnOf(29, whiteRow), black = columnOf(30, blackRow), next = columnOf(31, whiteRow);
    ASSERT_TRUE(first >= 0 && black >= 0 && next >= 0);

    NoteLog log;
    processor->keyboardState.addListener(&log);
    const auto start = at(first, whiteRow);
    press(start);
    drag(start, at(first + 1, whiteRow + 1)); // within the key: no new strike
    drag(start, at(black, blackRow));
    drag(start, at(next, whiteRow));
    drag(start, at(next + 1, whiteRow + 20));
    drag(start, at(next, 190)); // off the keys
    drag(start, at(next, whiteRow)); // and back
    release(start, at(next, whiteRow));
    processor->keyboardState.removeListener(&log);

    // The drag within the key strikes nothing; each new key releases the one before; leaving the
    // keys releases 31, coming back strikes it again, and the release ends it.
    EXPECT_EQ(log.events, (std::vector<int> { 29, -29, 30, -30, 31, -31, 31, -31 }));
    EXPECT_EQ(Probe::heldNote(*view), -1);
    // The mask 0xffff covers all 16 channels, so no note is left on anywhere.
    for (int note = 0; note < 128; ++note)
        EXPECT_FALSE(processor->keyboardState.isNoteOnForChannels(0xffff, note)) << note;
}

TEST_F(PlayViewFullSizeTest, ClosingDuringAPressLeavesNothingHanging)
{
    const int column = columnOf(28, 130);
    ASSERT_GE(column, 0);
    press(at(column, 130));
    // Notes from the view are played on channel 1.
    ASSERT_TRUE(processor->keyboardState.isNoteOnForChannels(1, 28));
    // Destroying the view while a key is held must release its note.
    view.reset();
    EXPECT_FALSE(processor->keyboardState.isNoteOnForChannels(0xffff, 28));

    GestureLog log;
    log.parameter = volume().getParameterIndex();
    processor->addListener(&log);
    view = std::make_unique<PlayView>(*processor);
    view->setSize(kPictureWidth, kPictureHeight);
    // At full size (534, 938) is knob 0's centre, so this press opens a volume gesture that the
    // view's destruction must end.
    press({ 534.0f, 938.0f });
    view.reset();
    processor->removeListener(&log);
    EXPECT_EQ(log.begun, 1);
    EXPECT_EQ(log.ended, 1);
}

// Stands in for the view's image cache to record what the view asks to repaint.
struct RepaintLog : juce::CachedComponentImage
{
    // Areas in the order the view asked for them; everything records a request for the whole view.
    std::vector<juce::Rectangle<int>> areas;
    bool everything = false;

    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        everything = true;
        return false;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.push_back(area);
        return false;
    }
    void releaseResources() override {}

    std::vector<juce::Rectangle<int>> take()
    {
        auto taken = std::move(areas);
        // A moved-from vector's contents are unspecified, so it is cleared explicitly before new
        // requests come in.
        areas.clear();
        return taken;
    }
};

TEST_F(PlayViewTest, RepaintsOnlyWhatChanged)
{
    using Rects = std::vector<juce::Rectangle<int>>;
    auto* log = new RepaintLog;
    // The view takes ownership, so the test never deletes log.
    view->setCachedComponentImage(log); // the view owns it
    view->setVisible(true);
    // Making the view visible can ask for a full repaint; resetting the flag lets the final check
    // see only later requests.
    log->everything = false;
    // Nothing changed since construction, so a tick repaints nothing.
    view->timerCallback();
    EXPECT_TRUE(log->take().empty());

    // Middle C lies on strips 23 to 25 (picture columns 1443, 1468, 1476, 1540):
    // each scaled by 0.5, widened to whole pixels and grown by one.
    processor->keyboardState.noteOn(1, 60, 0.5f);
    view->timerCallback();
    // Columns 1443..1468 halve to 721.5..734, widen to 721..734 and grow to 720..735, width 15;
    // rows 1000..1206 give 499..604 the same way, height 105.
    EXPECT_EQ(log->take(), (Rects { { 720, 499, 15, 105 }, { 733, 499, 6, 105 }, { 737, 499, 34, 105 } }));
    view->timerCallback();
    // The same keys still held: the second tick repaints nothing.
    EXPECT_TRUE(log->take().empty());

    // A hover change repaints the old and the new label box.
    view->mouseMove(mouseEvent(*view, kKnob0Centre));
    EXPECT_EQ(log->take(), (Rects { { 172, 495, 190, 22 } }));
    // Moving within the same knob leaves the hover as it is, so nothing is repainted.
    view->mouseMove(mouseEvent(*view, kKnob0Centre + juce::Point<float>(1.0f, 1.0f)));
    EXPECT_TRUE(log->take().empty());

    // A knob whose frame changes repaints its cell and, while labelled, its label.
    volume().setValueNotifyingHost(0.5f);
    view->timerCallback();
    // The 90-pixel cell at 489 halves to 244.5..289.5, widens to 244..290 and grows to 243..291,
    // width 48; the label box follows because knob 0 is hovered.
    EXPECT_EQ(log->take(), (Rects { { 243, 445, 48, 48 }, { 172, 495, 190, 22 } }));
    // 50.4 rounds to the same frame 50, so the tick repaints nothing.
    volume().setValueNotifyingHost(0.504f); // still frame 50
    view->timerCallback();
    EXPECT_TRUE(log->take().empty());
    EXPECT_FALSE(log->everything);
}

TEST_F(PlayViewTest, StripsShowTheCombinationOfTheirKeys)
{
    struct Case
    {
        std::vector<int> notes;
        int strip;
        int state;
    };
    // White keys carry bits 1, 2, 4 upward from note 28, black keys 8.
    const Case cases[] = {
        { { 32, 33 }, 3, 9 },      // G# over A
        { { 29, 30 }, 2, 10 },     // F and F#
        { { 30, 31 }, 2, 12 },     // F# and G
        { { 29, 30, 31 }, 2, 14 },
        { { 48 }, 13, 1 },         // the one-pixel strip under C
        { { 100 }, 56, 1 },
    };
    for (const auto& c : cases)
    {
        for (const int note : c.notes)
            processor->keyboardState.noteOn(1, note, 0.5f);
        view->timerCallback();
        EXPECT_EQ(Probe::stripState(*view, c.strip), c.state) << "strip " << c.strip;
        // Channel 0 turns notes off on all channels; the next tick must clear every strip.
        processor->keyboardState.allNotesOff(0);
        view->timerCallback();
        for (size_t strip = 0; strip < Probe::stripCount(*view); ++strip)
            EXPECT_EQ(Probe::stripState(*view, static_cast<int>(strip)), 0) << strip;
    }
}

TEST_F(PlayViewTest, NoteFromOutsideLightsItsStripsWithinOneTick)
{
    // 57 strips, numbered 0 to 56.
    ASSERT_EQ(Probe::stripCount(*view), 57u);
    // Any channel counts: MIDI input plays on all of them.
    processor->keyboardState.noteOn(9, 48, 0.7f);
    // The note shows only after the next tick.
    EXPECT_EQ(Probe::stripState(*view, 12), 0);
    view->timerCallback();
    for (int strip = 0; strip < 57; ++strip)
        EXPECT_EQ(Probe::stripState(*view, strip), strip >= 12 && strip <= 14 ? 1 : 0) << strip;
    processor->keyboardState.noteOff(9, 48, 0.0f);
    view->timerCallback();
    EXPECT_EQ(Probe::stripState(*view, 12), 0);
}

TEST_F(PlayViewFullSizeTest, PaintShowsTheSpriteRowOfAHeldStrip)
{
    const auto sprite = juce::ImageCache::getFromMemory(BinaryData::keyband_states_png, BinaryData::keyband_states_pngSize);
    const auto background = juce::ImageCache::getFromMemory(BinaryData::instrument_png, BinaryData::instrument_pngSize);
    // The sprite stacks one 206-row copy of the band per strip state, so state s starts at row 206
    // x s.
    ASSERT_TRUE(sprite.isValid() && background.isValid());

    // Strip 2 (439..505) with F and F# held shows sprite row 10.
    processor->keyboardState.noteOn(1, 29, 0.5f);
    processor->keyboardState.noteOn(1, 30, 0.5f);
    view->timerCallback();
    // Columns 440..503 lie inside strip 2, away from its edges.
    const juce::Rectangle<int> area { 440, 1000, 64, 206 };
    const auto shot = view->createComponentSnapshot(area, true, 1.0f);
    int differing = 0, fromBackground = 0;
    for (int y = 0; y < area.getHeight(); y += 3)
        for (int x = 0; x < area.getWidth(); x += 3)
        {
            const auto shown = shot.getPixelAt(x, y);
            const auto wanted = sprite.getPixelAt(area.getX() + x, 10 * 206 + y);
            const auto plain = background.getPixelAt(area.getX() + x, area.getY() + y);
            // A pixel counts as wrong when its red and green differ from the sprite by more than 6
            // in all.
            differing += std::abs(shown.getRed() - wanted.getRed()) + std::abs(shown.getGreen() - wanted.getGreen()) > 6;
            // Counts pixels still showing the plain background where the sprite looks different.
            fromBackground += shown == plain && plain != wanted;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(fromBackground, 0);
}

TEST_F(PlayViewTest, HeldKeyShowsNoSeamWhereItsStripsMeet)
{
    // Low C covers strips 12 to 14, which meet at picture columns 1071 and
    // 1072; at half size the first falls between two view pixels.
    processor->keyboardState.noteOn(1, 48, 0.5f);
    view->timerCallback();
    const juce::Rectangle<int> area { 528, 560, 16, 1 }; // picture row 1120, the key's lower part
    const auto shot = view->createComponentSnapshot(area, true, 1.0f);
    auto level = [&shot](int viewX) { return shot.getPixelAt(viewX - 528, 0).getPerceivedBrightness(); };
    // The mean of pixels clear of the meeting columns, two on each side, is the level the seam
    // must match.
    const float around = (level(531) + level(532) + level(539) + level(540)) / 4.0f;
    for (const int x : { 534, 535, 536, 537 })
        EXPECT_NEAR(level(x), around, 0.02f) << x;
}

TEST_F(PlayViewTest, LabelShowsUnderTheHoveredKnob)
{
    const auto box = Probe::labelBox(*view, 0);
    const auto before = view->createComponentSnapshot(box, true, 1.0f);
    view->mouseMove(mouseEvent(*view, kKnob0Centre));
    const auto after = view->createComponentSnapshot(box, true, 1.0f);
    int white = 0, changed = 0;
    for (int y = 0; y < box.getHeight(); ++y)
        for (int x = 0; x < box.getWidth(); ++x)
        {
            white += after.getPixelAt(x, y).getBrightness() > 0.9f;
            changed += after.getPixelAt(x, y) != before.getPixelAt(x, y);
        }
    // The 190 x 22 box has 4180 pixels, so more than 2090 must change.
    EXPECT_GT(white, 20); // the text
    EXPECT_GT(changed, box.getWidth() * box.getHeight() / 2);
}

} // namespace
