/*
 * Draws the instrument picture scaled to the view's width and turns mouse input into notes and
 * knob moves. The layout of key band strips, per-note strip bits, knob positions and film-strip
 * frames is read once from embedded JSON and images in the constructor. Presses on the band send
 * note on and off to the processor's keyboard state, while presses on a knob open a host gesture
 * that vertical drags feed. A 60 Hz timer reads the keyboard state and parameters back into cached
 * strip masks and knob frames, repaints only what changed, and paint draws from those caches.
 */
#include "editor/PlayView.h"

#include <algorithm>
#include <cmath>

#include "BinaryData.h"
#include "editor/Geometry.h"
#include "processor/MarloAudioProcessor.h"

namespace
{

// The parameter each knob turns, in the knob layout's order.
constexpr const char* kKnobParamIds[PlayView::kKnobs] = {
    "volume", "bassBoost", "korvoOvertone", "tremRate", "tremDepth", "chorus", "drive", "reverb",
};

constexpr int kMidiChannel = 1;
// A mask with a bit for each MIDI channel, so keys light for notes held on any channel, not only
// those the mouse plays on channel 1.
constexpr int kAllChannels = 0xffff;
constexpr int kLowestMidiNote = 0;
constexpr int kHighestMidiNote = 127;

// A knob grabs the mouse within this share of its cell from its centre.
constexpr float kGrabRadius = 0.45f;

// Velocity from where the key is struck: soft at the top of the band, hard at
// its bottom.
constexpr float kTopVelocity = 0.35f;
// A strike at the band's top gives 0.35, halfway down 0.65 and at the bottom 0.95.
constexpr float kVelocitySpan = 0.6f;

// View pixels of vertical drag that turn a knob through its whole range.
constexpr float kDragSpan = 250.0f;
// A 100 pixel drag moves a knob by 0.4 normally and by 0.1 with shift held.
constexpr float kFineDragSpan = 1000.0f;

// The label under a knob, in view pixels relative to the knob's bottom centre.
constexpr int kLabelHalfWidth = 95;
constexpr int kLabelGap = 3;
constexpr int kLabelHeight = 22;
constexpr int kLabelInset = 6;
constexpr float kLabelCorner = 4.0f;
constexpr float kLabelFontHeight = 13.0f;
constexpr int kLabelNameLength = 32;
const juce::Colour kLabelFill { 0xc7000000 };

constexpr int kTimerHz = 60;

juce::Image decode(const char* data, int size)
{
    return juce::ImageCache::getFromMemory(data, size);
}

juce::var parseJson(const char* data, int size)
{
    return juce::JSON::parse(juce::String::createStringFromData(data, size));
}

} // namespace

PlayView::PlayView(MarloAudioProcessor& p) : processor(p)
{
    background = decode(BinaryData::instrument_png, BinaryData::instrument_pngSize);
    bandImage = decode(BinaryData::keyband_states_png, BinaryData::keyband_states_pngSize);
    keyMap = decode(BinaryData::keymap_png, BinaryData::keymap_pngSize);
    knobImage = decode(BinaryData::knobs_png, BinaryData::knobs_pngSize);

    // Values are in full-size picture pixels: the frame size that scale() divides by, the band's
    // top and height, strips as [x0, x1] pairs, and for each note number a list of [strip, bit]
    // pairs.
    const auto keyboard = parseJson(BinaryData::keyboard_layout_json, BinaryData::keyboard_layout_jsonSize);
    frameWidth = keyboard["frame"][0];
    frameHeight = keyboard["frame"][1];
    bandY = keyboard["band_y"];
    bandHeight = keyboard["band_height"];
    if (const auto* stripList = keyboard["strips"].getArray())
        for (const auto& strip : *stripList)
            strips.push_back({ static_cast<int32_t>(strip[0]), static_cast<int32_t>(strip[1]) });
    // One lit-bit mask per strip; zero means the strip shows the plain background.
    stripState.assign(strips.size(), 0);
    if (auto* keys = keyboard["keys"].getDynamicObject())
        for (const auto& key : keys->getProperties())
            if (const auto* pairs = key.value.getArray())
                for (const auto& pair : *pairs)
                    keyBits[key.name.toString().getIntValue()].emplace_back(static_cast<int>(pair[0]),
                                                                             static_cast<int>(pair[1]));

    const auto knobs = parseJson(BinaryData::knob_layout_json, BinaryData::knob_layout_jsonSize);
    frames = knobs["frames"];
    cell = knobs["cell"];
    for (int i = 0; i < kKnobs; ++i)
        knobPos[static_cast<size_t>(i)] = { static_cast<int>(knobs["knobs"][i]["x"]),
                                            static_cast<int>(knobs["knobs"][i]["y"]) };

    for (int i = 0; i < kKnobs; ++i)
        knobParams[static_cast<size_t>(i)] = processor.apvts.getParameter(kKnobParamIds[i]);
    // Seeded from the current values, so the first timer tick repaints only knobs that have moved
    // since.
    for (int i = 0; i < kKnobs; ++i)
        knobFrame[static_cast<size_t>(i)] = frameFor(i);

    startTimerHz(kTimerHz);
}

PlayView::~PlayView()
{
    // Closing the editor during a press must not leave a key sounding or a
    // gesture open in the host.
    if (heldNote >= 0)
        processor.keyboardState.noteOff(kMidiChannel, heldNote, 0.0f);
    if (dragKnob >= 0)
        if (auto* parameter = knobParams[static_cast<size_t>(dragKnob)])
            parameter->endChangeGesture();
}

float PlayView::scale() const
{
    // Height is not consulted: a 1600-wide view on a 3200-wide frame gives 0.5, and every picture
    // coordinate is multiplied by it.
    return static_cast<float>(getWidth()) / static_cast<float>(frameWidth);
}

int PlayView::frameFor(int knob) const
{
    const auto* parameter = knobParams[static_cast<size_t>(knob)];
    const float value = parameter != nullptr ? parameter->getValue() : 0.0f;
    // Maps the normalised value onto the film strip: with 101 frames, 0.5 picks frame 50, and a
    // missing parameter shows frame 0.
    return roundHalfEven(static_cast<float>(frames - 1) * value);
}

juce::Rectangle<int> PlayView::labelBox(int knob) const
{
    const float s = scale();
    const auto& pos = knobPos[static_cast<size_t>(knob)];
    const int cx = roundHalfEven(static_cast<float>(pos.x + cell / 2) * s);
    const int cy = roundHalfEven(static_cast<float>(pos.y + cell) * s);
    // The box has a fixed size in view pixels, centred under the scaled knob: a knob at (100, 200)
    // with 90-pixel cells at scale 0.5 has bottom centre (72, 145), so the box is 190×22 at (-23,
    // 148).
    return { cx - kLabelHalfWidth, cy + kLabelGap, 2 * kLabelHalfWidth, kLabelHeight };
}

void PlayView::repaintPicture(juce::Rectangle<int> pictureArea)
{
    const auto area = pictureArea.toFloat() * scale();
    // Picture coordinates are scaled to view pixels and grown by one pixel, so partly covered edge
    // pixels are redrawn too.
    repaint(area.getSmallestIntegerContainer().expanded(1));
}

int PlayView::knobAt(juce::Point<float> p) const
{
    // Takes picture coordinates; with 90-pixel cells the grab radius is 40.5, and where circles
    // overlap the lower-numbered knob wins.
    const float radius = kGrabRadius * static_cast<float>(cell);
    for (int i = 0; i < kKnobs; ++i)
    {
        const auto& pos = knobPos[static_cast<size_t>(i)];
        const juce::Point<float> centre { static_cast<float>(pos.x + cell / 2), static_cast<float>(pos.y + cell / 2) };
        if (centre.getDistanceFrom(p) < radius)
            return i;
    }
    return -1;
}

void PlayView::noteFromMouse(const juce::MouseEvent& e)
{
    const float s = scale();
    const float px = e.position.x / s;
    const float py = e.position.y / s;

    int note = -1;
    // The key map's rows start at the band's top, and its red channel holds the note number, with
    // 0 for no key.
    const int x = static_cast<int>(px);
    const int y = static_cast<int>(py) - bandY;
    if (x >= 0 && keyMap.isValid() && x < keyMap.getWidth() && y >= 0 && y < keyMap.getHeight())
    {
        const int grey = keyMap.getPixelAt(x, y).getRed();
        if (grey != 0)
            note = grey;
    }

    // Moving within a key never strikes it again.
    if (note == heldNote)
        return;
    // The previous note is released before heldNote is replaced, so at most one mouse note sounds,
    // and moving off the keys leaves -1.
    if (heldNote >= 0)
        processor.keyboardState.noteOff(kMidiChannel, heldNote, 0.0f);
    heldNote = note;
    if (note < 0)
        return;

    // Depth is measured from the band's top: with a 200-pixel band, a strike 50 pixels down gives
    // 0.35 + 0.6 × 0.25 = 0.5.
    const float depth = py - static_cast<float>(bandY);
    const float velocity = depth < 0.0f
        ? kTopVelocity
        : kTopVelocity + kVelocitySpan * std::min(depth / static_cast<float>(bandHeight), 1.0f);
    processor.keyboardState.noteOn(kMidiChannel, note, velocity);
}

void PlayView::mouseMove(const juce::MouseEvent& e)
{
    const int k = knobAt(e.position / scale());
    // Only a change of hovered knob repaints, and both the old and the new label boxes are
    // redrawn.
    if (k == hoverKnob)
        return;
    if (hoverKnob >= 0)
        repaint(labelBox(hoverKnob));
    hoverKnob = k;
    if (k >= 0)
        repaint(labelBox(k));
}

void PlayView::mouseExit(const juce::MouseEvent&)
{
    if (hoverKnob >= 0)
        repaint(labelBox(hoverKnob));
    hoverKnob = -1;
}

void PlayView::mouseDown(const juce::MouseEvent& e)
{
    // What the press lands on decides the whole gesture until release: a knob takes the drags,
    // otherwise the keys do.
    dragKnob = knobAt(e.position / scale());
    if (dragKnob < 0)
    {
        noteFromMouse(e);
        return;
    }
    if (auto* parameter = knobParams[static_cast<size_t>(dragKnob)])
    {
        parameter->beginChangeGesture();
        // Drags are measured from the press, so the start value is kept rather than stepping from
        // each event.
        dragStartValue = parameter->getValue();
    }
}

void PlayView::mouseDrag(const juce::MouseEvent& e)
{
    if (dragKnob < 0)
    {
        // A glissando: each new key releases the last one.
        noteFromMouse(e);
        return;
    }
    auto* parameter = knobParams[static_cast<size_t>(dragKnob)];
    if (parameter == nullptr)
        return;
    // Shift applies to the whole movement since the press.
    const float span = e.mods.isShiftDown() ? kFineDragSpan : kDragSpan;
    const int moved = roundHalfEven(e.position.y - e.mouseDownPosition.y);
    // Upward movement raises the value: starting at 0.5 and moving 50 pixels up gives 0.7, or 0.55
    // with shift.
    const float value = std::clamp(dragStartValue - static_cast<float>(moved) / span, 0.0f, 1.0f);
    parameter->setValueNotifyingHost(value);
}

void PlayView::mouseUp(const juce::MouseEvent&)
{
    // Ends the host gesture begun in mouseDown and releases any key the press or a glissando left
    // sounding.
    if (dragKnob >= 0)
    {
        if (auto* parameter = knobParams[static_cast<size_t>(dragKnob)])
            parameter->endChangeGesture();
        dragKnob = -1;
    }
    if (heldNote >= 0)
        processor.keyboardState.noteOff(kMidiChannel, heldNote, 0.0f);
    heldNote = -1;
}

void PlayView::mouseDoubleClick(const juce::MouseEvent& e)
{
    const int k = knobAt(e.position / scale());
    if (k < 0)
        return;
    if (auto* parameter = knobParams[static_cast<size_t>(k)])
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->getDefaultValue());
        parameter->endChangeGesture();
    }
}

void PlayView::paint(juce::Graphics& g)
{
    const float s = scale();
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);

    {
        // The scale transform is dropped when this scope ends, so the label below is drawn in
        // unscaled view pixels.
        juce::Graphics::ScopedSaveState picture(g);
        g.addTransform(juce::AffineTransform::scale(s));
        g.drawImageAt(background, 0, 0);
        // Neighbouring strips in the same state are drawn as one piece: drawn
        // apart, their shared edge falls between view pixels and the picture
        // beneath would show through as a faint line across a held key.
        for (size_t i = 0; i < strips.size();)
        {
            const int state = stripState[i];
            const int x0 = strips[i].x0;
            size_t end = i + 1;
            while (end < strips.size() && stripState[end] == state && strips[end].x0 == strips[end - 1].x1)
                ++end;
            const int w = strips[end - 1].x1 - x0;
            // The band image stacks one row per state, each bandHeight high, so a strip with bits
            // 1 and 2 set copies row 3; state 0 draws nothing and leaves the background.
            if (state != 0 && w > 0)
                g.drawImage(bandImage, x0, bandY, w, bandHeight, x0, state * bandHeight, w, bandHeight);
            i = end;
        }
        for (int i = 0; i < kKnobs; ++i)
        {
            const auto& pos = knobPos[static_cast<size_t>(i)];
            // The knob sheet has one column per knob and one row per frame, each a cell square.
            g.drawImage(knobImage, pos.x, pos.y, cell, cell, i * cell, knobFrame[static_cast<size_t>(i)] * cell, cell, cell);
        }
    }

    const int k = dragKnob >= 0 ? dragKnob : hoverKnob;
    if (k < 0)
        return;
    const auto* parameter = knobParams[static_cast<size_t>(k)];
    if (parameter == nullptr)
        return;
    const auto box = labelBox(k);
    g.setColour(kLabelFill);
    g.fillRoundedRectangle(box.toFloat(), kLabelCorner);
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(kLabelFontHeight));
    g.drawFittedText(parameter->getName(kLabelNameLength) + "  " + parameter->getCurrentValueAsText(),
                     box.reduced(kLabelInset, 0), juce::Justification::centred, 1, 0.0f);
}

void PlayView::timerCallback()
{
    // Each held note ORs its bits into the strips it covers, so keys sharing a strip combine into
    // one state.
    std::vector<int> fresh(strips.size(), 0);
    for (const auto& [note, bits] : keyBits)
    {
        if (note < kLowestMidiNote || note > kHighestMidiNote)
            continue;
        if (!processor.keyboardState.isNoteOnForChannels(kAllChannels, note))
            continue;
        for (const auto& [strip, bit] : bits)
            if (strip >= 0 && static_cast<size_t>(strip) < fresh.size())
                fresh[static_cast<size_t>(strip)] |= bit;
    }

    for (size_t i = 0; i < strips.size(); ++i)
    {
        if (fresh[i] == stripState[i])
            continue;
        stripState[i] = fresh[i];
        repaintPicture({ strips[i].x0, bandY, strips[i].x1 - strips[i].x0, bandHeight });
    }

    for (int i = 0; i < kKnobs; ++i)
    {
        // Catches value changes from any source, such as host automation, a drag or a
        // double-click, and repaints the knob and any label showing it.
        const int f = frameFor(i);
        auto& shown = knobFrame[static_cast<size_t>(i)];
        if (f == shown)
            continue;
        shown = f;
        const auto& pos = knobPos[static_cast<size_t>(i)];
        repaintPicture({ pos.x, pos.y, cell, cell });
        if (i == hoverKnob || i == dragKnob)
            repaint(labelBox(i));
    }
}
