/*
 * Draws the artwork building blocks on a canvas scaled by scale. paint and paintPixels make a
 * software image and hand a transformed Graphics to a painter callback, and the helpers below draw
 * into such a Graphics in target coordinates. Textures are the exception: they are built directly
 * in pixels from pixelArea of their target rectangle, seeded through Noise so every run gives the
 * same pixels, and fillWithTexture lays them back over a clipped shape at one image pixel per
 * canvas pixel. Fonts go through a shared face table that loadFonts fills and font reads, so
 * loadFonts has to succeed before any label is drawn.
 */
#include "ArtKit.h"

namespace art
{
namespace
{
// One table for the whole program, built on first use; loadFonts writes it and font reads it, and
// loading a face again replaces its earlier entry.
std::map<Face, juce::Typeface::Ptr>& typefaces()
{
    static std::map<Face, juce::Typeface::Ptr> faces;
    return faces;
}

// Moves c towards white for a positive amount and towards black for a negative one, by that
// fraction: 0.2 goes 20 % of the way to white, -0.35 goes 35 % of the way to black, and 0 leaves c
// unchanged.
juce::Colour shade (juce::Colour c, float amount) // amount -1..1: darker..brighter
{
    return amount >= 0.0f ? c.interpolatedWith (juce::Colours::white, amount) : c.interpolatedWith (juce::Colours::black, -amount);
}

// Pixel rectangle covering area on the scaled canvas, rounded outwards: the page {0, 0, 992, 576}
// becomes {0, 0, 1488, 864}, and a card at {16, 16, 960, 272} becomes {24, 24, 1440, 408}.
juce::Rectangle<int> pixelArea (juce::Rectangle<float> area)
{
    return (area * scale).getSmallestIntegerContainer();
}
} // namespace

bool loadFonts (const juce::File& fontsFolder)
{
    // Each face is read from its file in fontsFolder; the loop returns false at the first file
    // that cannot be read or turned into a typeface, and the faces read before it stay in the
    // table.
    const std::pair<Face, const char*> files[] = { { Face::medium, "MontserratMedium.ttf" },
                                                   { Face::light, "MontserratLight.ttf" },
                                                   { Face::bold, "MontserratBold.ttf" },
                                                   { Face::jost, "JostBlack.ttf" } };
    for (auto [face, name] : files)
    {
        juce::MemoryBlock data;
        if (! fontsFolder.getChildFile (name).loadFileAsData (data))
            return false;
        auto typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        if (typeface == nullptr)
            return false;
        typefaces()[face] = typeface;
    }
    return true;
}

juce::Font font (Face face, float height, float kerning)
{
    // at throws std::out_of_range for a face that was never loaded, so loadFonts must have
    // returned true first.
    juce::Font f (typefaces().at (face));
    f.setHeight (height);
    f.setExtraKerningFactor (kerning);
    return f;
}

juce::Image paintPixels (int pw, int ph, bool opaque, float drawScale, const std::function<void (juce::Graphics&)>& painter)
{
    // The image is cleared when made, so an ARGB picture starts fully transparent and only what
    // the painter draws shows.
    juce::Image image (opaque ? juce::Image::RGB : juce::Image::ARGB, pw, ph, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The painter's coordinates are multiplied by drawScale: with 1.5, a painter that fills 96 x
    // 96 covers all of a 144 x 144 image.
    g.addTransform (juce::AffineTransform::scale (drawScale));
    // The painter runs here, before the image is returned, so callers can pass lambdas that
    // capture locals by reference.
    painter (g);
    return image;
}

juce::Image paint (float w, float h, bool opaque, const std::function<void (juce::Graphics&)>& painter)
{
    // w = 992 and h = 576 give a 1488 x 864 image whose painter still draws in 992 x 576
    // coordinates.
    return paintPixels (juce::roundToInt (w * scale), juce::roundToInt (h * scale), opaque, scale, painter);
}

juce::Image brushedMetalTexture (juce::Rectangle<float> area, juce::Colour base, juce::uint32 seed, float strength)
{
    const auto px = pixelArea (area);
    // Every pixel is written below, so the image is not cleared.
    juce::Image tex (juce::Image::RGB, px.getWidth(), px.getHeight(), false, juce::SoftwareImageType());
    Noise noise (seed);
    juce::Image::BitmapData data (tex, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < px.getHeight(); ++y)
    {
        // Each row is a run of streaks of random length: brushing marks along x. Constant runs
        // keep the picture small after PNG's row filters.
        const float rowTone = noise.signedUnit() * 0.35f;
        int x = 0;
        while (x < px.getWidth())
        {
            // Runs are 24 to 260 pixels long; the inner loop also stops at the right edge, so the
            // last run of a row is cut short.
            const int run = noise.range (24, 260);
            const float tone = (rowTone + noise.signedUnit() * 0.65f) * strength;
            const auto c = shade (base, tone);
            for (int i = 0; i < run && x < px.getWidth(); ++i, ++x)
                data.setPixelColour (x, y, c);
        }
    }
    return tex;
}

juce::Image tolexTexture (juce::Rectangle<float> area, juce::Colour base, juce::uint32 seed)
{
    const auto px = pixelArea (area);
    juce::Image tex (juce::Image::RGB, px.getWidth(), px.getHeight(), false, juce::SoftwareImageType());
    {
        // Base colour under the pebbles; the braces end this Graphics before raw pixel access
        // starts on the same image.
        juce::Graphics g (tex);
        g.fillAll (base);
    }
    Noise noise (seed);
    // readWrite, so the base fill is kept wherever no pebble lands.
    juce::Image::BitmapData data (tex, juce::Image::BitmapData::readWrite);
    // Sparse pebbles: a lit pixel above a shaded one, like the grain of vinyl covering.
    const int count = px.getWidth() * px.getHeight() / 14;
    const auto light = shade (base, 0.10f), dark = shade (base, -0.22f);
    for (int i = 0; i < count; ++i)
    {
        // y stops at height - 2 so the dark pixel at y + 1 stays inside the image.
        const int x = noise.range (0, px.getWidth() - 1), y = noise.range (0, px.getHeight() - 2);
        data.setPixelColour (x, y, light);
        data.setPixelColour (x, y + 1, dark);
    }
    return tex;
}

juce::Image grilleTexture (juce::Rectangle<float> area, juce::Colour threadA, juce::Colour threadB, float pitch)
{
    const auto px = pixelArea (area);
    juce::Image tex (juce::Image::RGB, px.getWidth(), px.getHeight(), false, juce::SoftwareImageType());
    juce::Image::BitmapData data (tex, juce::Image::BitmapData::writeOnly);
    // Cell size in pixels, never below 2: a pitch of 4 gives 6.
    const int p = juce::jmax (2, juce::roundToInt (pitch * scale));
    for (int y = 0; y < px.getHeight(); ++y)
        for (int x = 0; x < px.getWidth(); ++x)
        {
            // A basket weave: diagonal threads alternating every cell.
            const bool cellA = ((x / p) + (y / p)) % 2 == 0;
            // Neighbouring cells alternate: in A cells the shade follows x, so the threads run
            // vertically, and in B cells it follows y, so they run horizontally.
            const int inCell = cellA ? (x % p) : (y % p);
            const float t = (float) inCell / (float) p;
            // Each thread is darkest at its edges: t = 0 mixes in 25 % black, while t = 0.5 mixes
            // in none.
            const auto c = (cellA ? threadA : threadB).interpolatedWith (juce::Colours::black, std::abs (t - 0.5f) * 0.5f);
            data.setPixelColour (x, y, c);
        }
    return tex;
}

void fillWithTexture (juce::Graphics& g, const juce::Path& shape, const juce::Image& texture, juce::Rectangle<float> area)
{
    // The saved state restores the clip after the draw, so the shape's clip does not carry over to
    // later drawing.
    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (shape);
    const auto px = pixelArea (area);
    // Undoes the canvas scale and moves the texture to its pixel origin: with scale 1.5 and a
    // pixel origin of 24, the image lands at 16 in target coordinates, so each texture pixel
    // covers exactly one canvas pixel.
    g.drawImageTransformed (texture, juce::AffineTransform::scale (1.0f / scale).translated ((float) px.getX() / scale, (float) px.getY() / scale));
}

void shadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, float radius, juce::Point<float> offset)
{
    // Radius and offset are rounded to whole units before the shadow is drawn.
    juce::DropShadow (colour, juce::roundToInt (radius), offset.roundToInt()).drawForPath (g, shape);
}

void bevelOutline (juce::Graphics& g, juce::Rectangle<float> r, float corner, float alphaLight, float alphaDark)
{
    g.setColour (juce::Colours::white.withAlpha (alphaLight));
    // The highlight is inset by 1 and dropped by 0.5, so it sits just inside the darker edge line
    // drawn next.
    g.drawRoundedRectangle (r.reduced (1.0f).translated (0.0f, 0.5f), corner, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (alphaDark));
    g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.0f);
}

void screw (juce::Graphics& g, juce::Point<float> centre, float radius, float angle)
{
    const auto r = juce::Rectangle<float> (radius * 2, radius * 2).withCentre (centre);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // A shadow disc, 0.8 lower and 0.6 larger than the head, drawn under it.
    g.fillEllipse (r.translated (0.0f, 0.8f).expanded (0.6f));
    // Diagonal gradient: lit at the top-left corner, dark at the bottom-right.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd8d8d4), r.getX(), r.getY(), juce::Colour (0xff6a6a66), r.getRight(), r.getBottom(), false));
    g.fillEllipse (r);
    juce::Path slot;
    // The cross slot is built about the origin so the rotation turns it about its own middle
    // before it is moved to centre; each arm is 1.5 r long and 0.28 r wide.
    slot.addRectangle (-radius * 0.75f, -radius * 0.14f, radius * 1.5f, radius * 0.28f);
    slot.addRectangle (-radius * 0.14f, -radius * 0.75f, radius * 0.28f, radius * 1.5f);
    g.setColour (juce::Colour (0xff2a2a28));
    g.fillPath (slot, juce::AffineTransform::rotation (angle).translated (centre));
}

void label (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r, Face face, float height, juce::Colour colour,
            juce::Justification just, float kerning)
{
    g.setFont (font (face, height, kerning));
    g.setColour (colour);
    // false: text that does not fit is not shortened with an ellipsis.
    g.drawText (text, r, just, false);
}

void knobScale (juce::Graphics& g, juce::Point<float> centre, float innerR, float outerR, float halfAngle, int marks,
                juce::Colour colour, float thickness)
{
    g.setColour (colour);
    for (int i = 0; i < marks; ++i)
    {
        // Marks are spread evenly from -halfAngle to +halfAngle, with angle 0 at twelve o'clock:
        // 11 marks over ±2.4 rad land at -2.4, -1.92, … 0 … 2.4.
        const float a = -halfAngle + 2.0f * halfAngle * (float) i / (float) (marks - 1);
        // The two ends and the middle mark are major: they reach further inwards, by 35 % of the
        // mark band, and are 1.4 times thicker.
        const bool major = i == 0 || i == marks - 1 || i == (marks - 1) / 2;
        const float r0 = major ? innerR - (outerR - innerR) * 0.35f : innerR;
        const auto p0 = centre.getPointOnCircumference (r0, a), p1 = centre.getPointOnCircumference (outerR, a);
        g.drawLine ({ p0, p1 }, major ? thickness * 1.4f : thickness);
    }
}

juce::Image knob (float size, const KnobStyle& s)
{
    return paint (size, size, false, [&] (juce::Graphics& g) {
        const auto c = juce::Point<float> (size * 0.5f, size * 0.5f);
        const float half = size * 0.5f;
        // With the default fractions, a size of 64 gives half 32, skirtR 27.52 and capR 23.04.
        const float skirtR = half * s.skirtFraction, capR = half * s.capFraction;

        // Soft contact shadow all round (centred, so it still looks right when the knob turns).
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.55f), c.x, c.y, juce::Colours::transparentBlack, c.x + half, c.y, true));
        g.fillEllipse (juce::Rectangle<float> (half * 2, half * 2).withCentre (c));

        // Skirt with its numbered-ring look.
        const auto skirt = juce::Rectangle<float> (skirtR * 2, skirtR * 2).withCentre (c);
        // Shading is concentric throughout, so the light does not turn with the knob.
        juce::ColourGradient skirtShade (shade (s.skirt, 0.2f), c.x, c.y, shade (s.skirt, -0.35f), c.x + skirtR, c.y, true);
        // An extra stop at the cap's edge, which with the defaults is 0.72 / 0.86 ≈ 0.84 of the
        // skirt radius.
        skirtShade.addColour (capR / skirtR, shade (s.skirt, 0.12f));
        g.setGradientFill (skirtShade);
        g.fillEllipse (skirt);
        if (s.knurled)
        {
            g.setColour (juce::Colours::black.withAlpha (0.28f));
            // 48 ridges, each starting a quarter of the way from the cap edge to the skirt edge
            // and stopping 0.6 short of the rim.
            for (int i = 0; i < 48; ++i)
            {
                const float a = juce::MathConstants<float>::twoPi * (float) i / 48.0f;
                g.drawLine ({ c.getPointOnCircumference (capR + (skirtR - capR) * 0.25f, a), c.getPointOnCircumference (skirtR - 0.6f, a) }, 0.6f);
            }
        }
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.drawEllipse (skirt, 0.8f);

        if (s.chickenHead)
        {
            juce::Path bar;
            // The tip starts just outside the skirt, at 1.02 skirtR, and three curves take the bar
            // round below the centre and back to the tip.
            bar.startNewSubPath (c.x, c.y - skirtR * 1.02f);
            bar.quadraticTo (c.x + capR * 0.55f, c.y - capR * 0.2f, c.x + capR * 0.5f, c.y + capR * 0.55f);
            bar.quadraticTo (c.x, c.y + capR * 0.95f, c.x - capR * 0.5f, c.y + capR * 0.55f);
            bar.quadraticTo (c.x - capR * 0.55f, c.y - capR * 0.2f, c.x, c.y - skirtR * 1.02f);
            bar.closeSubPath();
            g.setGradientFill (juce::ColourGradient (shade (s.cap, 0.25f), c.x, c.y, shade (s.cap, -0.4f), c.x + skirtR, c.y, true));
            g.fillPath (bar);
            g.setColour (s.capRim);
            g.strokePath (bar, juce::PathStrokeType (0.8f));
        }
        else
        {
            const auto cap = juce::Rectangle<float> (capR * 2, capR * 2).withCentre (c);
            juce::ColourGradient capShade (shade (s.cap, 0.2f), c.x, c.y, shade (s.cap, -0.3f), c.x + capR, c.y, true);
            // A middle stop at 80 % of the cap radius, in the cap colour itself.
            capShade.addColour (0.8, shade (s.cap, 0.0f));
            g.setGradientFill (capShade);
            g.fillEllipse (cap);
            // A faint radial sheen, symmetric so rotation does not give it away.
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.16f), c.x, c.y, juce::Colours::transparentWhite, c.x + capR, c.y, true));
            g.fillEllipse (cap.reduced (capR * 0.12f));
            g.setColour (s.capRim);
            g.drawEllipse (cap, 0.9f);
        }

        // Pointer at twelve o'clock.
        const float pw = juce::jmax (1.6f, size * 0.045f);
        // The pointer runs from near the skirt rim towards the centre: with a round cap it stops
        // 0.35 capR above the centre, with a bar almost at the centre.
        const float top = c.y - (s.chickenHead ? skirtR * 0.98f : skirtR * 0.96f);
        const float bottom = c.y - capR * (s.chickenHead ? 0.05f : 0.35f);
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        // The shadow goes first, 0.4 larger on every side, and the pointer is drawn over it.
        g.fillRoundedRectangle (c.x - pw * 0.5f - 0.4f, top - 0.4f, pw + 0.8f, bottom - top + 0.8f, pw * 0.5f);
        g.setColour (s.pointer);
        g.fillRoundedRectangle (c.x - pw * 0.5f, top, pw, bottom - top, pw * 0.5f);
    });
}

void ledBezel (juce::Graphics& g, juce::Point<float> centre, float r)
{
    // The ring is 2.7 r across and its dark inside is 2.26 r across, so with r = 9 the 18-wide
    // lens leaves a thin dark gap inside a 24.3-wide ring.
    const auto ring = juce::Rectangle<float> (r * 2.7f, r * 2.7f).withCentre (centre);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffcfcfcb), ring.getX(), ring.getY(), juce::Colour (0xff3a3a38), ring.getRight(), ring.getBottom(), false));
    g.fillEllipse (ring);
    g.setColour (juce::Colour (0xff111111));
    g.fillEllipse (ring.reduced (r * 0.22f));
}

void ledLens (juce::Graphics& g, juce::Point<float> centre, float r, juce::Colour hue, bool lit)
{
    const auto lens = juce::Rectangle<float> (r * 2, r * 2).withCentre (centre);
    if (lit)
    {
        // Halo first, then a hot core fading to the hue.
        const float haloR = r * 3.6f;
        juce::ColourGradient halo (hue.withAlpha (0.55f), centre.x, centre.y, hue.withAlpha (0.0f), centre.x + haloR, centre.y, true);
        halo.addColour (0.35, hue.withAlpha (0.28f));
        g.setGradientFill (halo);
        g.fillEllipse (juce::Rectangle<float> (haloR * 2, haloR * 2).withCentre (centre));
        // Radial, from a white centre raised by 0.15 r out to a brightened hue at the lens edge.
        juce::ColourGradient core (juce::Colours::white, centre.x, centre.y - r * 0.15f, hue.brighter (0.2f), centre.x + r, centre.y, true);
        core.addColour (0.45, hue.interpolatedWith (juce::Colours::white, 0.55f));
        g.setGradientFill (core);
        g.fillEllipse (lens);
    }
    else
    {
        // Unlit: a vertical gradient from 42 % brightness near the top to 12 % at the bottom,
        // followed by a dark rim.
        g.setGradientFill (juce::ColourGradient (hue.withMultipliedBrightness (0.42f).withMultipliedSaturation (0.8f), centre.x, centre.y - r * 0.3f,
                                                 hue.withMultipliedBrightness (0.12f), centre.x, centre.y + r, false));
        g.fillEllipse (lens);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.drawEllipse (lens, 0.8f);
    }
    // Specular spot on the dome.
    g.setColour (juce::Colours::white.withAlpha (lit ? 0.85f : 0.35f));
    // A 0.55 r x 0.38 r highlight, up and to the left of centre, drawn in both states.
    g.fillEllipse (juce::Rectangle<float> (r * 0.55f, r * 0.38f).withCentre (centre.translated (-r * 0.3f, -r * 0.45f)));
}

juce::Image Output::get (const juce::String& fileName) const
{
    // Linear search in insertion order: where names repeat, the first one added wins.
    for (auto& [name, image] : images)
        if (name == fileName)
            return image;
    // An unknown name asserts in debug builds and yields a null image.
    jassertfalse;
    return {};
}

void outlineControl (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& name)
{
    g.setColour (colours::accent);
    g.drawRect (r, 1.0f);
    // The name goes in a 10-high strip just above r, at least 80 wide so short controls still have
    // room; an empty name draws only the rectangle.
    if (name.isNotEmpty())
        label (g, name, r.withHeight (10.0f).translated (0.0f, -10.0f).withWidth (juce::jmax (r.getWidth(), 80.0f)), Face::medium, 9.0f,
               colours::accent, juce::Justification::centredLeft, 0.0f);
}
} // namespace art
