#include "editor/PresetBar.h"

#include <cstring>

#include "processor/MarloAudioProcessor.h"

namespace
{

constexpr int refreshHz = 4;

// The button row never grows past this width; the tabs live to its right.
constexpr int maxRowBarWidth = 780;
// Room kept beside the row: its left margin plus the tab area.
constexpr int rowReserve = 224;
constexpr int rowX = 10;
constexpr int buttonY = 6;
// Square buttons leave this much of the bar's height free (6 above, 6 below).
constexpr int buttonInset = 12;
// The name button keeps this gap to its neighbours on each side.
constexpr int nameGap = 6;

constexpr int tabAreaWidth = 180;
constexpr int tabInset = 8;
constexpr int tabWidth = 80;
constexpr int tabY = 3;

constexpr float nameBoxCorner = 5.0f;
constexpr int boxSpare = 2;
// The mark's own square at the name's right end.
constexpr int markWidth = 16;
constexpr int nameIndent = 4;
constexpr float nameFontShare = 0.56f;

enum MenuItem
{
    saveAsItem = 1,
    deleteItem,
    importItem,
    exportItem
};

} // namespace

PresetBar::NameButton::NameButton(PresetBar& owner) : juce::Button("Presets"), bar(owner) {}

PresetBar::NameButton::~NameButton() = default;

void PresetBar::NameButton::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    const int w = getWidth(), h = getHeight();
    const auto name = bar.shownName.isEmpty() ? juce::String("Untitled") : bar.shownName;

    g.setColour(highlighted ? juce::Colours::white : ui::colour::text);
    g.setFont(ui::font((float) h * nameFontShare, false));

    int nameWidth = w;

    if (bar.shownModified)
    {
        const int m = juce::jmin(w, markWidth);
        g.drawText("*", w - m, 0, m, h, juce::Justification::centred, false);
        nameWidth = w - m;
    }

    g.drawText(name, nameIndent, 0, juce::jmax(nameWidth - nameIndent, 0), h, juce::Justification::centredLeft, true);
}

PresetBar::PresetBar(MarloAudioProcessor& processorToUse) : processor(processorToUse)
{
    for (auto* child : std::initializer_list<juce::Component*> { &previousButton, &browseButton, &nextButton, &nameButton,
                                                                 &saveButton, &moreButton, &keysTab, &editTab })
        addAndMakeVisible(child);

    previousButton.onClick = [this] { step(-1); };
    nextButton.onClick = [this] { step(+1); };
    browseButton.onClick = [this] { openBrowser(); };
    nameButton.onClick = [this] { openBrowser(); };
    saveButton.onClick = [this] { quickSave(); };
    moreButton.onClick = [this] { showMenu(); };
    keysTab.onClick = [this] { if (onTab) onTab(2); };
    editTab.onClick = [this] { if (onTab) onTab(1); };

    setLookAndFeel(&look);
    startTimerHz(refreshHz);
}

PresetBar::~PresetBar()
{
    // Nothing may still point at the look when the member goes.
    setLookAndFeel(nullptr);
}

void PresetBar::resized()
{
    const int w = getWidth(), h = getHeight();

    const int a = juce::jmax(juce::jmin(w, maxRowBarWidth) - rowReserve, 0);
    const int s = juce::jmax(h - buttonInset, 0);

    const int s1 = juce::jmin(a, s);
    const int s2 = juce::jmin(a - s1, s);
    const int s3 = juce::jmin(a - s1 - s2, s);
    previousButton.setBounds(rowX, buttonY, s1, s);
    browseButton.setBounds(rowX + s1, buttonY, s2, s);
    nextButton.setBounds(rowX + s1 + s2, buttonY, s3, s);

    const int rem = a - s1 - s2 - s3;
    const int s4 = juce::jmin(rem, s);
    const int s5 = juce::jmin(rem - s4, s);
    moreButton.setBounds(rowX + a - s4, buttonY, s4, s);
    saveButton.setBounds(rowX + a - s4 - s5, buttonY, s5, s);

    nameButton.setBounds(rowX + nameGap + s1 + s2 + s3, buttonY, juce::jmax(rem - s4 - s5 - 2 * nameGap, 0), s);

    const int t = juce::jmin(w, tabAreaWidth);
    const int hw = juce::jmax(t - 2 * tabInset, 0);
    const int e = juce::jmin(hw, tabWidth);
    const int k = juce::jmin(hw - e, tabWidth);
    const int tabHeight = juce::jmax(h - 2 * tabY, 0);
    editTab.setBounds(w - t + tabInset + hw - e, tabY, e, tabHeight);
    keysTab.setBounds(w - t + tabInset + hw - e - k, tabY, k, tabHeight);
}

void PresetBar::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff2a2b2e), 0.0f, 0.0f, juce::Colour(0xff19191c), 0.0f,
                                           (float) h, false));
    g.fillAll();

    if (w > 0)
    {
        g.setColour(juce::Colour(0x99000000));
        g.fillRect(0, h - 1, w, 1);
    }

    // The name box spans the button row with 2 pixels to spare on each side.
    const int bw = juce::jmin(w, maxRowBarWidth) - rowReserve + 2 * boxSpare;
    const int bh = h - 10;
    const juce::Rectangle<float> box((float) (rowX - boxSpare), 5.0f, (float) juce::jmax(bw, 0), (float) juce::jmax(bh, 0));
    g.setColour(ui::colour::field);
    g.fillRoundedRectangle(box, nameBoxCorner);

    const juce::Rectangle<float> edge(box.getX() + 0.5f, box.getY() + 0.5f, juce::jmax(box.getWidth() - 1.0f, 0.0f),
                                      juce::jmax(box.getHeight() - 1.0f, 0.0f));
    g.setColour(juce::Colour(0x80000000));
    g.drawRoundedRectangle(edge, nameBoxCorner, 1.0f);

    // A faint highlight along the box's lower edge.
    if (12 < bw + 4)
    {
        g.setColour(juce::Colour(0x0dffffff));
        g.fillRect(12, h - 5, bw + 4 - 12, 1);
    }

    // Separators framing the name button.
    if (bh > 10)
    {
        g.setColour(ui::colour::outline);
        g.fillRect(nextButton.getRight() + 1, 10, 1, bh - 10);
        g.fillRect(saveButton.getX() - 1, 10, 1, bh - 10);
    }
}

bool PresetBar::soundDiffersFromSnapshot() const
{
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    const auto& snapshot = processor.presets().snapshot;

    // Sizes first: a changed value almost always changes the written length.
    if (state.getSize() != snapshot.getSize())
        return true;

    return state.getSize() > 0 && std::memcmp(state.getData(), snapshot.getData(), state.getSize()) != 0;
}

void PresetBar::timerCallback()
{
    const auto name = processor.presets().current;
    const bool modified = name.isNotEmpty() && soundDiffersFromSnapshot();

    if (name == shownName && modified == shownModified)
        return;

    shownName = name;
    shownModified = modified;
    nameButton.repaint();
}

const PresetInfo* PresetBar::currentInfo(std::vector<PresetInfo>& list) const
{
    auto& library = processor.presets();
    list = library.list();
    return library.currentEntry(list);
}

void PresetBar::step(int direction)
{
    std::vector<PresetInfo> list;
    const auto* cur = currentInfo(list);

    if (list.empty())
        return;

    const int n = (int) list.size();
    const int i = cur != nullptr ? (int) (cur - list.data()) : (direction > 0 ? -1 : 0);
    const int target = ((direction + n + i) % n + n) % n;

    processor.presets().load(list[(size_t) target]);
    timerCallback();
}

juce::PopupMenu PresetBar::buildMenu(bool currentFileListed)
{
    juce::PopupMenu menu;
    // The menu takes the bar's colours and font.
    menu.setLookAndFeel(&look);
    menu.addItem(saveAsItem, "Save As...", true, false);
    menu.addItem(deleteItem, "Delete", currentFileListed, false);
    menu.addSeparator();
    menu.addItem(importItem, "Import...", true, false);
    menu.addItem(exportItem, "Export...", currentFileListed, false);
    return menu;
}

void PresetBar::showMenu()
{
    const auto list = processor.presets().list();

    // Delete and Export act on the very file the player loaded or saved, even
    // where other files carry the same name, and on none when it is unknown.
    // The entry acted on is the one that was current when the menu opened.
    const auto* own = processor.presets().currentFileEntry(list);
    auto menu = buildMenu(own != nullptr);
    const PresetInfo entry = own != nullptr ? *own : PresetInfo {};
    const juce::Component::SafePointer<PresetBar> self(this);

    // The menu lies inside the editor, not in a window of its own: a click in
    // a menu window takes the window system's keyboard focus from ours, and
    // when it comes back the framework hands the keys to the component that
    // had them before (the "More" button), away from the dialog just opened.
    auto options = juce::PopupMenu::Options().withTargetComponent(&moreButton);

    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        options = options.withParentComponent(editor);

    menu.showMenuAsync(options, [self, entry](int result) {
        auto* bar = self.getComponent();

        if (bar == nullptr)
            return;

        switch (result)
        {
            case saveAsItem: bar->saveAs(); break;
            case deleteItem: bar->removePreset(entry); break;
            case importItem: bar->importFiles(); break;
            case exportItem: bar->exportPreset(entry); break;
            default: break; // dismissed
        }
    });
}
