#pragma once

#include "EmbeddedFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A dark-scheme look for text buttons, captioned in the medium face at one height, with one
// shared instance per look, created on first use; components using it must drop it before exit.
template <typename Look>
class SharedTextButtonLook : public juce::LookAndFeel_V4
{
public:
    static Look& instance()
    {
        static Look look;
        return look;
    }

    juce::Font getTextButtonFont (juce::TextButton&, int) override { return makeMontserratMediumFont (fontHeight); }

protected:
    explicit SharedTextButtonLook (float captionHeight)
        : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::getDarkColourScheme()), fontHeight (captionHeight)
    {
    }

private:
    const float fontHeight;

    JUCE_DECLARE_NON_COPYABLE (SharedTextButtonLook)
};
