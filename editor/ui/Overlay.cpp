/*
 * show() creates the overlay, adds it to the parent and sizes it to the parent. panel() derives
 * the centred panel from the overlay's size and the content's size, and paint(), resized() and the
 * click test all use it, so they agree. A click outside the panel, Escape and the close button all
 * go through close(). close() hides the overlay at once and defers the callback and the deletion
 * to the message loop.
 */
#include "editor/ui/Overlay.h"

#include "editor/ui/Colours.h"
#include "editor/ui/Font.h"

namespace ui
{
namespace
{

constexpr int kMargin = 20;        // around the panel and beside the content
constexpr int kEmptyWidth = 440;   // panel width for content without a width
constexpr int kTitleHeight = 52;
constexpr int kContentTop = 56;    // from the panel's top to the content
constexpr int kCloseInset = 10;    // close button from the panel's top
constexpr int kCloseSize = 26;
// With this offset and a size of 26, the close button ends 14 px from the panel's right edge.
constexpr int kCloseRight = 40;    // close button's left edge from the panel's right

const juce::Colour kDim { 0x8c000000 };
const juce::Colour kShadow { 0x99000000 };
constexpr int kShadowRadius = 24;
constexpr float kCorner = 8.0f;
constexpr float kTitleFontHeight = 13.0f;
constexpr float kTitleKerning = 0.14f;

} // namespace

Overlay* Overlay::show(juce::Component& parent, std::unique_ptr<juce::Component> c, const juce::String& t)
{
    auto* overlay = new Overlay(std::move(c), t);
    parent.addAndMakeVisible(overlay);
    overlay->setBounds(parent.getLocalBounds());
    // toFront(false) raises the overlay above earlier siblings without activating the window;
    // grabKeyboardFocus then lets keyPressed see Escape.
    overlay->toFront(false);
    overlay->grabKeyboardFocus();
    return overlay;
}

Overlay::Overlay(std::unique_ptr<juce::Component> c, const juce::String& t) : content(std::move(c)), title(t)
{
    setWantsKeyboardFocus(true);
    if (content != nullptr)
        addAndMakeVisible(*content);
    addAndMakeVisible(closeButton);
    closeButton.onClick = [this] { close(); };
}

Overlay::~Overlay() = default;

void Overlay::close()
{
    auto callback = std::move(onClose);
    // A second close() before the deferred call runs schedules another deletion but no second
    // callback. After the first deletion its SafePointer is null, so the later delete does
    // nothing.
    onClose = nullptr;

    // The callback runs even when the parent deleted the overlay meanwhile;
    // only the deletion needs the overlay to be there.
    juce::Component::SafePointer<Overlay> self(this);
    juce::MessageManager::callAsync([self, callback]
    {
        if (callback)
            callback();
        delete self.getComponent();
    });

    // Hiding at once removes the dim layer from view before the deferred deletion.
    setVisible(false);
}

juce::Rectangle<int> Overlay::panel() const
{
    const int w = getWidth(), h = getHeight();
    const int cw = content != nullptr ? content->getWidth() : 0;
    const int ch = content != nullptr ? content->getHeight() : 0;
    // Example: an 800 by 600 overlay with 300 by 200 content gives pw = min(760, 340) = 340 and ph
    // = min(560, 276) = 276, so the panel sits at (230, 162).
    const int pw = juce::jmin(w - 2 * kMargin, cw > 0 ? cw + 2 * kMargin : kEmptyWidth);
    const int ph = juce::jmin(h - 2 * kMargin, ch + kContentTop + kMargin);
    return { (w - pw) / 2, (h - ph) / 2, pw, ph };
}

void Overlay::mouseDown(const juce::MouseEvent& e)
{
    const auto p = panel();
    const auto at = e.getPosition();
    // Right and bottom edges are exclusive. Clicks on the close button or the content go to those
    // children, so only the dim area closes the overlay; the bare panel does not.
    if (at.x < p.getX() || at.y < p.getY() || at.x >= p.getX() + p.getWidth() || at.y >= p.getY() + p.getHeight())
        close();
}

void Overlay::paint(juce::Graphics& g)
{
    g.fillAll(kDim);

    const auto p = panel();
    // The shadow is drawn before the panel fill, so the fill covers its inner part.
    juce::DropShadow(kShadow, kShadowRadius, {}).drawForRectangle(g, p);

    g.setColour(colour::panel);
    g.fillRoundedRectangle(p.toFloat(), kCorner);

    // Half a pixel inside, so the 1 px border falls on whole pixels.
    g.setColour(colour::outline);
    g.drawRoundedRectangle({ (float) p.getX() + 0.5f, (float) p.getY() + 0.5f,
                             (float) juce::jmax(0, p.getWidth() - 1), (float) juce::jmax(0, p.getHeight() - 1) },
                           kCorner, 1.0f);

    g.setColour(colour::text);
    g.setFont(font(kTitleFontHeight, true).withExtraKerningFactor(kTitleKerning));
    // The title is upper-cased only when painted, so title keeps the caller's case. It sits in a
    // 52 px strip at the panel's top.
    g.drawText(title.toUpperCase(),
               juce::Rectangle<int>(p.getX() + kMargin, p.getY(), juce::jmax(p.getWidth() - 2 * kMargin, 0), kTitleHeight),
               juce::Justification::centredLeft, true);
}

bool Overlay::keyPressed(const juce::KeyPress& key)
{
    // Escape with any modifier is not taken; returning false passes the key on.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown())
    {
        close();
        return true;
    }
    return false;
}

void Overlay::resized()
{
    const auto p = panel();
    closeButton.setBounds(p.getRight() - kCloseRight, p.getY() + kCloseInset, kCloseSize, kCloseSize);
    // When the overlay is big enough this gives the content back its own size, because the panel
    // width minus 40 equals cw, so the layout stays put. When clipped, the content shrinks to fit,
    // and panel() sees the smaller size from then on.
    if (content != nullptr)
        content->setBounds(p.getX() + kMargin, p.getY() + kContentTop,
                           juce::jmax(p.getWidth() - 2 * kMargin, 0),
                           juce::jmax(p.getHeight() - kContentTop - kMargin, 0));
}

} // namespace ui
