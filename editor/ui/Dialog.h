#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/ui/FlatButton.h"

namespace ui
{

// A message with an optional one-line text field, OK and Cancel; shown inside
// an Overlay. OK hands the trimmed text to onDone once the overlay is hidden;
// Cancel closes without calling it.
class Dialog : public juce::Component
{
public:
    Dialog(const juce::String& message, const juce::String& okText, bool withText, const juce::String& initialText,
           std::function<void(const juce::String&)> onDone);
    ~Dialog() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Closes the enclosing overlay and passes the text on, unless a required
    // text is blank.
    void accept();

    // The font of the message.
    static juce::Font messageFont();

    // The text, cut short with an ellipsis where it would take more than two
    // thirds of a message line: a name quoted in a message then leaves the
    // rest of the message room to be read.
    static juce::String shortened(const juce::String& text);

    juce::String message;
    juce::TextEditor editor;
    FlatButton ok;
    FlatButton cancel { "Cancel", false };
    std::function<void(const juce::String&)> onDone;
    bool withText;

private:
    JUCE_DECLARE_NON_COPYABLE(Dialog)
};

} // namespace ui
