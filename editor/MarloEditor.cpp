/*
 * Lays out the plugin window: a 16:9 play picture centred on black, the preset bar over the
 * picture's top edge, and two full-width pages that stay hidden until a bar tab opens one. resized
 * keeps all of these and any open overlays sized to the window. showPage swaps which view is
 * visible and keeps the tab toggles in step.
 */
#include "editor/MarloEditor.h"

#include <algorithm>

#include "editor/Geometry.h"
#include "editor/ui/Toolkit.h"
#include "processor/MarloAudioProcessor.h"

namespace
{

constexpr int kStartWidth = 1600, kStartHeight = 900;
constexpr int kMinWidth = 800, kMinHeight = 450;
constexpr int kMaxWidth = 3200, kMaxHeight = 1800;

// 16:9 as width over height, and its inverse.
constexpr float kAspect = 1.7777778f;
constexpr float kInverseAspect = 0.5625f;

// The bar's height follows the picture's width within these bounds.
constexpr float kBarShare = 0.024f;
constexpr int kMinBarHeight = 32;
constexpr int kMaxBarHeight = 44;

const juce::Colour kLetterbox { 0xff000000 };

} // namespace

MarloEditor::MarloEditor(MarloAudioProcessor& p)
    : juce::AudioProcessorEditor(p),
      playView(p),
      editPanel(p),
      keyTablePanel(p),
      presetBar(p)
{
    // Only the play view starts visible; the two pages are added hidden and shown by showPage.
    addAndMakeVisible(playView);
    addChildComponent(editPanel);
    addChildComponent(keyTablePanel);
    addAndMakeVisible(presetBar);

    presetBar.onTab = [this](int page) { showPage(page); };

    setResizable(true, true);
    setResizeLimits(kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
    getConstrainer()->setFixedAspectRatio(kAspect);
    // Set last, so the first resized call finds every child added and the 16:9 constraint already
    // in place.
    setSize(kStartWidth, kStartHeight);
}

// Walks the children from the last, so deleting an overlay, which takes it out of the child list,
// does not shift the indices still to visit.
MarloEditor::~MarloEditor()
{
    // Overlays still open go with the editor; their close callbacks never run.
    for (int i = getNumChildComponents() - 1; i >= 0; --i)
        if (auto* overlay = dynamic_cast<ui::Overlay*>(getChildComponent(i)))
            delete overlay;
}

void MarloEditor::paint(juce::Graphics& g)
{
    g.fillAll(kLetterbox);
}

void MarloEditor::resized()
{
    const int width = getWidth();
    const int height = getHeight();

    // For a 1600×1000 window, w = min(1600, 1000 × 1.7778) = 1600, giving a 1600×900 picture at
    // (0, 50) and a bar of round(38.4) = 38 pixels.
    const float w = std::min(static_cast<float>(width), static_cast<float>(height) * kAspect);
    const int pictureWidth = roundHalfEven(w);
    const int pictureHeight = roundHalfEven(w * kInverseAspect);
    playView.setBounds((width - pictureWidth) / 2, (height - pictureHeight) / 2, pictureWidth, pictureHeight);

    const int barHeight = std::clamp(roundHalfEven(w * kBarShare), kMinBarHeight, kMaxBarHeight);
    presetBar.setBounds(playView.getX(), playView.getY(), pictureWidth, barHeight);

    // The pages span the whole width below a band as high as the bar.
    const juce::Rectangle<int> pages { 0, barHeight, width, std::max(height - barHeight, 0) };
    editPanel.setBounds(pages);
    keyTablePanel.setBounds(pages);

    for (auto* child : getChildren())
        if (auto* overlay = dynamic_cast<ui::Overlay*>(child))
            overlay->setBounds(getLocalBounds());
}

void MarloEditor::showPage(int page)
{
    // Pressing the tab of the page already open goes back to play, while the other page's tab
    // switches straight across.
    if (page == kParameterPage && editPanel.isVisible())
        page = kPlayPage;
    else if (page != kParameterPage && keyTablePanel.isVisible())
        page = kPlayPage;

    playView.setVisible(page == kPlayPage);
    editPanel.setVisible(page == kParameterPage);
    keyTablePanel.setVisible(page == kKeyTablePage);
    // Set without notification, so updating the toggles does not trigger the tabs' click handlers.
    presetBar.editTab.setToggleState(page == kParameterPage, juce::dontSendNotification);
    presetBar.keysTab.setToggleState(page == kKeyTablePage, juce::dontSendNotification);
}
