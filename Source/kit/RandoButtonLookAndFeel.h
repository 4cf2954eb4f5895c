#pragma once

#include "SharedTextButtonLook.h"

// The cabinet page's RANDO button: no body at rest, a body fading in under the mouse, a brighter
// body while pressed.
class RandoButtonLookAndFeel : public SharedTextButtonLook<RandoButtonLookAndFeel>
{
public:
    RandoButtonLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
};
