// The panel in which the player searches the library, narrows it to factory
// or user presets and auditions presets by selecting them. It lives in an
// overlay that the preset bar opens; nothing of it survives the overlay.
#include "editor/PresetBar.h"
#include "processor/MarloAudioProcessor.h"

namespace
{

// The browser's fixed size; openBrowser sets it before handing the browser to the overlay.
constexpr int browserWidth = 760;
constexpr int browserHeight = 520;

// Row height of the list; controlHeight is the height of the search field and of each side tab.
constexpr int rowHeight = 30;
constexpr int controlHeight = 34;
constexpr int columnWidth = 170;
// resized takes the bottom row and then this gap from the bottom, and paint stops the separator at
// the same height, so the separator ends where the gap begins: 520 - 36 - 16 = 468 px.
constexpr int bottomRowHeight = 36;
constexpr int gapAboveBottomRow = 16;
constexpr int gapBelowSearch = 18;
constexpr int gapBeforeList = 32;
constexpr int saveAsWidth = 130;
constexpr int actionWidth = 110;
constexpr int actionGap = 10;
// The separator stands midway in the gap between the column and the list.
constexpr int separatorX = columnWidth + gapBeforeList / 2;

// The search field keeps its text clear of the magnifier drawn over it.
constexpr int searchTextIndent = 30;
constexpr int searchTopIndent = 6;
// The magnifier sits inset by this much on every side of the leftmost searchIconBox pixels of the
// field. A 34 px field gives a box of 30 - 14 = 16 px wide and 34 - 14 = 20 px high.
constexpr int searchIconInset = 7;
constexpr int searchIconBox = 30;

// Shared by the selected list row and the active SideTab, so both accent bars match.
constexpr int accentBarWidth = 3;
// Names start 16 px in and may use all but the rightmost 130 px. The tag box is 94 px wide and
// ends 16 px from the right edge, so it starts at width - 110, just past where a name is cut off.
constexpr int nameX = 16;
constexpr int tagRoom = 130;
constexpr int tagWidth = 94;
constexpr int tagRightMargin = 16;

// The values that the int member filter holds; each side tab sets one of them.
enum Filter
{
    allPresets = 0,
    factoryOnly = 1,
    userOnly = 2
};

// Serves as its own ListBoxModel. The rows are the entries vector, a filtered copy of the library
// that rebuild refills, so a row index is an index into entries.
class PresetBrowser : public juce::Component, public juce::ListBoxModel
{
public:
    // Wires every control's callbacks and ends with rebuild, so the first paint already shows the
    // list with the current preset's row selected.
    explicit PresetBrowser(PresetBar& owner) : bar(owner)
    {
        ui::style(search);
        search.setTextToShowWhenEmpty("Search", ui::colour::dim);
        search.setIndents(searchTextIndent, searchTopIndent);
        // Each keystroke refilters the list at once.
        search.onTextChange = [this] { rebuild(); };
        // Return moves focus to the list; a second Return there closes the overlay through
        // returnKeyPressed.
        search.onReturnKey = [this] { list.grabKeyboardFocus(); };

        addAndMakeVisible(search);

        const std::pair<SideTab*, int> tabs[] = { { &allTab, allPresets },
                                                  { &factoryTab, factoryOnly },
                                                  { &userTab, userOnly } };

        // Each lambda captures its tab's filter by value, so each tab keeps its own filter.
        for (auto [tab, tabFilter] : tabs)
        {
            addAndMakeVisible(*tab);
            tab->onClick = [this, f = tabFilter] {
                filter = f;
                rebuild();
            };
        }

        list.setRowHeight(rowHeight);
        list.setColour(juce::ListBox::backgroundColourId, ui::colour::field);
        list.setColour(juce::ListBox::outlineColourId, ui::colour::outline);
        list.setOutlineThickness(1);
        list.getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, ui::colour::dim);
        addAndMakeVisible(list);

        for (auto* button : { &saveAsButton, &importButton, &exportButton, &deleteButton })
            addAndMakeVisible(*button);

        // Actions passed to closeThen run only as the overlay goes away. They therefore hold a
        // weak pointer to the bar and a copy of the entry rather than anything inside this
        // browser.
        const juce::Component::SafePointer<PresetBar> weakBar(&bar);
        saveAsButton.onClick = [this, weakBar] {
            closeThen([weakBar] {
                if (auto* b = weakBar.getComponent())
                    b->saveAs();
            });
        };
        importButton.onClick = [this, weakBar] {
            closeThen([weakBar] {
                if (auto* b = weakBar.getComponent())
                    b->importFiles();
            });
        };
        // Does nothing without a selection. updateButtons also keeps Export and Delete disabled
        // then, and for factory presets.
        exportButton.onClick = [this, weakBar] {
            if (const auto* entry = selectedEntry())
                closeThen([weakBar, copy = *entry] {
                    if (auto* b = weakBar.getComponent())
                        b->exportPreset(copy);
                });
        };
        deleteButton.onClick = [this, weakBar] {
            if (const auto* entry = selectedEntry())
                closeThen([weakBar, copy = *entry] {
                    if (auto* b = weakBar.getComponent())
                        b->removePreset(copy);
                });
        };

        rebuild();
    }

    ~PresetBrowser() override = default;

    void paint(juce::Graphics& g) override
    {
        // Height of the separator line; it is skipped when the browser is too short to leave any.
        const int separatorHeight = getHeight() - bottomRowHeight - gapAboveBottomRow;

        if (separatorHeight > 0)
        {
            g.setColour(ui::colour::outline);
            g.fillRect(separatorX, 0, 1, separatorHeight);
        }
    }

    // Runs after the children are drawn, so the magnifier lands on top of the search field.
    // searchTextIndent keeps the typed text to its right.
    void paintOverChildren(juce::Graphics& g) override
    {
        const auto s = search.getBounds();
        // jmax clamps the width and height at zero when the field is smaller than twice the inset.
        const juce::Rectangle<int> icon(s.getX() + searchIconInset, s.getY() + searchIconInset,
                                        juce::jmax(juce::jmin(s.getWidth(), searchIconBox) - 2 * searchIconInset, 0),
                                        juce::jmax(s.getHeight() - 2 * searchIconInset, 0));
        ui::drawIcon(g, ui::Icon::Search, icon.toFloat(), ui::colour::dim);
    }

    void resized() override
    {
        // Bottom row first, then the left column, then the list gets whatever is left after the
        // gap.
        auto area = getLocalBounds();
        auto bottom = area.removeFromBottom(bottomRowHeight);
        area.removeFromBottom(gapAboveBottomRow);

        auto column = area.removeFromLeft(columnWidth);
        search.setBounds(column.removeFromTop(controlHeight));
        column.removeFromTop(gapBelowSearch);

        for (auto* tab : { &allTab, &factoryTab, &userTab })
            tab->setBounds(column.removeFromTop(controlHeight));

        area.removeFromLeft(gapBeforeList);
        list.setBounds(area);

        // Save As sits at the left. Delete, Export and Import are placed from the right edge
        // leftward with gaps between them. In a 760 px row they span 650–760, 530–640 and 410–520.
        saveAsButton.setBounds(bottom.removeFromLeft(saveAsWidth));
        deleteButton.setBounds(bottom.removeFromRight(actionWidth));
        bottom.removeFromRight(actionGap);
        exportButton.setBounds(bottom.removeFromRight(actionWidth));
        bottom.removeFromRight(actionGap);
        importButton.setBounds(bottom.removeFromRight(actionWidth));
    }

    int getNumRows() override { return (int) entries.size(); }

    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override
    {
        // The list may ask for rows past the end of entries; those are left blank.
        if (row < 0 || row >= getNumRows())
            return;

        const auto& entry = entries[(size_t) row];

        // The selected row gets a tinted fill and an accent bar. Other odd rows get a faint stripe
        // for alternating shading.
        if (selected)
        {
            g.fillAll(juce::Colour(0x38e0853a));
            g.setColour(ui::colour::accent);
            g.fillRect(0, 0, accentBarWidth, height);
        }
        else if (row % 2 == 1)
        {
            g.fillAll(juce::Colour(0x06ffffff));
        }

        g.setColour(selected ? juce::Colours::white : ui::colour::text);
        g.setFont(ui::font(15.0f, selected));
        g.drawText(entry.name, nameX, 0, width - tagRoom, height, juce::Justification::centredLeft, true);

        g.setColour(ui::colour::dim);
        g.setFont(ui::font(12.0f, false).withExtraKerningFactor(0.1f));
        // The tag is right-aligned in its box, so its right edge stays 16 px from the row's end.
        g.drawText(entry.factory ? "FACTORY" : "USER", width - tagWidth - tagRightMargin, 0, tagWidth, height,
                   juce::Justification::centredRight, true);
    }

    void selectedRowsChanged(int lastRowSelected) override
    {
        // Runs on every selection change, including those made inside rebuild, so Export and
        // Delete follow the selection.
        updateButtons();

        // Only the player's own selections load; rebuild's restoring does not.
        if (lastRowSelected >= 0 && !restoring && lastRowSelected < getNumRows())
        {
            // Selecting a row loads it straight away, which is how presets are auditioned. The bar
            // is repainted to show the newly loaded name.
            bar.processor.presets().load(entries[(size_t) lastRowSelected]);
            bar.repaint();
        }
    }

    void returnKeyPressed(int) override
    {
        // The preset is already loaded from its selection, so Return only has to close the
        // browser.
        if (auto* overlay = findParentComponentOfClass<ui::Overlay>())
            overlay->close();
    }

    void listBoxItemClicked(int row, const juce::MouseEvent&) override
    {
        auto& library = bar.processor.presets();

        // Acts only on a click on the row that is already selected, and only while a preset is
        // current. A click there changes no selection, so selectedRowsChanged would not reload it.
        if (row != list.getSelectedRow(0) || row >= getNumRows() || library.current.isEmpty())
            return;

        // A click on the selected row throws away changes made since its load.
        if (bar.soundDiffersFromSnapshot())
            library.load(entries[(size_t) row]);
    }

    // The bar gives the list the keyboard focus once the browser is shown.
    juce::ListBox& presetList() { return list; }

    // Resyncs the tab toggles with filter and keeps library entries that pass both the tab's
    // filter and a case-insensitive substring match on the trimmed query. It then reselects the
    // current preset's row without loading it.
    void rebuild()
    {
        allTab.setToggleState(filter == allPresets, juce::dontSendNotification);
        factoryTab.setToggleState(filter == factoryOnly, juce::dontSendNotification);
        userTab.setToggleState(filter == userOnly, juce::dontSendNotification);

        entries.clear();
        // A query of only spaces trims to empty and matches every entry.
        const auto query = search.getText().trim();
        auto& library = bar.processor.presets();

        for (const auto& entry : library.list())
        {
            if ((filter == factoryOnly && !entry.factory) || (filter == userOnly && entry.factory))
                continue;

            if (query.isNotEmpty() && !entry.name.containsIgnoreCase(query))
                continue;

            entries.push_back(entry);
        }

        // restoring stays true across updateContent, the deselect and the reselect, so the
        // selectedRowsChanged calls they cause update buttons but never load. Without it, every
        // keystroke in the search would reload the current preset and discard edits.
        restoring = true;
        list.updateContent();
        list.deselectAllRows();

        // The row of the file that was loaded, where other files carry its name too.
        if (const auto* current = library.currentEntry(entries))
            list.selectRow((int) (current - entries.data()), true, false);

        restoring = false;

        // Called again after restoring is cleared, because the current preset may have been
        // filtered out, leaving no selection.
        updateButtons();
        list.repaint();
    }

private:
    // A tab down the left side; the browser sets its toggle state.
    class SideTab : public juce::Button
    {
    public:
        explicit SideTab(const juce::String& name) : juce::Button(name) {}
        ~SideTab() override = default;

        void paintButton(juce::Graphics& g, bool over, bool) override
        {
            // When on, the tab gets a faint rounded fill and an accent bar inset 7 px top and
            // bottom. The text is white when on, the text colour under the mouse, and muted
            // otherwise, drawn 14 px in.
            const int w = getWidth(), h = getHeight();
            const bool on = getToggleState();

            if (on)
            {
                g.setColour(juce::Colour(0x0dffffff));
                g.fillRoundedRectangle(0.0f, 0.0f, (float) w, (float) h, 4.0f);
                g.setColour(ui::colour::accent);
                g.fillRect(0, 7, accentBarWidth, h - 14);
            }

            g.setColour(on ? juce::Colours::white : over ? ui::colour::text : ui::colour::muted);
            g.setFont(ui::font(15.0f, on));
            g.drawText(getButtonText(), 14, 0, juce::jmax(w - 14, 0), h, juce::Justification::centredLeft, true);
        }
    };

    // The entry of the first selected row, or null.
    const PresetInfo* selectedEntry() const
    {
        // The pointer is into entries and stays valid only until the next rebuild clears the
        // vector.
        const int row = list.getSelectedRow(0);
        return row >= 0 && row < (int) entries.size() ? &entries[(size_t) row] : nullptr;
    }

    void updateButtons()
    {
        const auto* entry = selectedEntry();
        // Only a selected user preset can be exported or deleted; with no selection or a factory
        // entry, both buttons are disabled.
        const bool user = entry != nullptr && !entry->factory;
        exportButton.setEnabled(user);
        deleteButton.setEnabled(user);
    }

    // Closes the overlay; the action runs once it is hidden, just before the
    // overlay and this browser are deleted.
    void closeThen(std::function<void()> action)
    {
        // With no enclosing overlay the action is dropped and nothing happens.
        auto* overlay = findParentComponentOfClass<ui::Overlay>();

        if (overlay == nullptr)
            return;

        // Replaces any action already set on the overlay, so only the latest one runs.
        overlay->onClose = std::move(action);
        overlay->close();
    }

    PresetBar& bar;
    std::vector<PresetInfo> entries;
    int filter = allPresets;
    // True only while rebuild restores the selection; read by selectedRowsChanged.
    bool restoring = false;
    juce::TextEditor search;
    SideTab allTab { "All" };
    SideTab factoryTab { "Factory" };
    SideTab userTab { "User" };
    juce::ListBox list { "Presets", this };
    ui::FlatButton saveAsButton { "Save As...", false };
    ui::FlatButton importButton { "Import...", false };
    ui::FlatButton exportButton { "Export...", false };
    ui::FlatButton deleteButton { "Delete", false };
};

} // namespace

// Does nothing unless the bar sits inside a plugin editor, which the overlay is shown over.
void PresetBar::openBrowser()
{
    auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>();

    if (editor == nullptr)
        return;

    auto browser = std::make_unique<PresetBrowser>(*this);
    browser->setSize(browserWidth, browserHeight);
    // The reference is taken before ownership moves into the overlay. Focus is grabbed after show
    // because a component takes keyboard focus only while it is showing.
    auto& list = browser->presetList();

    ui::Overlay::show(*editor, std::move(browser), "Presets");
    list.grabKeyboardFocus();
}
