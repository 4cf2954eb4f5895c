#pragma once

#include "TunerDisplayModel.h"
#include "TunerReading.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The tuner card the editor shows over itself: note, frequency and cents, a 51-bar scale with a
// soft needle, the reference-pitch control, MUTE, a close button and the title that switches
// fast mode. It reads the analysis only through its reading provider, 60 times a second.
class TunerComponent : public juce::Component,
                       private juce::Timer,
                       private juce::Button::Listener
{
public:
    using Reading = TunerReading;
    using Clock = std::function<double()>; // seconds

    TunerComponent (std::function<Reading()> readingProvider, std::function<void()> closeCallback);
    ~TunerComponent() override;

    void setFastModeCallbacks (std::function<bool()> getter, std::function<void (bool)> setter);

    // Tests drive the display with their own clock; the default is the tuner's high-resolution clock.
    void setClock (Clock newClock) { clock = std::move (newClock); }
    // One display step, as the 16 ms timer does.
    void tick() { timerCallback(); }

    juce::Button& getMuteButton() noexcept { return muteButton; }
    juce::Button& getCloseButton() noexcept { return closeButton; }
    const TunerDisplayModel& getDisplay() const noexcept { return display; }
    const juce::Label& getTitleLabel() const noexcept { return titleLabel; }
    const juce::Label& getNoteLabel() const noexcept { return noteLabel; }
    const juce::Label& getFrequencyLabel() const noexcept { return frequencyLabel; }
    const juce::Label& getCentsLabel() const noexcept { return centsLabel; }
    bool isFastMode() const noexcept { return fastMode; }

    // The reference-pitch control: drag (1 Hz per 8 px), wheel (±1 Hz), double click (440).
    class ReferenceControl : public juce::Component
    {
    public:
        ReferenceControl() = default;
        ~ReferenceControl() override = default;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        bool hitTest (int x, int y) override;
        void paint (juce::Graphics&) override;

        float getShownValue() const noexcept { return value; }

        std::function<float()> getValue;
        std::function<void (float)> setValue;

    private:
        void refreshFromGetter();
        void commit (float newValue);

        bool dragging = false;
        int dragStartY = 0;
        float dragStartValue = 440.0f;
        float value = 440.0f;
    };

    ReferenceControl& getReferenceControl() noexcept { return referenceControl; }

    std::function<void (bool)> onMuteChanged;
    std::function<Reading()> getReading;
    std::function<void()> onClose;
    std::function<float()> getReferenceHz;
    std::function<void (float)> setReferenceHz;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    struct MuteLNF : public juce::LookAndFeel_V4
    {
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    };

    struct HoverFade
    {
        float value = 0.0f, from = 0.0f;
        double start = 0.0, duration = 0.15;
        bool running = false, lastTarget = false;
        float advance (bool target, double now);
    };

    void timerCallback() override;
    void buttonClicked (juce::Button*) override;
    void updateFastModeLabel();
    void drawScale (juce::Graphics&, juce::Rectangle<int> area) const;
    double now() const;

    Clock clock;
    TunerDisplayModel display;
    MuteLNF muteLookAndFeel; // outlives the button that uses it
    juce::Label titleLabel, noteLabel, frequencyLabel, centsLabel;
    juce::TextButton closeButton { "x" }, muteButton { "MUTE" };
    std::function<bool()> getFastMode;
    std::function<void (bool)> setFastMode;
    bool fastMode = true;
    ReferenceControl referenceControl;
    HoverFade muteHoverFade, refHoverFade;
    struct
    {
        float value = 0.0f;
        double start = 0.0, duration = 0.15;
        bool running = false;
    } muteFlash;
    float barHalfWidth = 3.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerComponent)
};
