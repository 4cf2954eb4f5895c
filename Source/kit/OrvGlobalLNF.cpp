/*
 * Builds the base look-and-feel. The default constructor gathers the embedded typefaces, and the
 * other one sets the palette colours on top of the dark scheme. getTypefaceForFont chooses a face
 * in this order: an exact family-and-style match, then bold, then names containing "Light", then
 * medium, and finally JUCE's own lookup. Popup-menu and text-button fonts are fixed, while labels
 * keep their own font.
 */
#include "OrvGlobalLNF.h"

#include "EmbeddedFonts.h"
#include "UiColours.h"

namespace Orvane::presets
{
OrvGlobalLNF::OrvGlobalLNF()
    : OrvGlobalLNF (Typefaces { getMontserratMediumTypeface(), getMontserratLightTypeface(), getMontserratBoldTypeface(), getJostTypeface() })
{
}

OrvGlobalLNF::OrvGlobalLNF (Typefaces facesToUse)
    : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::getDarkColourScheme()),
      faces (std::move (facesToUse))
{
    setColour (juce::PopupMenu::backgroundColourId, UiColours::controlOn);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, UiColours::popupBackground);
    setColour (juce::PopupMenu::textColourId, UiColours::cream);
    setColour (juce::TextEditor::backgroundColourId, UiColours::controlEdge);
    setColour (juce::TextEditor::textColourId, UiColours::cream);
    setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::focusedOutlineColourId, UiColours::accent);
    // An alpha of 0x42 gives a selection tint of about 26 percent over the text.
    setColour (juce::TextEditor::highlightColourId, UiColours::accent.withAlpha ((juce::uint8) 0x42));
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    setColour (juce::CaretComponent::caretColourId, UiColours::accent);
    setColour (juce::ScrollBar::thumbColourId, UiColours::accent.withAlpha ((juce::uint8) 0xCC));
    setColour (juce::ScrollBar::trackColourId, UiColours::controlOff);
    // A transparent button colour lets the parent show through behind a text button's label.
    setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    setColour (juce::TextButton::textColourOffId, juce::Colours::white);
}

juce::Typeface::Ptr OrvGlobalLNF::getTypefaceForFont (const juce::Font& font)
{
    // A font that names one of the faces by its own family and style was built from it (JUCE
    // drops a font's typeface only when the name or style changes): it keeps that face.
    const auto name = font.getTypefaceName();
    const auto style = font.getTypefaceStyle();

    // Faces are tried in this order; when two faces share a name and style, the first one wins.
    for (const auto* face : { &faces.bold, &faces.light, &faces.medium, &faces.jost })
        if (*face != nullptr && name == (*face)->getName() && style == (*face)->getStyle())
            return *face;

    // A bold font that matched no face's family and style gets the bold face.
    if (font.isBold() && faces.bold != nullptr)
        return faces.bold;

    // A non-bold font whose typeface name contains "Light" gets the light face.
    if (name.contains ("Light") && faces.light != nullptr)
        return faces.light;

    // Any other font gets medium whenever that face was loaded.
    if (faces.medium != nullptr)
        return faces.medium;

    // This fallback is reached only when the face it needs, and the medium face, are both null.
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

juce::Font OrvGlobalLNF::getPopupMenuFont()
{
    return makeMontserratLightFont (21.0f);
}

juce::Font OrvGlobalLNF::getTextButtonFont (juce::TextButton&, int)
{
    return makeMontserratMediumFont (15.0f);
}

juce::Font OrvGlobalLNF::getLabelFont (juce::Label& label)
{
    // Returning the label's own font keeps whatever setFont gave it, instead of a default font.
    return label.getFont();
}
} // namespace Orvane::presets
