/*
 * Paints the raised card by layering parts clipped to its rounded outline: two blurred drop
 * shadows, a vertical body gradient, a fading top highlight, a darkening bottom shade and an
 * outline. A shadow is blurred once per key and reused from a bounded process-wide cache. In that
 * cache the list keeps entries in recency order and the map points into the list, so a hit is
 * found and moved to the front without copying the image.
 */
#include "CardPainter.h"

#include "StackBlur.h"

namespace
{
int shadowMargin (int blurRadius) noexcept
{
    // Room around the shape for the blur to spread into: radius 10 gives 26 px, while radius 0 or
    // less still gives 6.
    return juce::jmax (6, 2 * blurRadius + 6);
}
} // namespace

CardStyle makeDefaultCardStyle()
{
    CardStyle s;
    s.shadow1 = { juce::Colours::black.withAlpha ((juce::uint8) 0x7A), 52, 8.0f, 16.0f };
    s.shadow2 = { juce::Colours::black.withAlpha ((juce::uint8) 0x3B), 32, 4.0f, 5.0f };
    s.bodyTop = juce::Colour::fromFloatRGBA (0.06f, 0.06f, 0.07f, 0.87f);
    s.bodyBottom = juce::Colour::fromFloatRGBA (0.01f, 0.01f, 0.02f, 0.82f);
    s.border = juce::Colours::white.withAlpha (0.2f);
    s.highlight = juce::Colours::white.withAlpha (0.1f);
    s.shade = juce::Colours::black.withAlpha ((juce::uint8) 0x3D);
    s.cornerRadius = 18.0f;
    s.borderWidth = 1.0f;
    return s;
}

ShadowKey makeShadowKey (int width, int height, float cornerRadius, juce::Colour colour, int blurRadius) noexcept
{
    // Width and height are at least 1 and blur is at least 2. The radius is kept in hundredths, so
    // 18.0 and 18.004 both store 1800 and share a key.
    return { juce::jmax (1, width), juce::jmax (1, height), juce::roundToInt (cornerRadius * 100.0f),
             juce::jmax (2, blurRadius), colour.getARGB() };
}

juce::Image renderShadowImage (int width, int height, float cornerRadius, juce::Colour colour, int blurRadius)
{
    const int m = shadowMargin (blurRadius);
    // For a 100x40 shape with blur 4 the margin is 14, so the image is 128x68 and starts fully
    // transparent.
    juce::Image image (juce::Image::ARGB, width + 2 * m, height + 2 * m, true, juce::NativeImageType());

    {
        // The context lives only in this block, so its drawing is finished before the blur works
        // on the pixels.
        juce::Graphics g (image);
        g.setColour (colour);
        g.fillRoundedRectangle ((float) m, (float) m, (float) width, (float) height, cornerRadius);
    }

    // With an invalid image or no blur, the sharp shape is returned as drawn.
    if (image.isValid() && blurRadius > 0)
        applyStackBlur (image, blurRadius);

    return image;
}

juce::Image ShadowImageCache::get (int width, int height, float cornerRadius, juce::Colour colour, int blurRadius)
{
    const auto key = makeShadowKey (width, height, cornerRadius, colour, blurRadius);

    if (auto found = lookup.find (key); found != lookup.end())
    {
        // splice moves the list node itself, so the iterator stored in the map stays valid after a
        // hit.
        recency.splice (recency.begin(), recency, found->second);
        return found->second->second;
    }

    // Renders from the key's clamped size and blur, so a zero-width request builds a 1-wide shape
    // with blur 2, but uses the corner radius as given.
    auto image = renderShadowImage (key.width, key.height, cornerRadius, colour, key.blur);
    ++built;

    recency.emplace_front (key, image);
    lookup[key] = recency.begin();

    // Drops entries from the back, the least recently used, until the cache is within capacity.
    // The new image sits at the front and capacity is at least 1, so the image just built is never
    // the one dropped.
    while (lookup.size() > maxEntries)
    {
        lookup.erase (recency.back().first);
        recency.pop_back();
    }

    return image;
}

ShadowImageCache& getShadowImageCache()
{
    // Never destroyed: no static destructor frees images after the graphics back end is gone.
    static auto& cache = *new ShadowImageCache();
    return cache;
}

juce::Image getShadowImage (int width, int height, float cornerRadius, juce::Colour colour, int blurRadius)
{
    return getShadowImageCache().get (width, height, cornerRadius, colour, blurRadius);
}

void drawCachedShadow (juce::Graphics& g, juce::Rectangle<float> r, float cornerRadius, const ShadowSpec& shadow)
{
    // A fully transparent shadow draws nothing and never enters the cache.
    if (shadow.colour.getAlpha() == 0)
        return;

    const int blur = juce::jmax (2, shadow.blurRadius);
    // Blur is already at least 2 here, so this matches shadowMargin and places the image's shape
    // exactly over the grown card.
    const int m = 2 * blur + 6;

    // The card grows by spread on each side: a 200x100 card with spread 8 asks for a 216x116
    // shadow.
    const int sw = juce::jmax (1, juce::roundToInt (juce::jmax (0.0f, r.getWidth() + 2.0f * shadow.spread)));
    const int sh = juce::jmax (1, juce::roundToInt (juce::jmax (0.0f, r.getHeight() + 2.0f * shadow.spread)));

    const auto image = getShadowImage (sw, sh, cornerRadius, shadow.colour, blur);

    const int px = juce::roundToInt (r.getX() - shadow.spread);
    // The top-left of the grown shape, moved down by offsetY; the margin is taken off when drawing
    // so the image's shape lands here.
    const int py = juce::roundToInt (r.getY() - shadow.spread + shadow.offsetY);

    if (image.isValid() && ! g.isClipEmpty())
        g.drawImageAt (image, px - m, py - m);
}

void paintCard (juce::Graphics& g, juce::Rectangle<float> r, const CardStyle& s)
{
    juce::Path outline;
    outline.addRoundedRectangle (r, s.cornerRadius);

    juce::Graphics::ScopedSaveState saved (g);
    // From here on everything, the shadows included, is clipped to the card, so a shadow shows
    // only through the translucent body; the saved state restores the clip on return.
    g.reduceClipRegion (outline);

    drawCachedShadow (g, r, s.cornerRadius, s.shadow1);
    drawCachedShadow (g, r, s.cornerRadius, s.shadow2);

    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    g.setGradientFill (juce::ColourGradient (s.bodyTop, x, y, s.bodyBottom, x, y + h, false));
    g.fillRoundedRectangle (r, s.cornerRadius);

    // The bands are inset 1.5 px so they stay inside the outline; a card under 3 px across gets
    // zero-size bands.
    const float ix = x + 1.5f, iy = y + 1.5f;
    const float iw = juce::jmax (0.0f, w - 3.0f), ih = juce::jmax (0.0f, h - 3.0f);
    const float cx = ix + iw / 2.0f;

    // The highlight fades out over the top 46% of the card height, capped at the inset height.
    const float h1 = juce::jmin (ih, 0.46f * h);
    g.setGradientFill (juce::ColourGradient (s.highlight, cx, iy, s.highlight.withAlpha ((juce::uint8) 0), cx, iy + h1, false));
    g.fillRect (juce::Rectangle<float> (ix, iy, iw, h1));

    const float h2 = juce::jmin (ih, 0.52f * h);
    // The shade band is anchored to the inset bottom and darkens downwards over 52% of the height.
    const float y2 = iy + ih - h2;
    g.setGradientFill (juce::ColourGradient (s.shade.withAlpha ((juce::uint8) 0), cx, y2, s.shade, cx, y2 + h2, false));
    g.fillRect (juce::Rectangle<float> (ix, y2, iw, h2));

    g.setColour (s.border);
    // The stroke is centred half a pixel inside the bounds, so a 1 px outline falls inside the
    // card.
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f),
                            s.cornerRadius, s.borderWidth);
}
