#pragma once

#include <juce_graphics/juce_graphics.h>

// The shared palette. Built from ARGB hex strings during static initialisation, from nothing but
// the strings themselves, so any later static or component may use them.
struct UiColours
{
    static const juce::Colour controlOff;       // control bodies at rest, scrollbar tracks
    static const juce::Colour controlOn;        // hovered and pressed bodies, popup-menu background
    static const juce::Colour dimText;          // muted grey of flashes and the tuner's mute control
    static const juce::Colour controlEdge;      // text-editor background, dialog buttons, slider tracks
    static const juce::Colour pageBackground;   // darkest background and dark hover shading
    static const juce::Colour popupBackground;  // pop-up lists, highlighted menu row
    static const juce::Colour accent;           // focus outlines, caret, selection, scrollbar thumbs
    static const juce::Colour cream;            // text of menus, text editors and the preset bar
    static const juce::Colour activeRed;        // switched-on cabinet switches and selector

    // "#AARRGGBB" or "AARRGGBB"; anything else reads as transparent black.
    static juce::Colour fromArgbHex (const char* text) noexcept;

    // Pressed states: each of R, G, B becomes 255 - (255 - c) / 1.05, alpha kept.
    static juce::Colour brighterForPress (juce::Colour c) noexcept;
};
