// The keys: ivory white keys and raised black keys, lit from the upper left,
// each drawn at rest or pressed. A pressed key sinks a few pixels, darkens
// and falls into the shadow of its neighbours, all within its own outline.
#include "tools/art/Art.h"

#include "tools/art/ArtLayout.h"
#include "tools/art/Texture.h"

namespace art
{

namespace
{

using juce::Colour;
using juce::ColourGradient;
using juce::Graphics;
using juce::Rectangle;

// Band rows of the white key's parts: top face, rounded front edge, front lip.
constexpr float whiteTop = float(whiteTopRow);
constexpr float whiteEdgeRow = 148.0f;
constexpr float whiteLipRow = 153.0f;
constexpr float whiteEnd = float(whiteBottomRow + 1);
constexpr float blackEnd = float(blackBottomRow + 1);
constexpr float blackFrontRow = 78.0f;   // where the black key's top face turns into its sloped front
constexpr float whiteSink = 4.0f, blackSink = 3.0f;

const Colour ivoryBack { 0xffd3cab7 }, ivory { 0xffece5d4 }, ivoryFront { 0xfff5f0e4 };
const Colour lipTop { 0xffdbd1bd }, lipBottom { 0xffb7ab93 };
const Colour gap { 0xff2a241e };
const Colour ebonyBack { 0xff0c0c0d }, ebony { 0xff1b1a1b }, ebonySheen { 0xff4a4646 };
const Colour ebonyFrontTop { 0xff3a3737 }, ebonyFrontBottom { 0xff141313 };

void fillVertical(Graphics& g, Rectangle<float> r, Colour top, Colour bottom)
{
    g.setGradientFill(ColourGradient(top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false));
    g.fillRect(r);
}

void fillHorizontal(Graphics& g, Rectangle<float> r, Colour left, Colour right)
{
    g.setGradientFill(ColourGradient(left, r.getX(), 0.0f, right, r.getRight(), 0.0f, false));
    g.fillRect(r);
}

void paintWhiteKey(Graphics& g, Span span, bool down)
{
    const float x0 = float(span.x0), w = float(span.x1 - span.x0);
    const float sink = down ? whiteSink : 0.0f;
    juce::Graphics::ScopedSaveState clip(g);
    g.reduceClipRegion(Rectangle<float>(x0, whiteTop, w, whiteEnd - whiteTop).toNearestInt());

    // The opening the key uncovers when it sinks.
    g.setColour(Colour(0xff15110e));
    g.fillRect(x0, whiteTop, w, sink + 1.0f);

    const float top = whiteTop + sink;
    ColourGradient face(ivoryBack, 0.0f, top, ivoryFront, 0.0f, whiteEdgeRow + sink, false);
    face.addColour(0.18, ivory);
    g.setGradientFill(face);
    g.fillRect(x0, top, w, whiteEdgeRow + sink - top);
    // Shade under the rail at the back of the key.
    fillVertical(g, { x0, top, w, 16.0f }, Colour(0x70000000), Colour(0x00000000));

    // Rounded front edge catching the light, then the lip's front face.
    fillVertical(g, { x0, whiteEdgeRow + sink, w, whiteLipRow - whiteEdgeRow }, Colour(0xfffcf9f2), lipTop);
    fillVertical(g, { x0, whiteLipRow + sink, w, whiteEnd - whiteLipRow }, lipTop, lipBottom);
    g.setColour(Colour(0xff5a5046));
    g.fillRect(x0, whiteEnd - 1.0f + sink, w, 1.0f);

    // Bevelled sides and the dark gap to the next key.
    g.setColour(Colour(0x50ffffff));
    g.fillRect(x0 + 1.0f, top, 1.0f, whiteEnd - top);
    g.setColour(Colour(0x30000000));
    g.fillRect(x0 + w - 3.0f, top, 1.0f, whiteEnd - top);
    g.setColour(Colour(0x70000000));
    g.fillRect(x0 + w - 2.0f, top, 1.0f, whiteEnd - top);
    g.setColour(gap);
    g.fillRect(x0 + w - 1.0f, whiteTop, 1.0f, whiteEnd - whiteTop);

    if (down)
    {
        // Darker, and in the shadow of the keys still up on either side.
        g.setColour(Colour(0x2a20140a));
        g.fillRect(x0, top, w, whiteEnd - top);
        fillHorizontal(g, { x0, whiteTop, 6.0f, whiteEnd - whiteTop }, Colour(0x90000000), Colour(0x00000000));
        fillHorizontal(g, { x0 + w - 7.0f, whiteTop, 6.0f, whiteEnd - whiteTop }, Colour(0x00000000), Colour(0x70000000));
        fillVertical(g, { x0, top, w, 14.0f }, Colour(0x90000000), Colour(0x00000000));
    }
}

// The soft shadow a black key throws onto the white keys right of and in
// front of it; longer on a white key that is down.
void paintBlackShadow(Graphics& g, Span black, Span white, bool whiteDown)
{
    juce::Graphics::ScopedSaveState clip(g);
    g.reduceClipRegion(Rectangle<int>(white.x0, whiteTopRow, white.x1 - white.x0, whiteBottomRow + 1 - whiteTopRow));
    const float extra = whiteDown ? whiteSink + 3.0f : 0.0f;
    const float x0 = float(black.x0), x1 = float(black.x1);
    fillHorizontal(g, { x1, whiteTop, 9.0f + extra, blackEnd + 4.0f + extra - whiteTop }, Colour(0x78000000), Colour(0x00000000));
    fillVertical(g, { x0 + 2.0f, blackEnd, x1 - x0 + 4.0f + extra, 8.0f + extra }, Colour(0x80000000), Colour(0x00000000));
    fillHorizontal(g, { x0 - 3.0f, whiteTop, 3.0f, blackEnd - whiteTop }, Colour(0x00000000), Colour(0x50000000));
}

void paintBlackKey(Graphics& g, Span span, bool down)
{
    const float x0 = float(span.x0), w = float(span.x1 - span.x0);
    const float sink = down ? blackSink : 0.0f;
    juce::Graphics::ScopedSaveState clip(g);
    g.reduceClipRegion(Rectangle<float>(x0, 0.0f, w, blackEnd).toNearestInt());

    g.setColour(Colour(0xff050505));
    g.fillRect(x0, 0.0f, w, blackEnd);

    const float front = blackFrontRow + sink;
    constexpr float side = 3.0f; // bevelled sides of the top face
    // Sides of the key body.
    fillVertical(g, { x0, sink, side, front - sink }, Colour(0xff1a1a1b), Colour(0xff2c2a2a));
    fillVertical(g, { x0 + w - side, sink, side, front - sink }, Colour(0xff080808), Colour(0xff121212));
    // Top face, brighter toward the front where the light reaches it.
    ColourGradient top(ebonyBack, 0.0f, sink, ebony, 0.0f, front, false);
    top.addColour(0.82, down ? ebony : ebonySheen);
    g.setGradientFill(top);
    g.fillRect(x0 + side, sink, w - 2.0f * side, front - sink);
    // A long soft highlight along the top face's left third.
    fillHorizontal(g, { x0 + side + 3.0f, sink + 8.0f, 8.0f, front - sink - 12.0f }, Colour(down ? 0x10ffffff : 0x22ffffff), Colour(0x00ffffff));
    // Sloped front face.
    fillVertical(g, { x0 + 1.0f, front, w - 2.0f, blackEnd - front }, down ? ebonyFrontTop.darker(0.4f) : ebonyFrontTop, ebonyFrontBottom);
    g.setColour(Colour(0x60ffffff));
    g.fillRect(x0 + side, front, w - 2.0f * side, 1.0f);

    if (down)
    {
        g.setColour(Colour(0xff020202));
        g.fillRect(x0, 0.0f, w, sink);
        fillVertical(g, { x0, sink, w, 10.0f }, Colour(0xa0000000), Colour(0x00000000));
    }
}

} // namespace

juce::Image paintBand(const juce::Image& body, const std::function<bool(int note)>& pressed)
{
    juce::Image band = body.getClippedImage({ 0, bandY, frameWidth, bandHeight }).createCopy();
    {
        Graphics g(band);
        for (int note = lowestNote; note <= highestNote; ++note)
            if (! isBlack(note))
                paintWhiteKey(g, keyColumns(note), pressed(note));
        for (int note = lowestNote; note <= highestNote; ++note)
            if (isBlack(note))
                for (int white : { note - 1, note + 1 })
                    paintBlackShadow(g, keyColumns(note), keyColumns(white), pressed(white));
        for (int note = lowestNote; note <= highestNote; ++note)
            if (isBlack(note))
                paintBlackKey(g, keyColumns(note), pressed(note));
    }
    // Fine grain of the ivory; the same at every press, so only the key moves.
    addGrain(band, band.getBounds(), [](int x, int y) { return 1.6f * whiteNoise(x, y, 41u); },
             [](int x, int y) { const int n = keyAt(x, y); return n != 0 && ! isBlack(n); });
    return band;
}

std::vector<uint8_t> keyMapLevels()
{
    std::vector<uint8_t> levels(size_t(frameWidth) * size_t(bandHeight), 0);
    for (int note = lowestNote; note <= highestNote; ++note)
    {
        const auto span = keyColumns(note);
        const int top = isBlack(note) ? blackTopRow : whiteTopRow;
        const int bottom = isBlack(note) ? blackBottomRow : whiteBottomRow;
        for (int row = top; row <= bottom; ++row)
            for (int x = span.x0; x < span.x1; ++x)
                if (keyAt(x, row) == note)
                    levels[size_t(row) * size_t(frameWidth) + size_t(x)] = uint8_t(note);
    }
    return levels;
}

} // namespace art
