/*
 * Shows a value bubble for one slider. The constructor hooks the knob's mouse events through the
 * nested listener and wraps its onValueChange. knobPressed starts or re-shows the fade timeline,
 * and knobReleased starts the hold. tick must be driven by the caller with the current time: it
 * applies the timeline's alpha and hides the component once the timeline reaches hidden. The text
 * is re-read from the supplied function on each press, and on each value change while the bubble
 * is visible. If the knob still exists, the destructor restores its earlier onValueChange and
 * removes the listener.
 */
#include "RackKnobValueOverlay.h"

#include "kit/EmbeddedFonts.h"

rackKnobValueOverlay::rackKnobValueOverlay (juce::Slider& k, std::function<juce::String()> textFn, int hold, int fadeIn, int fadeOut)
    : knob (&k), valueText (std::move (textFn)), font (makeMontserratMediumFont (18.0f)), timeline (fadeIn, hold, fadeOut)
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
    setVisible (false);
    setAlpha (0.0f);
    // The listener is a member, so it lives exactly as long as this overlay, and it reacts only to
    // events whose component is the knob itself.
    k.addMouseListener (&listener, false);

    previousValueChange = k.onValueChange;
    // The wrapper holds a SafePointer, so if the overlay is gone while the knob keeps the wrapper,
    // the earlier callback still runs and the overlay part is skipped.
    juce::Component::SafePointer<rackKnobValueOverlay> self (this);
    k.onValueChange = [self, previous = previousValueChange]
    {
        if (previous)
            previous();
        if (self != nullptr && self->isVisible())
        {
            self->text = self->valueText ? self->valueText() : juce::String();
            self->repaint();
        }
    };
}

rackKnobValueOverlay::~rackKnobValueOverlay()
{
    if (knob != nullptr)
    {
        knob->removeMouseListener (&listener);
        knob->onValueChange = previousValueChange;
    }
}

rackKnobValueOverlay::State rackKnobValueOverlay::getState() const noexcept
{
    switch (timeline.getPhase())
    {
        case FadeTimeline::Phase::hidden:    return hidden;
        case FadeTimeline::Phase::fadingIn:  return fadingIn;
        case FadeTimeline::Phase::shown:     return shown;
        case FadeTimeline::Phase::holding:   return holding;
        case FadeTimeline::Phase::fadingOut: return fadingOut;
    }
    return hidden;
}

void rackKnobValueOverlay::knobPressed()
{
    text = valueText ? valueText() : juce::String();
    setVisible (true);
    // A press during any visible phase shows the bubble again without restarting the fade-in; only
    // a hidden bubble starts a fresh fade-in.
    if (timeline.getPhase() != FadeTimeline::Phase::hidden)
        timeline.show();
    else
        timeline.fadeIn (uiclock::now());
    setAlpha (timeline.getAlpha());
    repaint();
}

void rackKnobValueOverlay::knobReleased()
{
    // A tap shorter than the fade-in finishes its fade-in first; the hold starts at full alpha.
    if (isVisible())
        timeline.release (uiclock::now());
}

void rackKnobValueOverlay::tick (uiclock::Millis now)
{
    // When advance reports no change, alpha and visibility are left as they are.
    if (! timeline.advance (now))
        return;
    setAlpha (timeline.getAlpha());
    if (timeline.getPhase() == FadeTimeline::Phase::hidden)
        setVisible (false);
}

void rackKnobValueOverlay::paint (juce::Graphics& g)
{
    if (text.isEmpty())
        return;
    const juce::Rectangle<float> area (4.0f, 4.0f, (float) juce::jmax (getWidth() - 8, 0), (float) juce::jmax (getHeight() - 8, 0));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xa6));
    g.fillEllipse (area);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawFittedText (text, area.toNearestInt(), juce::Justification::centred, 1);
}

void rackKnobValueOverlay::KnobListener::mouseDown (const juce::MouseEvent& e)
{
    if (owner != nullptr && e.eventComponent == owner->knob.getComponent())
        owner->knobPressed();
}

void rackKnobValueOverlay::KnobListener::mouseUp (const juce::MouseEvent& e)
{
    if (owner != nullptr && e.eventComponent == owner->knob.getComponent())
        owner->knobReleased();
}
