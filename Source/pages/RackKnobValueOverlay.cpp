#include "RackKnobValueOverlay.h"

#include "kit/EmbeddedFonts.h"

rackKnobValueOverlay::rackKnobValueOverlay (juce::Slider& k, std::function<juce::String()> textFn, int hold, int fadeIn, int fadeOut)
    : knob (&k), valueText (std::move (textFn)), font (makeMontserratMediumFont (18.0f)), holdMs (hold), fadeInMs (fadeIn), fadeOutMs (fadeOut)
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
    setVisible (false);
    setAlpha (0.0f);
    k.addMouseListener (&listener, false);

    previousValueChange = k.onValueChange;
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

void rackKnobValueOverlay::knobPressed()
{
    text = valueText ? valueText() : juce::String();
    setVisible (true);
    releasedWhileFadingIn = false;
    if (state != hidden)
    {
        setAlpha (1.0f);
        state = shown;
    }
    else
    {
        setAlpha (0.0f);
        state = fadingIn;
    }
    startMs = uiclock::now();
    repaint();
}

void rackKnobValueOverlay::knobReleased()
{
    if (! isVisible())
        return;
    // A tap shorter than the fade-in finishes its fade-in first; the hold starts at full alpha.
    if (state == fadingIn)
    {
        releasedWhileFadingIn = true;
        return;
    }
    state = holding;
    startMs = uiclock::now();
}

void rackKnobValueOverlay::tick (uiclock::Millis now)
{
    const auto elapsed = (float) uiclock::elapsed (now, startMs);
    switch (state)
    {
        case fadingIn:
        {
            const auto t = fadeInMs < 1 ? 1.0f : elapsed / (float) fadeInMs;
            const auto alpha = juce::jlimit (0.0f, 1.0f, t);
            setAlpha (alpha);
            if (alpha >= 0.999f)
            {
                setAlpha (1.0f);
                state = releasedWhileFadingIn ? holding : shown;
                releasedWhileFadingIn = false;
                startMs = now;
            }
            break;
        }
        case holding:
            if (elapsed >= (float) holdMs)
            {
                state = fadingOut;
                startMs = now;
            }
            break;
        case fadingOut:
        {
            const auto t = fadeOutMs < 1 ? 1.0f : elapsed / (float) fadeOutMs;
            const auto alpha = juce::jlimit (0.0f, 1.0f, 1.0f - t);
            setAlpha (alpha);
            if (alpha <= 0.001f)
            {
                setAlpha (0.0f);
                setVisible (false);
                state = hidden;
            }
            break;
        }
        case hidden:
        case shown:
            break;
    }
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
