/*
 * Draws a page as a flat page background with its title, taken from the component's name, in dim
 * light upper-case text, centred.
 */
#include "EditorPlaceholders.h"

#include "kit/EmbeddedFonts.h"
#include "kit/UiColours.h"

PagePlaceholder::PagePlaceholder (const juce::String& title) : TabView (nullptr, 0)
{
    setName (title);
}

void PagePlaceholder::paint (juce::Graphics& g)
{
    g.fillAll (UiColours::pageBackground);
    g.setColour (UiColours::dimText);
    g.setFont (makeMontserratLightFont (28.0f));
    g.drawText (getName().toUpperCase(), getLocalBounds(), juce::Justification::centred, false);
}
