#pragma once

#include <array>
#include <map>
#include <utility>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class MarloAudioProcessor;

// The playable instrument picture: a key band that lights the keys held in the
// processor's keyboard state and eight film-strip knobs. Everything is placed
// in pixels of the full-size picture and scaled to the view's width.
class PlayView : public juce::Component, private juce::Timer
{
public:
    static constexpr int kKnobs = 8;

    // A vertical strip of the key band: picture columns x0 up to x1.
    struct Strip
    {
        int32_t x0;
        int32_t x1;
    };

    explicit PlayView(MarloAudioProcessor& processor);
    ~PlayView() override;

    // The knob whose grab circle holds the picture point p, or -1.
    int knobAt(juce::Point<float> p) const;

    // Plays the key under the mouse and releases the one held before.
    void noteFromMouse(const juce::MouseEvent& e);

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    // Follows the keyboard state and the knobs' parameters (60 per second).
    void timerCallback() override;

private:
    friend struct PlayViewProbe;

    float scale() const;
    juce::Rectangle<int> labelBox(int knob) const;
    void repaintPicture(juce::Rectangle<int> pictureArea);
    int frameFor(int knob) const;

    MarloAudioProcessor& processor;
    juce::Image background;
    juce::Image bandImage;
    juce::Image keyMap;
    juce::Image knobImage;
    int32_t frameWidth = 3200;
    int32_t frameHeight = 1800;
    std::vector<Strip> strips;
    std::map<int, std::vector<std::pair<int, int>>> keyBits;
    std::vector<int> stripState;
    int32_t bandY = 0;
    int32_t bandHeight = 0;
    std::array<juce::RangedAudioParameter*, kKnobs> knobParams {};
    std::array<juce::Point<int>, kKnobs> knobPos {};
    std::array<int32_t, kKnobs> knobFrame {};
    int32_t frames = 101;
    int32_t cell = 90;
    int32_t dragKnob = -1;
    int32_t heldNote = -1;
    int32_t hoverKnob = -1;
    float dragStartValue = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PlayView)
};
