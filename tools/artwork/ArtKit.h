#pragma once

// Drawing kit shared by the artwork generator: the product's palette and fonts, the 1.5x canvas
// every picture is drawn on, and the recurring pieces (textures, knobs, LEDs, screws, labels).
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>

namespace art
{
// Pictures are drawn at 1.5x the rectangle they fill, so they stay sharp on the 992 x 720 editor.
constexpr float scale = 1.5f;

namespace colours
{
const juce::Colour pageBackground { 0xff161616 };
const juce::Colour controlOff { 0xff383838 };
const juce::Colour controlOn { 0xff4c4c4c };
const juce::Colour controlEdge { 0xff2d2d2d };
const juce::Colour dimText { 0xff7a7a7a };
const juce::Colour accent { 0xffd368ac };
const juce::Colour cream { 0xfff2f0e9 };
const juce::Colour activeRed { 0xffd90429 };
const juce::Colour eqGreen { 0xff3ddc84 };
} // namespace colours

enum class Face { medium, light, bold, jost };

// Reads the embedded typefaces from Resources/fonts; false when one is missing or unreadable.
bool loadFonts (const juce::File& fontsFolder);
juce::Font font (Face face, float height, float kerning = 0.0f);

// A picture for a target rectangle of w x h: the image is round(1.5 w) x round(1.5 h) and the
// painter draws in target coordinates.
juce::Image paint (float w, float h, bool opaque, const std::function<void (juce::Graphics&)>& painter);
// The same for a picture whose pixel size is fixed: the painter draws in pixels / drawScale.
juce::Image paintPixels (int pw, int ph, bool opaque, float drawScale, const std::function<void (juce::Graphics&)>& painter);

// Deterministic pseudo-random numbers (fixed seeds keep the output byte-identical).
class Noise
{
public:
    explicit Noise (juce::uint32 seed) : state (seed * 2654435761u + 0x9e3779b9u) {}
    juce::uint32 next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    float unit() { return (float) (next() & 0xffffff) / (float) 0xffffff; } // 0..1
    float signedUnit() { return unit() * 2.0f - 1.0f; }                   // -1..1
    int range (int lo, int hi) { return lo + (int) (next() % (juce::uint32) (hi - lo + 1)); }

private:
    juce::uint32 state;
};

// Textures are made in pixels and laid over a shape (clipped to it). Brushed metal runs along x.
juce::Image brushedMetalTexture (juce::Rectangle<float> area, juce::Colour base, juce::uint32 seed, float strength);
juce::Image tolexTexture (juce::Rectangle<float> area, juce::Colour base, juce::uint32 seed);
juce::Image grilleTexture (juce::Rectangle<float> area, juce::Colour threadA, juce::Colour threadB, float pitch);
void fillWithTexture (juce::Graphics& g, const juce::Path& shape, const juce::Image& texture, juce::Rectangle<float> area);

void shadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, float radius, juce::Point<float> offset);
void bevelOutline (juce::Graphics& g, juce::Rectangle<float> r, float corner, float alphaLight, float alphaDark);
void screw (juce::Graphics& g, juce::Point<float> centre, float radius, float angle);
void label (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r, Face face, float height,
            juce::Colour colour, juce::Justification just = juce::Justification::centred, float kerning = 0.06f);

// Scale marks around a knob centre; the arc spans -halfAngle..+halfAngle around twelve o'clock.
void knobScale (juce::Graphics& g, juce::Point<float> centre, float innerR, float outerR, float halfAngle,
                int marks, juce::Colour colour, float thickness);

struct KnobStyle
{
    juce::Colour skirt, cap, capRim, pointer;
    float capFraction = 0.72f;  // cap radius / half the picture
    float skirtFraction = 0.86f;
    bool chickenHead = false;   // a pointed bar in place of a round cap
    bool knurled = true;
};
// A knob seen from above, pointer at twelve o'clock, centred and symmetric so it can be rotated
// about its centre; the picture fills w x h (target) with a transparent outside.
juce::Image knob (float size, const KnobStyle& style);

// An LED lens at centre with radius r: unlit is a dark dome of the hue, lit glows around it.
void ledLens (juce::Graphics& g, juce::Point<float> centre, float r, juce::Colour hue, bool lit);
void ledBezel (juce::Graphics& g, juce::Point<float> centre, float r);

// An image table: file name to picture, in the order images were added.
struct Output
{
    std::vector<std::pair<juce::String, juce::Image>> images;
    void add (const juce::String& fileName, const juce::Image& image) { images.emplace_back (fileName, image); }
    juce::Image get (const juce::String& fileName) const;
};

// Review helpers: outline a control rectangle of a layout table and name it.
void outlineControl (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& name);
} // namespace art
