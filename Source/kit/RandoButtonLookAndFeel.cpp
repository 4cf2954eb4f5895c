/*
 * Draws the cabinet page's RANDO button, whose body appears only while hovered or pressed and
 * whose caption colour comes from the button's own colour ids.
 */
#include "RandoButtonLookAndFeel.h"

#include "UiAnimations.h"
#include "UiColours.h"

RandoButtonLookAndFeel::RandoButtonLookAndFeel() : SharedTextButtonLook (18.0f)
{
}

void RandoButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                   bool highlighted, bool down)
{
    if ((! highlighted && ! down) || ! button.isEnabled())
        return;

    juce::Colour body;

    if (down)
    {
        body = UiColours::brighterForPress (UiColours::controlOn).withAlpha ((juce::uint8) 255);
    }
    else
    {
        // Without a hover entry the mix falls back to 1, giving the full body at once; with one, a
        // mix of 0.4 gives alpha 102.
        const float m = getHoverMix (&button, true);
        if (m <= 0.0f)
            return;
        body = UiColours::controlOn.withAlpha ((juce::uint8) (m >= 1.0f ? 255 : juce::roundToInt (m * 255.0f)));
    }

    g.setColour (body);
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), 12.0f);
}

void RandoButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    // The on colour is used only while the button is pressed, not while it is toggled.
    g.setColour (button.findColour (down ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}
