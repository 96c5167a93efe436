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
constexpr float whiteEdgeRow = 145.0f;
constexpr float whiteLipRow = 151.0f;
constexpr float whiteEnd = float(whiteBottomRow + 1);
constexpr float blackEnd = float(blackBottomRow + 1);
constexpr float blackFrontRow = 76.0f; // where the black key's top face turns into its sloped front
constexpr float blackBevel = 4.0f;     // the black key's tapered sides, seen from above
constexpr float whiteSink = 6.0f, blackSink = 7.0f;

const Colour ivoryBack { 0xffcfc5b0 }, ivory { 0xffebe3d0 }, ivoryFront { 0xfff6f1e5 };
const Colour edgeLight { 0xfffffcf5 };
const Colour lipTop { 0xffd6cbb4 }, lipBottom { 0xffa99c83 };
const Colour gap { 0xff221d18 };
const Colour opening { 0xff0d0b09 }; // what a sunk key uncovers behind it
const Colour ebonyBack { 0xff0a0a0b }, ebony { 0xff19181a }, ebonySheen { 0xff3c393a };
const Colour ebonyFrontTop { 0xff4a4646 }, ebonyFrontBottom { 0xff161515 };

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
    Graphics::ScopedSaveState clip(g);
    g.reduceClipRegion(Rectangle<int>(span.x0, whiteTopRow, span.x1 - span.x0, whiteBottomRow + 1 - whiteTopRow));

    g.setColour(opening);
    g.fillRect(x0, whiteTop, w, sink + 1.0f);

    const float top = whiteTop + sink, edge = whiteEdgeRow + sink, lip = whiteLipRow + sink;
    ColourGradient face(ivoryBack, 0.0f, top, ivoryFront, 0.0f, edge, false);
    face.addColour(0.2, ivory);
    g.setGradientFill(face);
    g.fillRect(x0, top, w, edge - top);
    // The rail's shade on the back of the key.
    fillVertical(g, { x0, top, w, 22.0f }, Colour(0x80000000), Colour(0x00000000));

    // Rounded front edge catching the light, then the lip's front face.
    fillVertical(g, { x0, edge, w, lip - edge }, edgeLight, lipTop);
    fillVertical(g, { x0, lip, w, whiteEnd - lip }, lipTop, lipBottom);
    g.setColour(Colour(0x60000000));
    g.fillRect(x0, whiteEnd - 1.0f, w, 1.0f);

    // Bevelled sides and the dark gap to the next key.
    g.setColour(Colour(0x60ffffff));
    g.fillRect(x0, top, 1.0f, whiteEnd - top);
    fillHorizontal(g, { x0 + w - 5.0f, top, 4.0f, whiteEnd - top }, Colour(0x00000000), Colour(0x48000000));
    g.setColour(gap);
    g.fillRect(x0 + w - 1.0f, whiteTop, 1.0f, whiteEnd - whiteTop);

    if (down)
    {
        // Darker, deeper in the rail's shade, and in the shade of the keys
        // still up on either side.
        g.setColour(Colour(0x403a2a18)); // a warm brown, so the ivory darkens without greying
        g.fillRect(x0, top, w, whiteEnd - top);
        fillVertical(g, { x0, top, w, 44.0f }, Colour(0x90000000), Colour(0x00000000));
        fillHorizontal(g, { x0, top, 3.0f, whiteEnd - top }, Colour(0x80000000), Colour(0x00000000));
        fillHorizontal(g, { x0 + w - 4.0f, top, 3.0f, whiteEnd - top }, Colour(0x00000000), Colour(0x60000000));
    }
}

// The soft shadow a black key throws onto the white keys right of and in
// front of it; it falls farther on a white key that is down.
void paintBlackShadow(Graphics& g, Span black, Span white, bool whiteDown)
{
    Graphics::ScopedSaveState clip(g);
    g.reduceClipRegion(Rectangle<int>(white.x0, whiteTopRow, white.x1 - white.x0, whiteBottomRow + 1 - whiteTopRow));
    const float reach = whiteDown ? 5.0f : 0.0f;
    juce::Path key;
    key.addRoundedRectangle(float(black.x0) + 3.0f, -20.0f, float(black.x1 - black.x0), blackEnd + 20.0f + 3.0f + reach, 4.0f);
    juce::DropShadow(Colour(0xa0000000), 9, { 4, 2 + int(reach) }).drawForPath(g, key);
}

void paintBlackKey(Graphics& g, Span span, bool down)
{
    const float x0 = float(span.x0), w = float(span.x1 - span.x0);
    const float sink = down ? blackSink : 0.0f;
    Graphics::ScopedSaveState clip(g);
    g.reduceClipRegion(Rectangle<int>(span.x0, blackTopRow, span.x1 - span.x0, blackBottomRow + 1 - blackTopRow));

    g.setColour(opening);
    g.fillRect(x0, 0.0f, w, blackEnd);

    const float front = blackFrontRow + sink;
    // Tapered sides: the lit left one, the right one in shade.
    fillVertical(g, { x0, sink, blackBevel, blackEnd - sink }, Colour(0xff1c1b1c), Colour(0xff333031));
    fillVertical(g, { x0 + w - blackBevel, sink, blackBevel, blackEnd - sink }, Colour(0xff070707), Colour(0xff0f0f0f));
    // Top face, brighter toward the front where the light reaches it.
    const Rectangle<float> topFace { x0 + blackBevel, sink, w - 2.0f * blackBevel, front - sink };
    ColourGradient face(ebonyBack, 0.0f, topFace.getY(), ebony, 0.0f, topFace.getBottom(), false);
    face.addColour(0.85, down ? ebony : ebonySheen);
    g.setGradientFill(face);
    g.fillRect(topFace);
    // A long soft reflection along the top face's left side.
    fillHorizontal(g, topFace.reduced(2.0f, 10.0f).withWidth(9.0f), Colour(down ? 0x08ffffff : 0x34ffffff), Colour(0x00ffffff));
    // Sloped front face and the edge between it and the top.
    const Rectangle<float> frontFace { x0 + 1.0f, front, w - 2.0f, blackEnd - front };
    fillVertical(g, frontFace, down ? ebonyFrontTop.darker(0.8f) : ebonyFrontTop, ebonyFrontBottom);
    g.setColour(Colour(down ? 0x20ffffff : 0x80ffffff));
    g.fillRect(topFace.getX(), front, topFace.getWidth(), 1.0f);
    g.setColour(Colour(0xff050505));
    g.fillRect(x0, blackEnd - 1.0f, w, 1.0f);

    if (down)
    {
        g.setColour(Colour(0xff030303));
        g.fillRect(x0, 0.0f, w, sink);
        fillVertical(g, { x0, sink, w, 16.0f }, Colour(0xb0000000), Colour(0x00000000));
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
    const auto& keys = keyMapLevels();
    addGrain(band, band.getBounds(), [](int x, int y) { return 1.6f * valueNoise(float(x), float(y), 3.0f, 3.0f, 41u); },
             [&keys](int x, int y) {
                 const int note = keys[size_t(y) * frameWidth + size_t(x)];
                 return note != 0 && ! isBlack(note);
             });
    return band;
}

const std::vector<uint8_t>& keyMapLevels()
{
    static const std::vector<uint8_t> levels = [] {
        std::vector<uint8_t> map(size_t(frameWidth) * size_t(bandHeight), 0);
        for (int row = 0; row < bandHeight; ++row)
            for (int x = 0; x < frameWidth; ++x)
                map[size_t(row) * frameWidth + size_t(x)] = uint8_t(keyAt(x, row));
        return map;
    }();
    return levels;
}

} // namespace art
