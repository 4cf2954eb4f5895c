#pragma once

#include <juce_graphics/juce_graphics.h>

// The embedded typefaces, each created on first use and kept for the life of the process (the
// holders are never released, so they outlive every static object). A pointer is null when its
// font data does not load; callers test it.
const juce::Typeface::Ptr& getMontserratMediumTypeface();
const juce::Typeface::Ptr& getMontserratLightTypeface();
const juce::Typeface::Ptr& getMontserratBoldTypeface();
const juce::Typeface::Ptr& getJostTypeface();

// Fonts of the given pixel height bound to the embedded typefaces (the font then carries the
// typeface's own family and style names). Without the typeface they fall back to the default
// sans-serif font of the same height and style.
juce::Font makeMontserratMediumFont (float height);
juce::Font makeMontserratLightFont (float height);
juce::Font makeMontserratBoldFont (float height);
juce::Font makeJostFont (float height);

// The makers' rule, for any typeface: bound to it when there is one, else the default sans-serif
// font with the given style flags.
juce::Font makeFontOrDefault (const juce::Typeface::Ptr& typeface, float height, int fallbackStyleFlags);
