/*
 * Drives a knob's caption label from a FadeTimeline. The constructor sets the label's starting
 * state, then replaces the slider's three callbacks with wrappers that call the saved ones first.
 * A drag start shows the value text, value changes refresh it while active, and a drag end starts
 * the hold. tick() advances the timeline and sets the label's alpha. When a fade-out reaches
 * hidden, tick() brings back the idle caption or hides the label. The destructor gives the slider
 * its saved callbacks back.
 */
#include "KnobValueLabel.h"

#include "EmbeddedFonts.h"

namespace
{
// Rounds to the nearest millisecond, so 2.5 s gives 2500.
int toMs (double seconds) { return (int) std::llround (seconds * 1000.0); }
} // namespace

// A negative hold becomes 0 ms, and a fade of zero or less falls back to 150 ms.
KnobValueLabel::KnobValueLabel (juce::Slider& s, juce::Label& l, std::function<juce::String()> provider,
                                bool showIdle, juce::String idle, double holdSeconds, double fadeSeconds)
    : slider (&s),
      label (&l),
      textProvider (std::move (provider)),
      showIdleText (showIdle),
      idleText (std::move (idle)),
      holdMs (holdSeconds < 0.0 ? 0 : toMs (holdSeconds)),
      fadeMs (fadeSeconds > 0.0 ? toMs (fadeSeconds) : 150),
      timeline (50, holdMs, fadeMs),
      font (makeMontserratMediumFont (18.0f))
{
    // The label lets clicks through to whatever lies under it, such as the knob.
    l.setInterceptsMouseClicks (false, false);
    l.setFont (font);
    l.setColour (juce::Label::textColourId, textColour);

    if (showIdleText)
    {
        l.setVisible (true);
        l.setAlpha (1.0f);
        l.setText (idleText, juce::dontSendNotification);
        timeline.show();
    }
    else
    {
        l.setText ({}, juce::dontSendNotification);
        l.setAlpha (0.0f);
        l.setVisible (false);
        timeline.hide();
    }

    // The old callbacks are kept so the wrappers can call them and the destructor can put them
    // back.
    savedValueChange = s.onValueChange;
    savedDragStart = s.onDragStart;
    savedDragEnd = s.onDragEnd;

    s.onDragStart = [this]
    {
        if (savedDragStart)
            savedDragStart();
        showValue();
    };

    s.onValueChange = [this]
    {
        if (savedValueChange)
            savedValueChange();
        // Outside a drag and its hold, value changes leave the idle caption alone.
        if (active)
            if (auto* lab = dynamic_cast<juce::Label*> (label.get()))
                lab->setText (currentValueText(), juce::dontSendNotification);
    };

    s.onDragEnd = [this]
    {
        if (savedDragEnd)
            savedDragEnd();
        // A released drag starts the hold only when a value is actually showing.
        if (active && label != nullptr)
            timeline.hold (uiclock::now());
    };
}

KnobValueLabel::~KnobValueLabel()
{
    // If the slider is already deleted, the weak reference is null and nothing is restored.
    if (auto* s = dynamic_cast<juce::Slider*> (slider.get()))
    {
        s->onValueChange = std::move (savedValueChange);
        s->onDragStart = std::move (savedDragStart);
        s->onDragEnd = std::move (savedDragEnd);
    }
}

juce::String KnobValueLabel::currentValueText() const
{
    return textProvider ? textProvider() : juce::String();
}

// The timeline's shown and fading-in phases map to the value or the idle states, depending on
// active.
KnobValueLabel::State KnobValueLabel::getState() const noexcept
{
    switch (timeline.getPhase())
    {
        case FadeTimeline::Phase::hidden:    return State::Hidden;
        case FadeTimeline::Phase::fadingIn:  return active ? State::ValueFadingIn : State::IdleFadingIn;
        case FadeTimeline::Phase::shown:     return active ? State::ValueShown : State::Idle;
        case FadeTimeline::Phase::holding:   return State::Holding;
        case FadeTimeline::Phase::fadingOut: return State::FadingOut;
    }
    return State::Hidden;
}

void KnobValueLabel::showValue()
{
    auto* lab = dynamic_cast<juce::Label*> (label.get());
    if (lab == nullptr)
        return;

    active = true;
    lab->setVisible (true);
    lab->setText (currentValueText(), juce::dontSendNotification);

    // With an idle caption the label is already at full alpha, so the value text replaces it at
    // once instead of fading in.
    if (showIdleText)
        timeline.show();
    else
        timeline.fadeIn (uiclock::now());
    lab->setAlpha (timeline.getAlpha());
}

void KnobValueLabel::tick (uiclock::Millis nowMs)
{
    auto* lab = dynamic_cast<juce::Label*> (label.get());
    if (lab == nullptr)
        return;

    // The phase is read before advancing, so only a fade-out that ends in hidden switches the
    // caption.
    const auto wasFadingOut = timeline.getPhase() == FadeTimeline::Phase::fadingOut;
    // A false return from advance skips the alpha update and the caption switch.
    if (! timeline.advance (nowMs))
        return;

    lab->setAlpha (timeline.getAlpha());
    if (! wasFadingOut || timeline.getPhase() != FadeTimeline::Phase::hidden)
        return;

    active = false;
    if (showIdleText)
    {
        lab->setVisible (true);
        lab->setText (idleText, juce::dontSendNotification);
        // The idle caption fades in over fadeMs, not over the 50 ms the value text uses.
        timeline.fadeIn (nowMs, fadeMs);
    }
    else
    {
        lab->setVisible (false);
        lab->setText ({}, juce::dontSendNotification);
    }
}
