/*
 * Creates each embedded typeface from a named resource on the first call of its getter and keeps
 * it in a heap holder that is never freed. The font makers bind a height to one of these
 * typefaces. When the resource did not load they fall back to the default sans-serif font with
 * their own style flags.
 */
#include "EmbeddedFonts.h"

#include "common/EmbeddedResources.h"

namespace
{
juce::Typeface::Ptr loadEmbeddedTypeface (const char* resourceName)
{
    int size = 0;
    const auto* data = kestrum::resources::getNamedResource (resourceName, size);

    // A missing or empty resource gives a null pointer instead of a typeface built from no data.
    if (data == nullptr || size <= 0)
        return {};

    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

// The holder is allocated once and never freed: fonts may still be drawn by objects destroyed
// during static destruction.
const juce::Typeface::Ptr& holdForever (const char* resourceName)
{
    return *new juce::Typeface::Ptr (loadEmbeddedTypeface (resourceName));
}

} // namespace

juce::Font makeFontOrDefault (const juce::Typeface::Ptr& typeface, float height, int fallbackStyleFlags)
{
    // Bound to the embedded typeface, so the font takes that typeface's family and style.
    if (typeface != nullptr)
        return juce::Font (typeface).withHeight (height);

    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, fallbackStyleFlags);
}

const juce::Typeface::Ptr& getMontserratMediumTypeface()
{
    // The resource is looked up only on the first call; a failed load stays null for the life of
    // the process and is not retried.
    static const auto& typeface = holdForever ("MontserratMedium_ttf");
    return typeface;
}

const juce::Typeface::Ptr& getMontserratLightTypeface()
{
    static const auto& typeface = holdForever ("MontserratLight_ttf");
    return typeface;
}

const juce::Typeface::Ptr& getMontserratBoldTypeface()
{
    static const auto& typeface = holdForever ("MontserratBold_ttf");
    return typeface;
}

const juce::Typeface::Ptr& getJostTypeface()
{
    static const auto& typeface = holdForever ("JostBlack_ttf");
    return typeface;
}

juce::Font makeMontserratMediumFont (float height) { return makeFontOrDefault (getMontserratMediumTypeface(), height, juce::Font::plain); }
juce::Font makeMontserratLightFont (float height)  { return makeFontOrDefault (getMontserratLightTypeface(), height, juce::Font::plain); }
// Bold is the one maker whose fallback asks for the bold style; the other makers fall back to
// plain.
juce::Font makeMontserratBoldFont (float height)   { return makeFontOrDefault (getMontserratBoldTypeface(), height, juce::Font::bold); }
juce::Font makeJostFont (float height)             { return makeFontOrDefault (getJostTypeface(), height, juce::Font::plain); }
