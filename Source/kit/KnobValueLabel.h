#pragma once

#include "FadeTimeline.h"
#include "UiClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Drives a knob's caption label: while the knob is dragged the label shows the value text, keeps
// it for a while after the release, fades it out and fades the idle caption back in. It wraps the
// slider's onDragStart, onValueChange and onDragEnd and puts the previous ones back when it goes.
// The owner calls tick() from its timer. Message thread only.
class KnobValueLabel
{
public:
    enum class State
    {
        Hidden,         // nothing (label hidden, alpha 0, empty text)
        Idle,           // idle text at alpha 1
        ValueFadingIn,  // value text, alpha rising over fadeInMs
        ValueShown,     // value text at alpha 1
        Holding,        // value text at alpha 1, hold time running
        FadingOut,      // value text, alpha falling over fadeMs
        IdleFadingIn    // idle text, alpha rising over fadeMs
    };

    KnobValueLabel (juce::Slider& slider, juce::Label& label, std::function<juce::String()> textProvider,
                    bool showIdleText, juce::String idleText, double holdSeconds = 2.5, double fadeSeconds = 0.15);
    ~KnobValueLabel();

    // Shows the value text now (a drag start).
    void showValue();

    // Advances the fades; nowMs is the animation clock's reading (uiclock::now()).
    void tick (uiclock::Millis nowMs);

    State getState() const noexcept;
    bool isActive() const noexcept { return active; }
    int getHoldMs() const noexcept { return holdMs; }
    int getFadeMs() const noexcept { return fadeMs; }

private:
    juce::String currentValueText() const;

    juce::WeakReference<juce::Component> slider;
    juce::WeakReference<juce::Component> label;
    std::function<juce::String()> textProvider;
    bool showIdleText;
    juce::String idleText;
    int holdMs, fadeMs;
    // The value text fades in over 50 ms, the idle caption over the fade time.
    FadeTimeline timeline;
    juce::Colour textColour { juce::Colours::white };
    juce::Font font;

    std::function<void()> savedValueChange, savedDragStart, savedDragEnd;

    bool active = false;

    JUCE_DECLARE_NON_COPYABLE (KnobValueLabel)
};
