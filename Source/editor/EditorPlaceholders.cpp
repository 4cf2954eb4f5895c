#include "EditorPlaceholders.h"

#include "EmbeddedFonts.h"
#include "UiColours.h"

PresetBarPlaceholder::PresetBarPlaceholder()
{
    setName ("presetBar");
    setCurrentPreset ("Factory/Default", false);
}

void PresetBarPlaceholder::setCurrentPreset (const juce::String& path, bool modified)
{
    shownText = path.fromLastOccurrenceOf ("/", false, false) + (modified ? " *" : "");
    repaint();
}

void PresetBarPlaceholder::paint (juce::Graphics& g)
{
    g.setColour (UiColours::controlOff);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);
    g.setColour (UiColours::cream);
    g.setFont (makeJostFont (18.0f));
    g.drawText (shownText, getLocalBounds().reduced (16, 0), juce::Justification::centred, true);
}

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
