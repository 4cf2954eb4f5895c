#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The cabinet page's RANDO button: no body at rest, a body fading in under the mouse, a brighter
// body while pressed.
class RandoButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    RandoButtonLookAndFeel();

    static RandoButtonLookAndFeel& instance();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE (RandoButtonLookAndFeel)
};
