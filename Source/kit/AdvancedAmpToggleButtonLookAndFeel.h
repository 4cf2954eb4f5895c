#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Text-only toggles of the amp page's advanced card: white when on, grey when off (white with the
// component property "forceWhiteOffText"), lightening under the mouse; a running colour fade of
// the animation registry wins over both.
class AdvancedAmpToggleButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    AdvancedAmpToggleButtonLookAndFeel();

    static AdvancedAmpToggleButtonLookAndFeel& instance();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    // The colour the text is drawn in now.
    static juce::Colour textColourFor (juce::Button& button);

private:
    JUCE_DECLARE_NON_COPYABLE (AdvancedAmpToggleButtonLookAndFeel)
};
