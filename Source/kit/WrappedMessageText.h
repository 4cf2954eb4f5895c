#pragma once

#include <juce_graphics/juce_graphics.h>

// Message text as a dialog shows it: broken into lines at line breaks and spaces, and a word
// wider than a line (a long file path) after its folder separators, else between characters.
// No line is squeezed sideways to fit; a line is never wider than the width it was wrapped to.
juce::StringArray wrapMessageLines (const juce::String& text, const juce::Font& font, float width);

struct WrappedMessage
{
    juce::Font font;
    juce::StringArray lines;

    float lineHeight() const { return font.getHeight() * 1.2f; }
    float height() const { return lineHeight() * (float) lines.size(); }
};

// The message wrapped at the largest font height, from font's own down to minHeight, whose lines
// fit height; at minHeight when none does.
WrappedMessage fitMessage (const juce::String& text, const juce::Font& font, float width, float height, float minHeight);

// Each line centred across area, the block centred from top to bottom.
void drawWrappedMessage (juce::Graphics& g, const WrappedMessage& message, juce::Rectangle<float> area);
