#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Orvane::presets
{
// The base look of every window: text in the embedded Montserrat faces (bold text in Bold, fonts
// named "...Light..." in Light, the rest in Medium), dark popup menus, text editors, scrollbars and
// text buttons in the shared palette.
//
// JUCE asks only the default look-and-feel for typefaces, so a font without a typeface of its own
// gets Montserrat only while an OrvGlobalLNF is the default (see ScopedGlobalLook); fonts built
// by the font makers carry their typeface and need nothing.
class OrvGlobalLNF : public juce::LookAndFeel_V4
{
public:
    // The faces it maps text onto (Jost only keeps fonts built from it); null ones are skipped.
    struct Typefaces
    {
        juce::Typeface::Ptr medium, light, bold, jost;
    };

    OrvGlobalLNF();
    explicit OrvGlobalLNF (Typefaces faces);

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getLabelFont (juce::Label&) override;

private:
    Typefaces faces;

    JUCE_DECLARE_NON_COPYABLE (OrvGlobalLNF)
};
} // namespace Orvane::presets
