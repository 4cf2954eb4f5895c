#include "KnobValueLabel.h"

#include "EmbeddedFonts.h"

namespace
{
int toMs (double seconds) { return (int) std::llround (seconds * 1000.0); }

float rampUp (juce::int32 elapsedMs, int lengthMs)
{
    return lengthMs > 0 ? juce::jlimit (0.0f, 1.0f, (float) elapsedMs / (float) lengthMs) : 1.0f;
}
} // namespace

KnobValueLabel::KnobValueLabel (juce::Slider& s, juce::Label& l, std::function<juce::String()> provider,
                                bool showIdle, juce::String idle, double holdSeconds, double fadeSeconds)
    : slider (&s),
      label (&l),
      textProvider (std::move (provider)),
      showIdleText (showIdle),
      idleText (std::move (idle)),
      holdMs (holdSeconds < 0.0 ? 0 : toMs (holdSeconds)),
      fadeMs (fadeSeconds > 0.0 ? toMs (fadeSeconds) : 150),
      font (makeMontserratMediumFont (18.0f))
{
    l.setInterceptsMouseClicks (false, false);
    l.setFont (font);
    l.setColour (juce::Label::textColourId, textColour);

    if (showIdleText)
    {
        l.setVisible (true);
        l.setAlpha (1.0f);
        l.setText (idleText, juce::dontSendNotification);
        state = State::Idle;
    }
    else
    {
        l.setText ({}, juce::dontSendNotification);
        l.setAlpha (0.0f);
        l.setVisible (false);
        state = State::Hidden;
    }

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
        if (active)
            if (auto* lab = dynamic_cast<juce::Label*> (label.get()))
                lab->setText (currentValueText(), juce::dontSendNotification);
    };

    s.onDragEnd = [this]
    {
        if (savedDragEnd)
            savedDragEnd();
        if (active && label != nullptr)
            enterState (State::Holding, uiclock::now());
    };
}

KnobValueLabel::~KnobValueLabel()
{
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

void KnobValueLabel::enterState (State newState, uiclock::Millis nowMs)
{
    state = newState;
    stateStartMs = nowMs;
}

void KnobValueLabel::showValue()
{
    auto* lab = dynamic_cast<juce::Label*> (label.get());
    if (lab == nullptr)
        return;

    active = true;
    lab->setVisible (true);
    lab->setText (currentValueText(), juce::dontSendNotification);

    if (showIdleText)
    {
        lab->setAlpha (1.0f);
        state = State::ValueShown;
    }
    else
    {
        lab->setAlpha (0.0f);
        enterState (State::ValueFadingIn, uiclock::now());
    }
}

void KnobValueLabel::tick (uiclock::Millis nowMs)
{
    auto* lab = dynamic_cast<juce::Label*> (label.get());
    if (lab == nullptr)
        return;

    const auto elapsed = uiclock::elapsed (nowMs, stateStartMs);

    // Raises the alpha over lengthMs, then settles in `done` at full alpha.
    auto fadeIn = [&] (int lengthMs, State done)
    {
        const float alpha = rampUp (elapsed, lengthMs);
        lab->setAlpha (alpha);
        if (alpha >= 0.999f)
        {
            lab->setAlpha (1.0f);
            state = done;
        }
    };

    switch (state)
    {
        case State::Hidden:
        case State::Idle:
        case State::ValueShown:
            break;

        case State::ValueFadingIn:
            fadeIn (fadeInMs, State::ValueShown);
            break;

        case State::Holding:
            if (elapsed >= holdMs)
                enterState (State::FadingOut, nowMs);
            break;

        case State::FadingOut:
        {
            const float alpha = fadeMs > 0 ? 1.0f - juce::jlimit (0.0f, 1.0f, (float) elapsed / (float) fadeMs) : 0.0f;
            lab->setAlpha (alpha);
            if (alpha <= 0.001f)
            {
                active = false;
                lab->setAlpha (0.0f);

                if (showIdleText)
                {
                    lab->setVisible (true);
                    lab->setText (idleText, juce::dontSendNotification);
                    enterState (State::IdleFadingIn, nowMs);
                }
                else
                {
                    lab->setVisible (false);
                    lab->setText ({}, juce::dontSendNotification);
                    state = State::Hidden;
                }
            }
            break;
        }

        case State::IdleFadingIn:
            fadeIn (fadeMs, State::Idle);
            break;
    }
}
