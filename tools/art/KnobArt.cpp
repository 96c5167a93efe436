// Skirted knobs: a silver skirt printed 1 to 10 around 300 degrees and a dark
// knurled cap. The skirt and the cap's knurling turn together; the lighting,
// the shadow and the panel's index mark stay put. The cap's top carries no
// mark: the number under the index mark is the knob's only reading, and a
// line turning with the skirt would point at some other value.
#include "tools/art/Art.h"

#include <cmath>

#include "tools/art/ArtLayout.h"
#include "tools/art/Texture.h"

namespace art
{

namespace
{

using juce::AffineTransform;
using juce::Colour;
using juce::ColourGradient;
using juce::Graphics;

constexpr float centre = knobCell / 2.0f;
constexpr float centreY = centre + 1.0f; // a pixel low, clear of the index mark
constexpr float skirtRadius = 36.0f;
constexpr float capRadius = 22.0f;
constexpr float numberRadius = 29.2f;
constexpr int numberCount = 10;
constexpr float pi = 3.14159265358979f;
constexpr float degrees = pi / 180.0f;

void paintStill(Graphics& g)
{
    // Soft shadow on the panel, below and right of the knob.
    juce::Path disc;
    disc.addEllipse(centre - skirtRadius, centreY - skirtRadius, 2 * skirtRadius, 2 * skirtRadius);
    juce::DropShadow(Colour(0xb0000000), 7, { 2, 4 }).drawForPath(g, disc);

    // The skirt: a shallow cone of satin silver lit from the upper left.
    ColourGradient skirt(Colour(0xffe9e6df), centre - 26.0f, centreY - 26.0f, Colour(0xff77746f), centre + 26.0f, centreY + 26.0f, false);
    skirt.addColour(0.5, Colour(0xffb9b6b0));
    g.setGradientFill(skirt);
    g.fillPath(disc);
    g.setColour(Colour(0x90000000));
    g.strokePath(disc, juce::PathStrokeType(1.0f));
}

void paintTurning(Graphics& g, float angle, const juce::Font& numberFont)
{
    const auto turn = AffineTransform::rotation(angle, centre, centreY);

    // Scale: numbers read counter-clockwise, so turning right brings higher
    // numbers under the index mark.
    g.setFont(numberFont);
    for (int n = 1; n <= numberCount; ++n)
    {
        const float at = -float(n - 1) * float(knobTurnDegrees) / float(numberCount - 1) * degrees;
        Graphics::ScopedSaveState state(g);
        g.addTransform(AffineTransform::rotation(at, centre, centreY).followedBy(turn));
        g.setColour(Colour(0xff23211f));
        g.drawText(juce::String(n), juce::Rectangle<float>(centre - 10.0f, centreY - numberRadius - 6.0f, 20.0f, 12.0f),
                   juce::Justification::centred, false);
        g.fillRect(centre - 0.6f, centreY - skirtRadius + 0.5f, 1.2f, 2.5f);
    }

    // The cap and its knurled side; its top face comes after, unturned.
    juce::Path cap;
    cap.addEllipse(centre - capRadius, centreY - capRadius, 2 * capRadius, 2 * capRadius);
    juce::DropShadow(Colour(0x90000000), 4, { 1, 2 }).drawForPath(g, cap);
    g.setColour(Colour(0xff121213));
    g.fillPath(cap);
    constexpr int ridges = 36;
    for (int r = 0; r < ridges; ++r)
    {
        juce::Path ridge;
        ridge.addRectangle(centre - 0.8f, centreY - capRadius, 1.6f, 3.6f);
        g.setColour(Colour(0x38ffffff));
        g.fillPath(ridge, AffineTransform::rotation(float(r) * 2.0f * pi / ridges, centre, centreY).followedBy(turn));
    }
}

// The cap's top face: a dark spun disc with a bevelled edge, drawn once. It
// is round and unmarked, so it looks the same in every frame.
juce::Image paintCapTop()
{
    juce::Image top(juce::Image::ARGB, knobCell, knobCell, true);
    const float topRadius = capRadius - 3.6f;
    {
        Graphics g(top);
        ColourGradient face(Colour(0xff46464a), centre - 9.0f, centreY - 11.0f, Colour(0xff161617), centre + 12.0f, centreY + 14.0f, true);
        g.setGradientFill(face);
        g.fillEllipse(centre - topRadius, centreY - topRadius, 2 * topRadius, 2 * topRadius);
    }

    // Spun finish: fine concentric grooves, each pixel shaded by its radius.
    const auto radius = [](int x, int y) { return std::hypot(float(x) + 0.5f - centre, float(y) + 0.5f - centreY); };
    addGrain(
        top, top.getBounds(), [&](int x, int y) { return 4.0f * whiteNoise(int(radius(x, y) * 2.5f), 0, 0x5A17u); },
        [&](int x, int y) { return radius(x, y) < topRadius - 1.0f; });

    // Bevel: the edge catches the light on the upper left and falls into
    // shade on the lower right.
    Graphics g(top);
    const float bevel = topRadius - 0.7f;
    ColourGradient edge(Colour(0x60ffffff), centre - 12.0f, centreY - 12.0f, Colour(0x50000000), centre + 12.0f, centreY + 12.0f, false);
    edge.addColour(0.5, Colour(0x00ffffff));
    g.setGradientFill(edge);
    g.drawEllipse(centre - bevel, centreY - bevel, 2 * bevel, 2 * bevel, 1.2f);
    return top;
}

// Light that stays where it is while the knob turns.
void paintLight(Graphics& g)
{
    // A soft sheen across the skirt's upper left, a shade on its lower right.
    juce::Path ring;
    ring.addEllipse(centre - skirtRadius, centreY - skirtRadius, 2 * skirtRadius, 2 * skirtRadius);
    ring.setUsingNonZeroWinding(false);
    ring.addEllipse(centre - capRadius, centreY - capRadius, 2 * capRadius, 2 * capRadius);
    ColourGradient sheen(Colour(0x38ffffff), centre - 20.0f, centreY - 24.0f, Colour(0x28000000), centre + 22.0f, centreY + 26.0f, false);
    sheen.addColour(0.5, Colour(0x00ffffff));
    g.setGradientFill(sheen);
    g.fillPath(ring);

    ColourGradient gloss(Colour(0x30ffffff), centre - 12.0f, centreY - 16.0f, Colour(0x00ffffff), centre - 12.0f, centreY + 6.0f, true);
    g.setGradientFill(gloss);
    g.fillEllipse(centre - capRadius, centreY - capRadius, 2 * capRadius, 2 * capRadius);
}

} // namespace

juce::Image paintKnobStrips(const juce::Image& picture, const Fonts& fonts)
{
    juce::Image strips(juce::Image::RGB, knobCount * knobCell, knobFrames * knobCell, true);
    const auto numberFont = juce::Font(fonts.numbers).withHeight(10.5f);
    const juce::Image capTop = paintCapTop();
    for (int i = 0; i < knobCount; ++i)
    {
        juce::Image still = picture.getClippedImage({ knobX[size_t(i)], knobY, knobCell, knobCell }).createCopy();
        {
            Graphics g(still);
            paintStill(g);
        }
        for (int f = 0; f < knobFrames; ++f)
        {
            Graphics g(strips);
            g.setOrigin(i * knobCell, f * knobCell);
            g.reduceClipRegion(0, 0, knobCell, knobCell);
            g.drawImageAt(still, 0, 0);
            const float angle = float(knobTurnDegrees) * degrees * float(f) / float(knobFrames - 1);
            paintTurning(g, angle, numberFont);
            g.setOpacity(1.0f); // images take the opacity of the last colour
            g.drawImageAt(capTop, 0, 0);
            paintLight(g);
        }
    }
    return strips;
}

} // namespace art
