#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/ui/Toolkit.h"
#include "presets/PresetManager.h"

class MarloAudioProcessor;

// The strip across the top of the picture: previous, browse, next, the
// current preset's name, save, the "More" menu and the page tabs. It keeps no
// preset data of its own and asks the processor's library every time.
class PresetBar : public juce::Component, private juce::Timer
{
public:
    explicit PresetBar(MarloAudioProcessor& processor);
    ~PresetBar() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // The name and modified-mark refresh: 4 times a second, and at once after
    // the bar's own operations.
    void timerCallback() override;

    // Refills the list from the library; the current preset's entry (the
    // file it was loaded from or saved to when that is listed under its name,
    // else the first entry of its name), or null. Valid only while the list
    // lives.
    const PresetInfo* currentInfo(std::vector<PresetInfo>& list) const;

    // Loads the previous (-1) or next (+1) entry of the current one, wrapping
    // around.
    void step(int direction);

    void showMenu();
    // The "More" menu's items; "Delete" and "Export..." need the current
    // preset's own file listed under its name (they act on that file).
    juce::PopupMenu buildMenu(bool currentFileListed);
    void openBrowser();

    // True when the processor's state, written out as it would be saved,
    // differs from the library's snapshot taken at the last load or save.
    bool soundDiffersFromSnapshot() const;

    // The operations that talk to the player through dialogs and choosers.
    void quickSave();
    void saveAs();
    void removePreset(const PresetInfo& entry);
    void importFiles();
    void exportPreset(const PresetInfo& entry);
    void tell(const juce::String& title, const juce::String& message);
    void ask(const juce::String& title, const juce::String& message, const juce::String& confirmText,
             std::function<void()> action);

    // What the operations do once the player has answered, each reachable on
    // its own so the steps after a dialog or chooser can run without one.
    void nameChosen(const std::vector<PresetInfo>& listWhenAsked, const juce::String& name);
    // Saves under the name into the file given: the one a new preset of that
    // name gets, or a listed preset of that name that it replaces.
    void saveUnder(const juce::String& name, const juce::File& file);
    void deleteEntry(const PresetInfo& entry);
    void importChosen(const juce::Array<juce::File>& files);
    void exportChosen(const PresetInfo& entry, const juce::File& chosen);

    // Shows the current preset's name, with "*" when the sound was changed;
    // the bar's name box lies under it.
    class NameButton : public juce::Button
    {
    public:
        explicit NameButton(PresetBar& owner);
        ~NameButton() override;
        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

        PresetBar& bar;
    };

    // Page switch, set by the editor: 1 = parameter page, 2 = key table page.
    std::function<void(int)> onTab;

    MarloAudioProcessor& processor;

    ui::IconButton previousButton { "Previous preset", ui::Icon::Previous };
    ui::IconButton browseButton { "All presets", ui::Icon::List };
    ui::IconButton nextButton { "Next preset", ui::Icon::Next };
    ui::IconButton saveButton { "Save", ui::Icon::Save };
    ui::IconButton moreButton { "More", ui::Icon::More };
    NameButton nameButton { *this };
    ui::TextTab keysTab { "KEYS" };
    ui::TextTab editTab { "EDIT" };
    ui::Look look;

    juce::String shownName;
    bool shownModified = false;

    // The import or export chooser in use; replaced by the next one.
    std::unique_ptr<juce::FileChooser> chooser;

    // Where both choosers start: the documents folder, or the home folder on
    // an account that has none (a chooser in a missing folder cannot save).
    static juce::File chooserFolder();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBar)
};
