/*
 * Paints the cabinet page's power and phase buttons, and supplies its fonts and slider look. Both
 * buttons share paintBody and paintCaption. paintBody draws a rounded body whose colour follows
 * the hover fade and brightens while pressed. paintCaption draws a centred 18-point caption. The
 * caption's text and colour come from the button's parameter, read at each paint, not from the
 * toggle state. XYSliderLookAndFeel draws a track, an optional fill and a shadowed round thumb.
 */
#include "CabButtons.h"

#include "PageResources.h"
#include "kit/EmbeddedFonts.h"
#include "kit/UiAnimations.h"
#include "kit/UiColours.h"

namespace
{
// Same ARGB value as UiColours::activeRed.
const juce::Colour red { 0xffd90429 };

void paintBody (juce::Graphics& g, juce::Button& b, bool highlighted, bool down)
{
    // The hover mix blends from controlOff toward controlOn. A press overrides that with the
    // brighter press shade, whatever point the fade has reached.
    auto colour = UiColours::controlOff.interpolatedWith (UiColours::controlOn, getHoverMix (&b, highlighted || down));
    if (down)
        colour = UiColours::brighterForPress (UiColours::controlOn);
    g.setColour (colour);
    g.fillRoundedRectangle (b.getLocalBounds().toFloat(), 12.0f);
}

void paintCaption (juce::Graphics& g, juce::Button& b, const juce::String& text, juce::Colour colour)
{
    g.setFont (makeMontserratMediumFont (18.0f));
    g.setColour (colour);
    g.drawText (text, b.getLocalBounds(), juce::Justification::centred, true);
}
} // namespace

OnOffButton::OnOffButton (juce::AudioProcessorValueTreeState& s, juce::String id) : state (s), parameterId (std::move (id))
{
    setClickingTogglesState (true);
    setWantsKeyboardFocus (false);  // it shows no focus: the pointer's only
    registerHoverFade (this, false);
}

void OnOffButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    paintBody (g, *this, highlighted, down);
    // The parameter is read on each paint, so the caption follows host and preset changes whenever
    // the button repaints.
    const auto on = pages::isOn (state, parameterId);
    paintCaption (g, *this, on ? "ON" : "OFF", on ? juce::Colours::white : red);
}

PhaseFlipButton::PhaseFlipButton (juce::AudioProcessorValueTreeState& s, juce::String id) : state (s), parameterId (std::move (id))
{
    setClickingTogglesState (true);
    setWantsKeyboardFocus (false);  // it shows no focus: the pointer's only
    registerHoverFade (this, false);
}

void PhaseFlipButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    paintBody (g, *this, highlighted, down);
    // Red here marks inverted phase, the reverse of OnOffButton, where red marks off.
    paintCaption (g, *this, "PH", pages::isOn (state, parameterId) ? red : juce::Colours::white);
}

// All text on the page is Montserrat at 18 points: medium for controls, light for menu items.
juce::Font CabViewLNF::getLabelFont (juce::Label&) { return makeMontserratMediumFont (18.0f); }
juce::Font CabViewLNF::getTextButtonFont (juce::TextButton&, int) { return makeMontserratMediumFont (18.0f); }
juce::Font CabViewLNF::getComboBoxFont (juce::ComboBox&) { return makeMontserratMediumFont (18.0f); }
juce::Font CabViewLNF::getPopupMenuFont() { return makeMontserratLightFont (18.0f); }

void XYSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int xi, int yi, int width, int height, float sliderPos, float, float,
                                            juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto x = (float) xi, y = (float) yi, w = (float) width, h = (float) height;
    // The track is 4 pixels thick, or thinner when the slider is under 4 pixels tall, and is
    // centred vertically.
    const auto t = juce::jmax (0.0f, juce::jmin (h, 4.0f));
    const auto cy = y + h * 0.5f;
    const auto trackTop = cy - t / 2.0f;

    g.setColour (juce::Colour (0xff2d2d2d));
    g.fillRoundedRectangle (x, trackTop, w, t, 3.0f);

    // The fill runs from the track's left end to the thumb, never negative. A disabled slider, or
    // one with orvHideProgressFill set, shows the bare track.
    if (slider.isEnabled() && ! (bool) slider.getProperties().getWithDefault ("orvHideProgressFill", false))
    {
        g.setColour (juce::Colours::white);
        g.fillRoundedRectangle (x, trackTop, juce::jmax (0.0f, sliderPos - x), t, 3.0f);
    }

    // The 16-pixel thumb is centred on sliderPos.
    const auto tx = sliderPos - 8.0f;
    // A wide faint pass and a narrower darker one. Each pass draws one ellipse left of the thumb
    // and one right of it, with the left side darker.
    const struct { float width, leftAlpha, rightAlpha; } passes[] = { { 0.95f * 16.0f, 0.22f, 0.12f }, { 0.70f * 16.0f, 0.32f, 0.18f } };
    constexpr float f = 0.72f;
    for (const auto& pass : passes)
    {
        // With f = 0.72, the left ellipse reaches 72 % of its width past the thumb's left edge.
        // Example: for the first pass, width 15.2, it spans tx - 10.944 to tx + 4.256. The
        // gradient is dark at the inner end and clear at the outer end.
        const auto xl = tx - f * pass.width;
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (pass.leftAlpha), xl + pass.width, cy,
                                                 juce::Colours::transparentBlack, xl, cy, false));
        g.fillEllipse (xl, cy - 7.2f, pass.width, 14.4f);
        // The mirror image: 28 % of the ellipse's width lies under the thumb's right edge, and it
        // fades outward to the right.
        const auto xr = tx + 16.0f - (1.0f - f) * pass.width;
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (pass.rightAlpha), xr, cy,
                                                 juce::Colours::transparentBlack, xr + pass.width, cy, false));
        g.fillEllipse (xr, cy - 7.2f, pass.width, 14.4f);
    }

    // The thumb is drawn last so it covers the shadows' inner ends.
    g.setColour (juce::Colours::white);
    g.fillEllipse (tx, cy - 8.0f, 16.0f, 16.0f);
}
