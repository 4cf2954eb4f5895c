#pragma once

#include "kit/FadeTimeline.h"
#include "kit/UiClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A round value bubble over one rack knob: shown while the knob is pressed, held after release,
// then faded out. It never takes mouse input; it watches its knob.
class rackKnobValueOverlay : public juce::Component
{
public:
    enum State { hidden = 0, fadingIn = 1, shown = 2, holding = 3, fadingOut = 4 };

    rackKnobValueOverlay (juce::Slider& knob, std::function<juce::String()> valueText, int holdMs, int fadeInMs, int fadeOutMs);
    ~rackKnobValueOverlay() override;

    void tick (uiclock::Millis nowMs);
    void paint (juce::Graphics&) override;

    void setFont (const juce::Font& f) { font = f; repaint(); }
    State getState() const noexcept;
    const juce::String& getText() const noexcept { return text; }

    void knobPressed();
    void knobReleased();

    struct KnobListener : juce::MouseListener
    {
        explicit KnobListener (rackKnobValueOverlay& o) : owner (&o) {}
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        juce::Component::SafePointer<rackKnobValueOverlay> owner;
    };

private:
    juce::Component::SafePointer<juce::Slider> knob;
    std::function<juce::String()> valueText;
    juce::String text;
    juce::Font font;
    std::function<void()> previousValueChange;
    FadeTimeline timeline;
    KnobListener listener { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (rackKnobValueOverlay)
};
