/*
 * Wraps dialog message text into lines and shrinks the font until those lines fit a box.
 * wrapMessageLines trims the text and splits it into paragraphs. wrapParagraph fills each line
 * word by word, and cuts words that are too wide with breakPoint. fitMessage repeats the whole
 * wrap at font heights one point lower each round. drawWrappedMessage paints the resulting
 * WrappedMessage centred in an area.
 */
#include "WrappedMessageText.h"

namespace
{
bool fits (const juce::Font& font, const juce::String& text, float width)
{
    return font.getStringWidthFloat (text) <= width;
}

// The longest start of word that fits: up to and including a folder separator when one allows
// it, else as many characters as fit (at least one, so wrapping always moves on).
int breakPoint (const juce::String& word, const juce::Font& font, float width)
{
    int lastFitting = 0, lastSeparator = 0;
    // Each round measures a prefix one character longer, and the scan stops at the first prefix
    // that overflows. lastFitting is therefore the longest prefix that fits.
    for (int i = 1; i <= word.length(); ++i)
    {
        if (! fits (font, word.substring (0, i), width))
            break;
        lastFitting = i;
        const auto c = word[i - 1];
        // A separator as the word's last character is not taken as a break point.
        if ((c == '/' || c == '\\') && i < word.length())
            lastSeparator = i;
    }
    if (lastSeparator > 0)
        return lastSeparator;
    return juce::jmax (1, lastFitting);
}

void wrapParagraph (const juce::String& paragraph, const juce::Font& font, float width, juce::StringArray& lines)
{
    const auto words = juce::StringArray::fromTokens (paragraph, " \t", "");
    juce::String line;
    for (auto word : words)
    {
        if (word.isEmpty())
            continue;
        const auto joined = line.isEmpty() ? word : line + " " + word;
        if (fits (font, joined, width))
        {
            line = joined;
            continue;
        }
        if (line.isNotEmpty())
            lines.add (line);
        line.clear();
        // The remainder is cut again until it fits. What is left then starts the next line, so
        // following words can join it.
        while (! fits (font, word, width))
        {
            const auto cut = breakPoint (word, font, width);
            lines.add (word.substring (0, cut));
            word = word.substring (cut);
        }
        line = word;
    }
    lines.add (line); // an empty paragraph keeps its blank line
}
} // namespace

juce::StringArray wrapMessageLines (const juce::String& text, const juce::Font& font, float width)
{
    juce::StringArray lines;
    for (const auto& paragraph : juce::StringArray::fromLines (text.trim()))
        wrapParagraph (paragraph, font, width, lines);
    return lines;
}

WrappedMessage fitMessage (const juce::String& text, const juce::Font& font, float width, float height, float minHeight)
{
    WrappedMessage message { font, {} };
    // Example: a 20-point font with minHeight 12 tries 20, 19, 18 and so on, and returns at 12
    // even if the lines are still too tall. A minHeight above the font's height clamps the first
    // try to minHeight, which returns at once.
    for (auto size = font.getHeight(); ; size -= 1.0f)
    {
        message.font = font.withHeight (juce::jmax (size, minHeight));
        message.lines = wrapMessageLines (text, message.font, width);
        if (message.height() <= height || size <= minHeight)
            return message;
    }
}

void drawWrappedMessage (juce::Graphics& g, const WrappedMessage& message, juce::Rectangle<float> area)
{
    g.setFont (message.font);
    // The block's top is its centre minus half its total height. Lines then step down by
    // lineHeight, which is 1.2 times the font height.
    auto y = area.getCentreY() - message.height() / 2.0f;
    for (const auto& line : message.lines)
    {
        g.drawText (line, juce::Rectangle<float> (area.getX(), y, area.getWidth(), message.lineHeight()),
                    juce::Justification::centred, false);
        y += message.lineHeight();
    }
}
