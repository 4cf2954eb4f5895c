/*
 * Forces a knob's hover state on for the length of a drag, then sets it back from where the
 * pointer is.
 */
#include "HoverWhileDragging.h"

#include "ChainedCallback.h"
#include "UiAnimations.h"

void holdHoverWhileDragging (juce::Slider& knob)
{
    // Through the SafePointer, a callback that runs after the knob is gone does nothing.
    juce::Component::SafePointer<juce::Slider> safeKnob (&knob);
    chainCallback (knob.onDragStart, [safeKnob]
    {
        if (safeKnob != nullptr)
            setHoverForced (*safeKnob, true);
    });
    chainCallback (knob.onDragEnd, [safeKnob]
    {
        if (safeKnob != nullptr)
            setHoverForced (*safeKnob, safeKnob->isMouseOver (true));
    });
}
