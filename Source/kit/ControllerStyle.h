#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Orvane::presets
{
// The look record of the preset bar and of every call-out menu; copied by value. The defaults
// are the editor's values. The preset controller names it Controller::Style.
struct ControllerStyle
{
    juce::Colour backgroundColour { 0xff383838 };
    juce::Colour outlineColour { 0x00000000 };
    float outlineThickness = 0.0f;
    float cornerRadius = 12.0f;
    juce::Colour textColour { 0xfff2f0e9 };
    juce::Colour extraColour1 { 0x00000000 }, extraColour2 { 0x00000000 }, extraColour3 { 0x00000000 }, extraColour4 { 0x00000000 };
    juce::Colour lightColour { 0xffffffff };
    juce::Colour popupColour { 0xff4c4c4c };
    juce::Colour selectedRowColour { 0xff1c1c1c };
    juce::Colour hoverRowColour { 0xff8e8e8e };
    juce::Colour separatorColour { 0xff000000 };
    int rowHeight = 28;
    int maxVisibleRows = 15;
    int spareMs = 150;
    int reopenGuardMs = 220;
    float flashAlpha = 0.4f;
    int flashInMs = 50;
    int flashOutMs = 300;
    float textHeight = 21.0f;
    float secondaryTextHeight = 21.0f;
};
} // namespace Orvane::presets
