/*
 * Dark-scheme look for the preset bar that gives labels, popup menus and text buttons fixed
 * 18-point embedded faces, whatever the button height.
 */
#include "PresetBarLNF.h"

#include "EmbeddedFonts.h"

PresetBarLNF::PresetBarLNF() : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::getDarkColourScheme()) {}

juce::Font PresetBarLNF::getLabelFont (juce::Label&) { return makeJostFont (18.0f); }
juce::Font PresetBarLNF::getPopupMenuFont() { return makeMontserratLightFont (18.0f); }
juce::Font PresetBarLNF::getTextButtonFont (juce::TextButton&, int) { return makeMontserratMediumFont (18.0f); }
