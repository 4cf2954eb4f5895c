#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Dark rounded buttons (the TUNER and MO buttons, the amp page's buttons). Reads the component
// properties "roundTL", "roundTR", "roundBL", "roundBR" (default true: which corners are rounded)
// and "suppressToggleOverlay" (default false: no white overlay when toggled on). A running text
// cross-fade of the button is drawn in place of its caption.
class PresetSelectorButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PresetSelectorButtonLookAndFeel();

    // The shared instance, created on first use; components using it must drop it before exit.
    static PresetSelectorButtonLookAndFeel& instance();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE (PresetSelectorButtonLookAndFeel)
};
