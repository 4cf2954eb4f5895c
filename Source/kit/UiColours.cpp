/*
 * Parses the palette's ARGB hex strings and derives the pressed shade. The palette constants are
 * initialised here from literals, some with a leading '#' and some without; the parser accepts
 * both.
 */
#include "UiColours.h"

juce::Colour UiColours::fromArgbHex (const char* text) noexcept
{
    if (text == nullptr)
        return {};

    if (*text == '#')
        ++text;

    juce::uint32 argb = 0;
    int digits = 0;

    for (; *text != 0; ++text, ++digits)
    {
        const auto value = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *text);
        // A non-hex character rejects the whole string, and so does a ninth digit, rather than
        // shifting earlier digits out of the top.
        if (value < 0 || digits >= 8)
            return {};
        argb = (argb << 4) | (juce::uint32) value;
    }

    // Fewer than eight digits also gives transparent black, so "#FFF" yields Colour() rather than
    // a partial value.
    return digits == 8 ? juce::Colour (argb) : juce::Colour();
}

juce::Colour UiColours::brighterForPress (juce::Colour c) noexcept
{
    return c.brighter (0.05f);
}

const juce::Colour UiColours::controlOff      = UiColours::fromArgbHex ("#FF383838");
const juce::Colour UiColours::controlOn       = UiColours::fromArgbHex ("#FF4C4C4C");
const juce::Colour UiColours::dimText         = UiColours::fromArgbHex ("#FF7A7A7A");
const juce::Colour UiColours::controlEdge     = UiColours::fromArgbHex ("#FF2D2D2D");
const juce::Colour UiColours::pageBackground  = UiColours::fromArgbHex ("#FF161616");
const juce::Colour UiColours::popupBackground = UiColours::fromArgbHex ("FF1C1C1C");
const juce::Colour UiColours::accent          = UiColours::fromArgbHex ("FFD368AC");
const juce::Colour UiColours::cream           = UiColours::fromArgbHex ("FFF2F0E9");
const juce::Colour UiColours::activeRed       = UiColours::fromArgbHex ("#FFD90429");
