// The instrument seen from the front and a little above, on a dark stage:
// tolex body, chrome trim, name board, control panel, key bed, legs.
#include "tools/art/Art.h"

#include <tuple>
#include <utility>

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

// Body outline (picture pixels).
constexpr float bodyLeft = 250.0f, bodyRight = 2950.0f;
constexpr float lidBackY = 488.0f, lidFrontY = 604.0f, lidInset = 60.0f; // the lid's back edge is farther, so narrower
constexpr float trimBottom = 616.0f;
constexpr float nameBoardBottom = 858.0f;
constexpr float trimHalf = 5.0f; // the chrome strip between name board and front rail
constexpr float panelLeft = 352.0f, panelRight = 2848.0f, panelBottom = 998.0f;
constexpr float slipTop = float(bandY + whiteBottomRow + 1), slipBottom = float(bandY + bandHeight);
constexpr float lowerBottom = 1330.0f;
constexpr float floorY = 1585.0f;
constexpr float topCalm = 44.0f; // the preset bar lies over this

// Palette.
const Colour stageTop { 0xff0b0b0d }, stageMid { 0xff18171a }, floorFar { 0xff121113 }, floorNear { 0xff0c0b0c };
const Colour tolexLight { 0xff2a2827 }, tolexDark { 0xff111010 };
const Colour chromeLight { 0xffeeeef0 }, chromeMid { 0xff9a9a9e }, chromeDark { 0xff3c3c40 };
const Colour panelLight { 0xff48484b }, panelDark { 0xff2c2c2f };
const Colour engraving { 0xffd9d4c8 };
const Colour feltRed { 0xff6a1a1c };

const char* const knobLabels[knobCount] { "VOLUME", "BASS", "OVERTONE", "RATE", "DEPTH", "CHORUS", "DRIVE", "REVERB" };

void fillVertical(Graphics& g, Rectangle<float> r, Colour top, Colour bottom)
{
    g.setGradientFill(ColourGradient(top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false));
    g.fillRect(r);
}

void paintStage(Graphics& g)
{
    fillVertical(g, { 0, 0, float(frameWidth), floorY }, stageTop, stageMid);
    fillVertical(g, { 0, floorY, float(frameWidth), float(frameHeight) - floorY }, floorFar, floorNear);
    // A warm spot from above, behind the instrument.
    ColourGradient spot(Colour(0x26ffe2c0), 1600.0f, 820.0f, Colour(0x00ffe2c0), 1600.0f + 1700.0f, 820.0f, true);
    g.setGradientFill(spot);
    g.fillRect(0.0f, 0.0f, float(frameWidth), floorY);
    // The floor catches it too, in a pool under the instrument.
    ColourGradient pool(Colour(0x1effe2c0), 1600.0f, 1660.0f, Colour(0x00ffe2c0), 3000.0f, 1660.0f, true);
    g.setGradientFill(pool);
    g.fillRect(0.0f, floorY, float(frameWidth), float(frameHeight) - floorY);
    // Where the back wall meets the floor: a soft seam, no hard line.
    fillVertical(g, { 0.0f, floorY - 40.0f, float(frameWidth), 40.0f }, Colour(0x00000000), Colour(0x50000000));
    fillVertical(g, { 0.0f, floorY, float(frameWidth), 30.0f }, Colour(0x40000000), Colour(0x00000000));
    // Corners fall off into the dark.
    ColourGradient vignette(Colour(0x00000000), 1600.0f, 900.0f, Colour(0x90000000), 1600.0f + 2000.0f, 900.0f, true);
    vignette.addColour(0.6, Colour(0x00000000));
    g.setGradientFill(vignette);
    g.fillRect(0, 0, frameWidth, frameHeight);
    // The top edge stays calm and dark under the preset bar.
    fillVertical(g, { 0.0f, 0.0f, float(frameWidth), topCalm }, stageTop, stageTop);
    fillVertical(g, { 0.0f, topCalm, float(frameWidth), 260.0f }, stageTop, stageTop.withAlpha(0.0f));
}

void paintFloorShadow(Graphics& g)
{
    // Under the body: a wide soft shadow, darker toward its middle.
    for (int i = 0; i < 16; ++i)
    {
        const float grow = float(i) * 36.0f;
        g.setColour(juce::Colours::black.withAlpha(0.075f));
        g.fillEllipse(420.0f - grow, 1602.0f - grow * 0.10f, 2360.0f + 2.0f * grow, 70.0f + grow * 0.2f);
    }
    // Where the feet touch the floor.
    for (const auto& [cx, y, size] : { std::tuple { 450.0f, 1662.0f, 1.0f }, std::tuple { 2750.0f, 1662.0f, 1.0f },
                                       std::tuple { 640.0f, 1570.0f, 0.7f }, std::tuple { 2560.0f, 1570.0f, 0.7f } })
        for (int i = 0; i < 6; ++i)
        {
            const float r = size * (26.0f + 12.0f * float(i));
            g.setColour(juce::Colours::black.withAlpha(0.12f));
            g.fillEllipse(cx - r, y - r * 0.22f, 2.0f * r, r * 0.44f);
        }
}

// A chrome tube standing on the floor: a leg of the stand.
void paintLeg(Graphics& g, float cx, float top, float bottom, float topWidth, float bottomWidth, float brightness)
{
    juce::Path leg;
    leg.startNewSubPath(cx - topWidth / 2, top);
    leg.lineTo(cx + topWidth / 2, top);
    leg.lineTo(cx + bottomWidth / 2, bottom);
    leg.lineTo(cx - bottomWidth / 2, bottom);
    leg.closeSubPath();
    ColourGradient tube(chromeDark.withMultipliedBrightness(brightness), cx - topWidth / 2, 0.0f,
                        chromeDark.withMultipliedBrightness(brightness), cx + topWidth / 2, 0.0f, false);
    tube.addColour(0.22, chromeLight.withMultipliedBrightness(brightness));
    tube.addColour(0.45, chromeMid.withMultipliedBrightness(brightness));
    tube.addColour(0.8, chromeDark.withMultipliedBrightness(brightness * 0.7f));
    g.setGradientFill(tube);
    g.fillPath(leg);
    // Rubber glide.
    const float glideWidth = bottomWidth * 1.4f, glideHeight = 14.0f * brightness;
    g.setGradientFill(ColourGradient(Colour(0xff2a2a2a).withMultipliedBrightness(brightness), 0.0f, bottom - 4.0f,
                                     Colour(0xff050505), 0.0f, bottom - 4.0f + glideHeight, false));
    g.fillRoundedRectangle(cx - glideWidth / 2, bottom - 4.0f, glideWidth, glideHeight, 5.0f * brightness);
    // The socket the leg screws into under the body, and its shade on the tube.
    fillVertical(g, { cx - topWidth / 2, top, topWidth, 26.0f }, Colour(0xd0000000), Colour(0x00000000));
    const float socketWidth = topWidth * 1.6f;
    g.setGradientFill(ColourGradient(Colour(0xff3a3a3c).withMultipliedBrightness(brightness), cx - socketWidth / 2, 0.0f,
                                     Colour(0xff0c0c0d), cx + socketWidth / 2, 0.0f, false));
    g.fillRoundedRectangle(cx - socketWidth / 2, top - 2.0f, socketWidth, 14.0f, 3.0f);
}

void paintLegs(Graphics& g)
{
    paintLeg(g, 640.0f, lowerBottom, 1560.0f, 34.0f, 26.0f, 0.45f);
    paintLeg(g, 2560.0f, lowerBottom, 1560.0f, 34.0f, 26.0f, 0.45f);
    paintLeg(g, 450.0f, lowerBottom, 1650.0f, 46.0f, 34.0f, 1.0f);
    paintLeg(g, 2750.0f, lowerBottom, 1650.0f, 46.0f, 34.0f, 1.0f);

    // The front legs' faint reflections in the polished stage floor.
    constexpr float floorContact = 1664.0f, reflection = 80.0f;
    for (const float cx : { 450.0f, 2750.0f })
    {
        ColourGradient tube(Colour(0x18ffffff), cx - 17.0f, 0.0f, Colour(0x00ffffff), cx + 17.0f, 0.0f, false);
        tube.addColour(0.3, Colour(0x20ffffff));
        g.setGradientFill(tube);
        Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(Rectangle<float>(cx - 20.0f, floorContact, 40.0f, reflection).toNearestInt());
        g.fillRect(cx - 17.0f, floorContact, 34.0f, reflection);
        fillVertical(g, { cx - 20.0f, floorContact, 40.0f, reflection }, Colour(0x00000000), floorNear);
    }
}

// A chrome strip across the body's front.
void paintTrim(Graphics& g, float top, float bottom)
{
    ColourGradient trim(chromeLight, 0.0f, top, chromeDark, 0.0f, bottom, false);
    trim.addColour(0.35, chromeMid);
    trim.addColour(0.55, Colour(0xffd8d8dc));
    g.setGradientFill(trim);
    g.fillRect(bodyLeft, top, bodyRight - bodyLeft, bottom - top);
}

void paintLid(Graphics& g)
{
    juce::Path top;
    top.startNewSubPath(bodyLeft + lidInset, lidBackY);
    top.lineTo(bodyRight - lidInset, lidBackY);
    top.lineTo(bodyRight, lidFrontY);
    top.lineTo(bodyLeft, lidFrontY);
    top.closeSubPath();
    g.setGradientFill(ColourGradient(Colour(0xff151414), 0.0f, lidBackY, Colour(0xff2e2c2b), 0.0f, lidFrontY, false));
    g.fillPath(top);
    // The spot's long reflection on the lid.
    ColourGradient sheen(Colour(0x30fff4e4), 1600.0f, 560.0f, Colour(0x00fff4e4), 2900.0f, 560.0f, true);
    g.setGradientFill(sheen);
    g.fillPath(top);
    // Rounded back and side edges: lit on the left, in shade on the right.
    g.setColour(Colour(0x40ffffff));
    g.drawLine(bodyLeft + lidInset + 10.0f, lidBackY + 1.0f, bodyRight - lidInset - 10.0f, lidBackY + 1.0f, 1.5f);
    g.setColour(Colour(0x30ffffff));
    g.drawLine(bodyLeft + lidInset, lidBackY, bodyLeft, lidFrontY, 2.0f);
    g.setColour(Colour(0x60000000));
    g.drawLine(bodyRight - lidInset, lidBackY, bodyRight, lidFrontY, 2.0f);

    paintTrim(g, lidFrontY, trimBottom);
}

// The outline of a line of text whose ink is centred on cx, on the baseline.
juce::Path textPathCentred(const juce::Font& font, const juce::String& text, float cx, float baseline)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    const auto bounds = glyphs.getBoundingBox(0, -1, true);
    juce::Path path;
    glyphs.createPath(path);
    // Letter spacing adds space after the last letter too; centre on the ink.
    path.applyTransform(juce::AffineTransform::translation(cx - bounds.getCentreX(), baseline));
    return path;
}

void paintTextCentred(Graphics& g, const juce::Font& font, const juce::String& text, float cx, float baseline,
                      const juce::FillType& fill, Colour shadow)
{
    const auto path = textPathCentred(font, text, cx, baseline);
    g.setColour(shadow);
    g.fillPath(path, juce::AffineTransform::translation(0.0f, 3.0f));
    g.setFillType(fill);
    g.fillPath(path);
}

// Raised chrome lettering: a dark rim, the face, a bright top edge.
void paintChromeText(Graphics& g, const juce::Font& font, const juce::String& text, float cx, float baseline)
{
    const auto path = textPathCentred(font, text, cx, baseline);
    const auto ink = path.getBounds();

    juce::DropShadow(Colour(0xd0000000), 10, { 0, 6 }).drawForPath(g, path);
    g.setColour(Colour(0xff2a2a2c));
    g.strokePath(path, juce::PathStrokeType(3.0f));
    g.setColour(Colour(0xfff8f6f2));
    g.fillPath(path, juce::AffineTransform::translation(0.0f, -1.5f));
    ColourGradient silver(Colour(0xffe8e6e1), 0.0f, ink.getY(), Colour(0xff8a8782), 0.0f, ink.getBottom(), false);
    silver.addColour(0.48, Colour(0xffc9c6c0));
    silver.addColour(0.52, Colour(0xff9c9994));
    g.setGradientFill(silver);
    g.fillPath(path);
}

void paintNameBoard(Graphics& g)
{
    const Rectangle<float> board { bodyLeft, trimBottom, bodyRight - bodyLeft, nameBoardBottom - trimBottom };
    fillVertical(g, board, tolexLight, tolexDark);
    // Shadow of the trim on the board's top.
    fillVertical(g, board.withHeight(22.0f), Colour(0xa0000000), Colour(0x00000000));
}

// The body's vertical edges: lit on the left, in shade on the right.
void paintBodyEdges(Graphics& g)
{
    for (const auto& [top, bottom] : { std::pair { trimBottom, nameBoardBottom - trimHalf }, std::pair { slipBottom + 10.0f, lowerBottom - 14.0f } })
    {
        g.setColour(Colour(0x28ffffff));
        g.fillRect(bodyLeft, top, 2.0f, bottom - top);
        g.setColour(Colour(0x80000000));
        g.fillRect(bodyRight - 2.0f, top, 2.0f, bottom - top);
    }
}

void paintName(Graphics& g, const Fonts& fonts)
{
    const float baseline = 782.0f;
    paintChromeText(g, juce::Font(fonts.name).withHeight(150.0f).withExtraKerningFactor(0.32f), "QUILLORY", 1600.0f, baseline);

    const auto makerFont = juce::Font(fonts.maker).withHeight(34.0f).withExtraKerningFactor(0.55f);
    paintTextCentred(g, makerFont, "NORVELL", 2620.0f, baseline - 6.0f, juce::FillType(Colour(0xffb8b2a6)), Colour(0xa0000000));
    g.setColour(Colour(0x60b8b2a6));
    g.fillRect(2470.0f, baseline - 50.0f, 300.0f, 1.5f);
    g.fillRect(2470.0f, baseline + 8.0f, 300.0f, 1.5f);
}

void paintCheeks(Graphics& g)
{
    for (const bool left : { true, false })
    {
        const Rectangle<float> cheek = left ? Rectangle<float>(bodyLeft, nameBoardBottom, panelLeft - bodyLeft, slipBottom - nameBoardBottom)
                                            : Rectangle<float>(panelRight, nameBoardBottom, bodyRight - panelRight, slipBottom - nameBoardBottom);
        // Lit from the upper left: the left cheek's outer edge catches the light,
        // the right cheek's inner edge does.
        g.setGradientFill(ColourGradient(Colour(0xff2c2a29), cheek.getX(), 0.0f, Colour(0xff131211), cheek.getRight(), 0.0f, false));
        g.fillRect(cheek);
        g.setColour(Colour(0x30ffffff));
        g.fillRect(cheek.withWidth(2.0f));
        g.setColour(Colour(0x70000000));
        g.fillRect(cheek.withLeft(cheek.getRight() - 2.0f));
    }
    // The recess between the cheeks is in shadow at its sides.
    g.setGradientFill(ColourGradient(Colour(0xd0000000), panelLeft, 0.0f, Colour(0x00000000), panelLeft + 18.0f, 0.0f, false));
    g.fillRect(panelLeft, nameBoardBottom, 18.0f, slipBottom - nameBoardBottom);
    g.setGradientFill(ColourGradient(Colour(0x00000000), panelRight - 12.0f, 0.0f, Colour(0xa0000000), panelRight, 0.0f, false));
    g.fillRect(panelRight - 12.0f, nameBoardBottom, 12.0f, slipBottom - nameBoardBottom);
}

// A chrome corner protector, its outer corner at (x, y); sx and sy (+1 or -1)
// point from the corner into the body.
void paintCornerGuard(Graphics& g, float x, float y, float sx, float sy)
{
    constexpr float size = 54.0f, outerRadius = 14.0f, reach = 40.0f;
    juce::Path guard;
    guard.startNewSubPath(0.0f, outerRadius);
    guard.quadraticTo(0.0f, 0.0f, outerRadius, 0.0f);
    guard.lineTo(size, 0.0f);
    guard.lineTo(size, size - reach);
    guard.quadraticTo(size - reach, size - reach, size - reach, size);
    guard.lineTo(0.0f, size);
    guard.closeSubPath();
    guard.applyTransform(juce::AffineTransform::scale(sx, sy).translated(x, y));
    juce::DropShadow(Colour(0xa0000000), 8, { 2, 3 }).drawForPath(g, guard);
    const float gx = x + sx * size * 0.5f, gy = y + sy * size * 0.5f;
    ColourGradient chrome(chromeLight, gx - 24.0f, gy - 24.0f, chromeDark, gx + 24.0f, gy + 24.0f, false);
    chrome.addColour(0.45, chromeMid);
    chrome.addColour(0.6, Colour(0xffcfcfd3));
    g.setGradientFill(chrome);
    g.fillPath(guard);
    g.setColour(Colour(0x80000000));
    g.strokePath(guard, juce::PathStrokeType(1.0f));
    // Its rivet.
    const float rx = x + sx * 15.0f, ry = y + sy * 15.0f;
    g.setGradientFill(ColourGradient(chromeDark, rx - 4.0f, ry - 4.0f, chromeLight, rx + 4.0f, ry + 4.0f, false));
    g.fillEllipse(rx - 4.0f, ry - 4.0f, 8.0f, 8.0f);
}

void paintCornerGuards(Graphics& g)
{
    paintCornerGuard(g, bodyLeft - 2.0f, lidFrontY, 1.0f, 1.0f);
    paintCornerGuard(g, bodyRight + 2.0f, lidFrontY, -1.0f, 1.0f);
    paintCornerGuard(g, bodyLeft - 2.0f, lowerBottom, 1.0f, -1.0f);
    paintCornerGuard(g, bodyRight + 2.0f, lowerBottom, -1.0f, -1.0f);
}

// Control plate: an inset of brushed dark metal around the knobs.
const Rectangle<float> plate { 428.0f, 863.0f, 980.0f, 131.0f };

void paintScrew(Graphics& g, float cx, float cy)
{
    constexpr float r = 5.5f;
    g.setColour(Colour(0x90000000));
    g.fillEllipse(cx - r, cy - r + 1.0f, 2 * r, 2 * r);
    g.setGradientFill(ColourGradient(chromeLight, cx - r, cy - r, chromeDark, cx + r, cy + r, false));
    g.fillEllipse(cx - r, cy - r, 2 * r, 2 * r);
    g.setColour(Colour(0xa0202020));
    g.drawLine(cx - r * 0.7f, cy + r * 0.2f, cx + r * 0.7f, cy - r * 0.2f, 1.4f);
    g.drawLine(cx - r * 0.2f, cy - r * 0.7f, cx + r * 0.2f, cy + r * 0.7f, 1.4f);
}

void paintPanel(Graphics& g)
{
    // The front rail between the cheeks, tolex like the rest of the body.
    const Rectangle<float> rail { panelLeft, nameBoardBottom, panelRight - panelLeft, panelBottom - nameBoardBottom };
    fillVertical(g, rail, tolexLight.darker(0.2f), tolexDark);
    fillVertical(g, rail.withHeight(10.0f), Colour(0xb0000000), Colour(0x00000000));
    g.setColour(Colour(0xff080808));
    g.fillRect(rail.withTop(panelBottom - 2.0f));

    // The plate sits in a shallow recess: shadow first, then a bevel.
    for (int i = 0; i < 5; ++i)
    {
        g.setColour(Colour(0x22000000));
        g.fillRoundedRectangle(plate.expanded(float(i) * 1.5f).translated(1.0f, 2.0f), 7.0f);
    }
    g.setGradientFill(ColourGradient(Colour(0xffb8b8bc), 0.0f, plate.getY(), Colour(0xff2a2a2c), 0.0f, plate.getBottom(), false));
    g.fillRoundedRectangle(plate, 6.0f);
    const auto face = plate.reduced(2.5f);
    fillVertical(g, face, panelLight, panelDark);
    g.setColour(Colour(0x30ffffff));
    g.fillRect(face.withHeight(1.0f));
}

void paintPanelLettering(Graphics& g, const Fonts& fonts)
{
    for (const float x : { plate.getX() + 14.0f, plate.getRight() - 14.0f })
        for (const float y : { plate.getY() + 14.0f, plate.getBottom() - 14.0f })
            paintScrew(g, x, y);

    const auto labelFont = juce::Font(fonts.label).withHeight(15.0f).withExtraKerningFactor(0.2f);
    for (int i = 0; i < knobCount; ++i)
    {
        const float cx = float(knobX[size_t(i)]) + knobCell / 2.0f;
        paintTextCentred(g, labelFont, knobLabels[i], cx, 881.0f, juce::FillType(engraving), Colour(0x90000000));
        // Index mark over the knob, where its value is read.
        juce::Path mark;
        mark.addTriangle(cx - 4.5f, 890.0f, cx + 4.5f, 890.0f, cx, 897.0f);
        g.setColour(engraving);
        g.fillPath(mark);
    }
}

void paintKeyBed(Graphics& g)
{
    const float top = float(bandY);
    // Behind the keys: the dark opening under the panel and its felt.
    g.setColour(Colour(0xff0b0a0a));
    g.fillRect(panelLeft, top, panelRight - panelLeft, slipTop - top);
    fillVertical(g, { panelLeft, top + 5.0f, panelRight - panelLeft, 9.0f }, feltRed.darker(0.6f), feltRed);
    fillVertical(g, { panelLeft, top + 14.0f, panelRight - panelLeft, 6.0f }, feltRed.darker(0.5f), Colour(0xff0b0a0a));

    // Key slip: the rail in front of the keys.
    // Its rounded top edge catches the light; its face is dark satin.
    const Rectangle<float> slip { panelLeft, slipTop, panelRight - panelLeft, slipBottom - slipTop };
    fillVertical(g, slip, Colour(0xff1e1d1e), Colour(0xff0e0d0e));
    fillVertical(g, slip.withHeight(6.0f), Colour(0xff050505), Colour(0xff1a191a));
    fillVertical(g, slip.withTop(slipTop + 6.0f).withHeight(5.0f), Colour(0xff6a686a), Colour(0xff252425));
    g.setColour(Colour(0x40ffffff));
    g.fillRect(slip.withTop(slipTop + 6.0f).withHeight(1.0f));
}

void paintLowerBody(Graphics& g)
{
    const Rectangle<float> front { bodyLeft, slipBottom, bodyRight - bodyLeft, lowerBottom - slipBottom };
    juce::Path body;
    body.addRoundedRectangle(front.getX(), front.getY(), front.getWidth(), front.getHeight(), 14.0f, 14.0f, false, false, true, true);
    g.setGradientFill(ColourGradient(tolexLight, 0.0f, front.getY(), tolexDark.darker(0.5f), 0.0f, front.getBottom(), false));
    g.fillPath(body);
    // Chrome edge where the lower body meets the key bed.
    ColourGradient edge(chromeLight, 0.0f, slipBottom, chromeDark, 0.0f, slipBottom + 10.0f, false);
    g.setGradientFill(edge);
    g.fillRect(bodyLeft, slipBottom, bodyRight - bodyLeft, 10.0f);
}

// Tolex grain and brushed-metal lines, from the fixed-seed noise.
void addTextures(juce::Image& image)
{
    const auto tolex = [](int x, int y) {
        return 5.0f * valueNoise(float(x), float(y), 2.2f, 2.2f, 11u) + 2.0f * whiteNoise(x, y, 12u);
    };
    const auto isTolex = [](int x, int y) {
        const bool lid = y >= int(lidBackY) && y < int(lidFrontY);
        const bool board = y >= int(trimBottom) && y < int(nameBoardBottom - trimHalf);
        const bool cheek = y >= int(nameBoardBottom + trimHalf) && y < int(slipBottom) && (x < int(panelLeft) || x >= int(panelRight));
        const bool rail = y >= int(nameBoardBottom + trimHalf) && y < int(panelBottom) && ! plate.expanded(3.0f).contains(float(x), float(y));
        const bool lower = y >= int(slipBottom) + 10 && y < int(lowerBottom);
        return (lid || board || cheek || rail || lower) && x >= int(bodyLeft) && x < int(bodyRight);
    };
    addGrain(image, { 0, int(lidBackY), frameWidth, int(lowerBottom - lidBackY) }, tolex, isTolex);

    const auto brushed = [](int x, int y) {
        return 4.0f * valueNoise(float(x), float(y), 180.0f, 1.0f, 21u) + 2.0f * valueNoise(float(x), float(y), 9.0f, 1.0f, 22u);
    };
    addGrain(image, plate.reduced(3.0f).toNearestInt(), brushed);
    addGrain(image, Rectangle<float>(panelLeft, slipTop + 11.0f, panelRight - panelLeft, slipBottom - slipTop - 11.0f).toNearestInt(), brushed);

    addGrain(image, image.getBounds(), [](int x, int y) { return 1.2f * whiteNoise(x, y, 31u); },
             [&](int x, int y) { return ! isTolex(x, y) && (y < int(lidBackY) || y >= int(lowerBottom)); });
}

} // namespace

juce::Image paintInstrumentBody(const Fonts& fonts)
{
    juce::Image image(juce::Image::RGB, frameWidth, frameHeight, true);
    {
        Graphics g(image);
        g.setImageResamplingQuality(Graphics::highResamplingQuality);
        paintStage(g);
        paintFloorShadow(g);
        paintLegs(g);
        paintLid(g);
        paintNameBoard(g);
        paintPanel(g);
        paintKeyBed(g);
        paintCheeks(g);
        paintLowerBody(g);
        paintTrim(g, nameBoardBottom - trimHalf, nameBoardBottom + trimHalf);
    }
    addTextures(image);
    {
        Graphics g(image);
        paintBodyEdges(g);
        paintCornerGuards(g);
        paintName(g, fonts);
        paintPanelLettering(g, fonts);
    }
    return image;
}

} // namespace art
