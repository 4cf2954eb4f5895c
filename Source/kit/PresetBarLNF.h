#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The preset bar's fonts: Jost labels, a light popup menu, medium buttons. Its components draw
// themselves.
class PresetBarLNF : public juce::LookAndFeel_V4
{
public:
    PresetBarLNF();

    juce::Font getLabelFont (juce::Label&) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

private:
    JUCE_DECLARE_NON_COPYABLE (PresetBarLNF)
};
