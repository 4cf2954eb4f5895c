/*
 * Draws the advanced card's toggle text from one shared look: a fixed medium font, and a colour
 * picked by a running fade, then the toggle state, then the off-text property and the hover state.
 */
#include "AdvancedAmpToggleButtonLookAndFeel.h"

#include "EmbeddedFonts.h"
#include "UiAnimations.h"

AdvancedAmpToggleButtonLookAndFeel::AdvancedAmpToggleButtonLookAndFeel()
    : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::getDarkColourScheme())
{
}

AdvancedAmpToggleButtonLookAndFeel& AdvancedAmpToggleButtonLookAndFeel::instance()
{
    // A function-local static, created on the first call and shared by every button that uses this
    // look.
    static AdvancedAmpToggleButtonLookAndFeel look;
    return look;
}

juce::Font AdvancedAmpToggleButtonLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return makeMontserratMediumFont (18.0f);
}

juce::Colour AdvancedAmpToggleButtonLookAndFeel::textColourFor (juce::Button& button)
{
    juce::Colour fading;
    if (getColourFade (&button, fading))
        return fading;

    if (button.getToggleState())
        return juce::Colours::white;

    const auto off = (bool) button.getProperties().getWithDefault ("forceWhiteOffText", false)
                         ? juce::Colours::white
                         : juce::Colour (0xFF6C6E6Fu);
    // hoverBlendedColour gets the off colour, the lighter grey and the hover state; passing true
    // makes isMouseOver count a mouse over a child component as well.
    return hoverBlendedColour (off, juce::Colour (0xFFB6B7B7u), &button, button.isMouseOver (true));
}

void AdvancedAmpToggleButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // getTextButtonFont ignores the height argument, so the text stays 18 px at any button height.
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (textColourFor (button));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}
