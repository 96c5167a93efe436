/*
 * Shows a message inside an Overlay with an optional text field above an OK/Cancel row. OK and
 * Return in the field both go through accept, which stores the result callback in the overlay's
 * onClose and closes it, so onDone runs only once the overlay is hidden. Cancel closes without
 * calling it. shortened is a static helper that cuts a name by binary search so that a quoted name
 * leaves room for the rest of a message.
 */
#include "editor/ui/Dialog.h"

#include "editor/ui/Colours.h"
#include "editor/ui/Font.h"
#include "editor/ui/Overlay.h"
#include "editor/ui/Style.h"

namespace ui
{
namespace
{

constexpr int kWidth = 380;
// With a field: 30 px message, 34 px field and a 34 px button row, leaving 34 px between field and
// buttons. Without one: 50 + 34 = 84 px, leaving 12.
constexpr int kHeightWithText = 132;
constexpr int kHeightPlain = 96;
constexpr int kMessageWithText = 30; // message strip above a text field
constexpr int kMessagePlain = 50;    // message strip when there is no field
constexpr int kRowHeight = 34;       // text field and button row
constexpr int kButtonWidth = 110;
constexpr int kButtonGap = 10;
constexpr int kMessageLines = 3;
constexpr float kFontHeight = 15.0f;
// The share of a message line that a quoted name may fill.
constexpr float kShortenedShare = 2.0f / 3.0f;

} // namespace

Dialog::Dialog(const juce::String& m, const juce::String& okText, bool needsText, const juce::String& initialText,
               std::function<void(const juce::String&)> done)
    : message(m), ok(okText, true), onDone(std::move(done)), withText(needsText)
{
    // Without a field the editor is never shown, and accept then reads its empty text.
    if (withText)
    {
        // Styled first, so the initial text takes the toolkit font.
        style(editor);
        editor.setText(initialText);
        editor.onReturnKey = [this] { accept(); };
        addAndMakeVisible(editor);
    }

    addAndMakeVisible(ok);
    addAndMakeVisible(cancel);

    ok.onClick = [this] { accept(); };
    cancel.onClick = [this]
    {
        if (auto* overlay = findParentComponentOfClass<Overlay>())
            overlay->close();
    };

    setSize(kWidth, withText ? kHeightWithText : kHeightPlain);
}

Dialog::~Dialog() = default;

void Dialog::accept()
{
    const auto text = editor.getText().trim();
    // A required name that is blank keeps the dialog open.
    if (withText && text.isEmpty())
        return;

    // Copied because the dialog is deleted along with the overlay; the closure then owns its own
    // callback and text.
    auto done = onDone;
    auto* overlay = findParentComponentOfClass<Overlay>();
    if (overlay == nullptr)
        return;

    overlay->onClose = [done, text]
    {
        if (done)
            done(text);
    };
    overlay->close();
}

juce::Font Dialog::messageFont()
{
    return font(kFontHeight, false);
}

juce::String Dialog::shortened(const juce::String& text)
{
    const auto messageFont = Dialog::messageFont();
    // About 253 px of the 380 px width.
    const float room = static_cast<float>(kWidth) * kShortenedShare;

    if (messageFont.getStringWidthFloat(text) <= room)
        return text;

    const juce::String ellipsis = juce::String::charToString(0x2026);
    auto cut = [&](int length) { return text.substring(0, length).trimEnd() + ellipsis; };

    // The longest start that fits with its ellipsis; widths grow with the length.
    int fits = 0, tooLong = text.length();
    // fits always names a length whose cut fits and tooLong one whose cut does not. Each pass
    // halves the gap until they meet, so for a 40-character text the first try is 20 characters.
    while (tooLong - fits > 1)
    {
        const int middle = fits + (tooLong - fits) / 2;
        (messageFont.getStringWidthFloat(cut(middle)) <= room ? fits : tooLong) = middle;
    }

    return cut(fits);
}

void Dialog::paint(juce::Graphics& g)
{
    g.setColour(colour::text);
    g.setFont(messageFont());
    // Clipped to the component height; the message wraps onto at most three lines.
    const int strip = juce::jmin(getHeight(), withText ? kMessageWithText : kMessagePlain);
    g.drawFittedText(message, 0, 0, getWidth(), strip, juce::Justification::topLeft, kMessageLines);
}

void Dialog::resized()
{
    auto r = getLocalBounds();
    r.removeFromTop(withText ? kMessageWithText : kMessagePlain);

    if (withText)
        editor.setBounds(r.removeFromTop(kRowHeight));

    // The buttons are placed from the right edge: OK last, Cancel to its left.
    auto row = r.removeFromBottom(kRowHeight);
    ok.setBounds(row.removeFromRight(kButtonWidth));
    row.removeFromRight(kButtonGap);
    cancel.setBounds(row.removeFromRight(kButtonWidth));
}

} // namespace ui
