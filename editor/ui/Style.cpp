/*
 * Applies the toolkit's font, field colours, outline colours and caret colour to a text field,
 * then sets its indents. Each setter overwrites the earlier value, so a field can be styled again.
 */
#include "editor/ui/Style.h"

#include "editor/ui/Colours.h"
#include "editor/ui/Font.h"

namespace ui
{
namespace
{

constexpr int kLeftIndent = 10;
constexpr int kTopIndent = 6;

} // namespace

void style(juce::TextEditor& field)
{
    field.setFont(font(15.0f, false));
    field.setColour(juce::TextEditor::backgroundColourId, colour::field);
    field.setColour(juce::TextEditor::outlineColourId, colour::outline);
    field.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0xcce0853a));
    field.setColour(juce::TextEditor::textColourId, colour::text);
    field.setColour(juce::TextEditor::highlightColourId, juce::Colour(0x59e0853a));
    field.setColour(juce::CaretComponent::caretColourId, colour::accent);
    // Lays the field out again only when the indents change.
    field.setIndents(kLeftIndent, kTopIndent);
}

} // namespace ui
