#pragma once

#include "SharedTextButtonLook.h"

// Dark rounded buttons (the TUNER and MO buttons, the amp page's buttons). Reads the component
// properties "roundTL", "roundTR", "roundBL", "roundBR" (default true: which corners are rounded)
// and "suppressToggleOverlay" (default false: no white overlay when toggled on). A running text
// cross-fade of the button is drawn in place of its caption.
class PresetSelectorButtonLookAndFeel : public SharedTextButtonLook<PresetSelectorButtonLookAndFeel>
{
public:
    PresetSelectorButtonLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
};
