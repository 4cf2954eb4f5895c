/*
 * Gives a component a hover fade whose level lives in the component's own property set, so
 * painting code can read it without holding the fader. attachHoverFader creates a
 * reference-counted HoverFader, wraps it in a DynamicObject and stores it under "hoverFader",
 * where the property's var keeps it alive as long as the component keeps that property. The fader
 * listens for mouse enter and exit and runs a 16 ms timer. Each tick steps "hoverAlpha" towards
 * its target and repaints, and the timer stops once the target is reached.
 */
#include "PresetHoverFader.h"

namespace Orvane::presets
{
namespace
{
const juce::Identifier hoverAlphaProperty { "hoverAlpha" }, hoverFaderProperty { "hoverFader" };

class HoverFader : public juce::ReferenceCountedObject,
                   public juce::MouseListener,
                   private juce::Timer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<HoverFader>;

    explicit HoverFader (juce::Component& c) : component (&c)
    {
        c.addMouseListener (this, false);
        // Seeding 0 makes getHoverAlpha report "not hovered" instead of its fallback as soon as a
        // fader is attached.
        c.getProperties().set (hoverAlphaProperty, 0.0);
    }

    ~HoverFader() override
    {
        stopTimer();
        if (auto* c = component.getComponent())
            c->removeMouseListener (this);
    }

    void setForced (bool shouldBeForced)
    {
        forced = shouldBeForced;
        start();
    }

    void mouseEnter (const juce::MouseEvent&) override { start(); }
    void mouseExit (const juce::MouseEvent&) override { start(); }

private:
    void start()
    {
        // Enter, exit and forcing only wake the timer; the target is worked out again on every
        // tick, so quick in-and-out moves need no bookkeeping.
        if (! isTimerRunning())
            startTimer (16);
    }

    void timerCallback() override
    {
        auto* c = component.getComponent();
        if (c == nullptr)
        {
            stopTimer();
            return;
        }
        // Forcing wins over the mouse, and isMouseOver (true) counts children, so hovering a child
        // keeps the fade up.
        const auto target = forced || c->isMouseOver (true) ? 1.0f : 0.0f;
        // Each step is clamped to ±1/9, so a full fade takes nine ticks, about 144 ms; for
        // example, from 0.5 heading to 0 the next value is about 0.389.
        const auto next = alpha + juce::jlimit (-1.0f / 9.0f, 1.0f / 9.0f, target - alpha);
        // The fade ends only when alpha already sits within 0.001 of the target; it then snaps to
        // exactly 0 or 1, so readers never see a tiny leftover value.
        if (std::abs (next - alpha) < 0.001f && std::abs (target - alpha) < 0.001f)
        {
            alpha = target;
            c->getProperties().set (hoverAlphaProperty, (double) alpha);
            stopTimer();
            return;
        }
        alpha = next;
        c->getProperties().set (hoverAlphaProperty, (double) alpha);
        c->repaint();
    }

    juce::Component::SafePointer<juce::Component> component;
    bool forced = false;
    float alpha = 0.0f;
};

// Keeps the fader alive inside the component's properties.
class HoverFaderHolder : public juce::DynamicObject
{
public:
    explicit HoverFaderHolder (HoverFader::Ptr f) : fader (std::move (f)) {}
    HoverFader::Ptr fader;
};

HoverFader* findHoverFader (juce::Component& c)
{
    if (auto* holder = dynamic_cast<HoverFaderHolder*> (c.getProperties()[hoverFaderProperty].getDynamicObject()))
        return holder->fader.get();
    return nullptr;
}
} // namespace

void attachHoverFader (juce::Component& c)
{
    // A second attach does nothing, so a component never gets two faders.
    if (c.getProperties().contains (hoverFaderProperty))
        return;
    c.getProperties().set (hoverFaderProperty, juce::var (new HoverFaderHolder (new HoverFader (c))));
}

bool hasHoverFader (juce::Component& c)
{
    return findHoverFader (c) != nullptr;
}

void setHoverFaderForced (juce::Component& c, bool forced)
{
    if (auto* fader = findHoverFader (c))
        fader->setForced (forced);
    else
        c.getProperties().set (hoverAlphaProperty, forced ? 1.0 : 0.0);
}

float getHoverAlpha (juce::Component& c, bool fallback)
{
    const auto value = c.getProperties()[hoverAlphaProperty];
    // A component with no fader that was never forced has no property, and the caller's fallback
    // picks 1 or 0.
    if (value.isVoid())
        return fallback ? 1.0f : 0.0f;
    return juce::jlimit (0.0f, 1.0f, (float) (double) value);
}
} // namespace Orvane::presets
