#pragma once

#include "UiClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A button whose hover mix (0..1) swings linearly to 1 when the mouse enters or presses it and
// back to 0 when it leaves, 150 ms for a full swing, on the animation clock; each step repaints.
// The derived button paints with getHoverMix().
template <typename ButtonBase>
class HoverFadeButton : public ButtonBase,
                        private juce::Timer
{
public:
    using ButtonBase::ButtonBase;

    static constexpr int fadeMs = 150;

    void mouseEnter (const juce::MouseEvent& e) override
    {
        ButtonBase::mouseEnter (e);
        fadeTowards (1.0f);
    }

    void mouseExit (const juce::MouseEvent& e) override
    {
        ButtonBase::mouseExit (e);
        fadeTowards (0.0f);
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        ButtonBase::mouseDown (e);
        fadeTowards (1.0f);
    }

    float getHoverMix() const noexcept { return hoverMix; }

private:
    void fadeTowards (float target)
    {
        startMix = hoverMix;
        targetMix = juce::jlimit (0.0f, 1.0f, target);
        started = uiclock::Reading::take();
        startTimer (16);
    }

    void timerCallback() override
    {
        // A start read from another clock (a test's, since replaced) says nothing about now.
        const auto elapsed = juce::jmax (0, started.elapsedSince().value_or (fadeMs));
        const auto p = juce::jlimit (0.0f, 1.0f, (float) elapsed / (float) fadeMs);
        hoverMix = startMix + (targetMix - startMix) * p;
        if (p >= 1.0f)
            stopTimer();
        this->repaint();
    }

    float hoverMix = 0.0f, startMix = 0.0f, targetMix = 0.0f;
    uiclock::Reading started;
};
