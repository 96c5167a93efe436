/*
 * Draws each icon as strokes in unit coordinates of a square centred in the given area. drawIcon
 * finds the largest such square and maps points through Square. It builds one path from lines,
 * polylines and shapes, then strokes it once with round ends. The stroke width grows with the
 * square's side but never drops below a floor, and the dots icon is filled rather than stroked.
 */
#include "editor/ui/Icon.h"

namespace ui
{
namespace
{

// Stroke thickness as a share of the icon's side, and the thinnest stroke
// that still reads on screen.
constexpr float kStrokeShare = 0.09f;
constexpr float kThinnestStroke = 1.2f;

// Maps unit coordinates of the icon's square to pixels.
struct Square
{
    // ox and oy are the square's top-left corner in pixels; s is its side.
    float ox, oy, s;

    juce::Point<float> at(float fx, float fy) const { return { ox + fx * s, oy + fy * s }; }
    float len(float l) const { return l * s; }
};

void line(juce::Path& p, const Square& q, float x0, float y0, float x1, float y1)
{
    p.startNewSubPath(q.at(x0, y0));
    p.lineTo(q.at(x1, y1));
}

void polyline(juce::Path& p, const Square& q, std::initializer_list<juce::Point<float>> points)
{
    // Only the first point starts a subpath, so separate polyline calls on one path are never
    // joined to each other.
    bool first = true;
    for (auto pt : points)
    {
        if (first)
            p.startNewSubPath(q.at(pt.x, pt.y));
        else
            p.lineTo(q.at(pt.x, pt.y));
        first = false;
    }
}

} // namespace

void drawIcon(juce::Graphics& g, Icon icon, juce::Rectangle<float> r, juce::Colour colour)
{
    g.setColour(colour);

    const float s = juce::jmin(r.getWidth(), r.getHeight());
    // Example: a 40 by 24 area gives s = 24 and an origin 8 px right of the area's left edge,
    // which centres the square across the width.
    const Square q { r.getX() + (r.getWidth() - s) / 2.0f, r.getY() + (r.getHeight() - s) / 2.0f, s };
    // At s = 24 the stroke is 0.09 * 24 = 2.16 px; below a side of about 13.3 px the 1.2 px floor
    // takes over.
    const float t = juce::jmax(kStrokeShare * s, kThinnestStroke);

    juce::Path p;
    switch (icon)
    {
        case Icon::Previous:
            polyline(p, q, { { 0.62f, 0.25f }, { 0.36f, 0.50f }, { 0.62f, 0.75f } });
            break;
        case Icon::Next:
            polyline(p, q, { { 0.38f, 0.25f }, { 0.64f, 0.50f }, { 0.38f, 0.75f } });
            break;
        case Icon::List:
            line(p, q, 0.20f, 0.32f, 0.80f, 0.32f);
            line(p, q, 0.28f, 0.50f, 0.72f, 0.50f);
            line(p, q, 0.36f, 0.68f, 0.64f, 0.68f);
            break;
        case Icon::Save:
        {
            const auto body = q.at(0.20f, 0.20f);
            p.addRoundedRectangle(body.x, body.y, q.len(0.60f), q.len(0.60f), q.len(0.06f));
            polyline(p, q, { { 0.34f, 0.20f }, { 0.34f, 0.38f }, { 0.62f, 0.38f }, { 0.62f, 0.20f } });
            const auto label = q.at(0.32f, 0.54f);
            p.addRectangle(label.x, label.y, q.len(0.36f), q.len(0.26f));
            break;
        }
        case Icon::More:
            // Each dot's radius equals the stroke width t, so the dots carry the same weight as
            // the other icons' lines.
            for (float fx : { 0.26f, 0.50f, 0.74f })
            {
                const auto c = q.at(fx, 0.50f);
                g.fillEllipse(c.x - t, c.y - t, 2.0f * t, 2.0f * t);
            }
            // Returns before stroking because the dots are already filled.
            return;
        case Icon::Close:
            line(p, q, 0.30f, 0.30f, 0.70f, 0.70f);
            line(p, q, 0.70f, 0.30f, 0.30f, 0.70f);
            break;
        case Icon::Search:
        {
            const auto lens = q.at(0.22f, 0.22f);
            p.addEllipse(lens.x, lens.y, q.len(0.42f), q.len(0.42f));
            line(p, q, 0.57f, 0.57f, 0.78f, 0.78f);
            break;
        }
        default:
            return;
    }

    // Closed shapes, such as the disk body, its label and the lens, share one stroke with the open
    // lines, so every part gets the same width.
    g.strokePath(p, juce::PathStrokeType(t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

} // namespace ui
