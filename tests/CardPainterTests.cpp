/*
 * Checks the stack blur against a plain reference blur, and the card painter's defaults, shadow
 * cache and drawing. Random noise images are blurred in place by applyStackBlur and compared,
 * channel by channel, with referenceBlur. Card tests paint into images through paintToImage and
 * read the process-wide shadow cache's build count, size and keys. A build count is taken as the
 * difference across a single paint, so results depend on which shadows earlier paints in the same
 * test already cached.
 */
#include "kit/CardPainter.h"
#include "kit/StackBlur.h"
#include "support/Pixels.h"

#include <gtest/gtest.h>

using kestrum::test::paintToImage;

namespace
{
// An independent blur: the same triangular kernel (weights 1..r+1..1, edge samples repeated) as a
// plain weighted sum, rows then columns, each pass divided by (r + 1)^2 and rounded down.
std::vector<int> referenceBlur (std::vector<int> v, int w, int h, int r)
{
    // index maps (line, position) to a flat offset, so one body blurs both rows and columns. The
    // weights r+1-|k| sum to (r+1)^2; for r = 2 they are 1+2+3+2+1 = 9. jlimit repeats the edge
    // sample when the kernel runs past either end.
    auto pass = [r] (std::vector<int>& data, int count, int length, auto index)
    {
        // The line is computed into this buffer first, so every sum reads only values not yet
        // blurred by this pass; writing in place would feed results into later sums.
        std::vector<int> line ((size_t) length);
        for (int l = 0; l < count; ++l)
        {
            for (int i = 0; i < length; ++i)
            {
                long sum = 0;
                for (int k = -r; k <= r; ++k)
                    sum += (long) (r + 1 - std::abs (k)) * data[(size_t) index (l, juce::jlimit (0, length - 1, i + k))];
                // The sum is never negative, so integer division rounds down, as the comment above
                // the function says.
                line[(size_t) i] = (int) (sum / ((r + 1) * (r + 1)));
            }
            for (int i = 0; i < length; ++i)
                data[(size_t) index (l, i)] = line[(size_t) i];
        }
    };
    // Rows first (h lines of w samples), then columns (w lines of h samples); both use the same
    // row-major offset y * w + x.
    pass (v, h, w, [w] (int y, int x) { return y * w + x; });
    pass (v, w, h, [w] (int x, int y) { return y * w + x; });
    return v;
}

// Every byte of every pixel gets a random value, alpha included for ARGB; the seed makes each
// image repeatable.
juce::Image noiseImage (juce::Image::PixelFormat format, int w, int h, int seed)
{
    juce::Image image (format, w, h, true, juce::SoftwareImageType());
    juce::Random random (seed);
    juce::Image::BitmapData px (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < px.pixelStride; ++c)
                px.getPixelPointer (x, y)[c] = (juce::uint8) random.nextInt (256);
    return image;
}

// Collects byte c of each pixel in row-major order, the layout referenceBlur indexes.
std::vector<int> channel (const juce::Image& image, int c)
{
    juce::Image::BitmapData px (image, juce::Image::BitmapData::readOnly);
    std::vector<int> v;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            v.push_back (px.getPixelPointer (x, y)[c]);
    return v;
}
} // namespace

TEST (StackBlur, MatchesAnIndependentTriangularBlurPerChannel)
{
    struct Case { juce::Image::PixelFormat format; int w, h, radius; };
    const Case cases[] = {
        { juce::Image::SingleChannel, 23, 17, 2 },
        { juce::Image::SingleChannel, 3, 9, 6 },   // the kernel is wider than the image
        { juce::Image::RGB, 19, 11, 4 },
        { juce::Image::ARGB, 16, 21, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h) + " r" + juce::String (c.radius));
        // The seed differs between cases, so each case blurs different noise.
        auto image = noiseImage (c.format, c.w, c.h, c.w * 31 + c.radius);
        // The copy keeps the unblurred pixels, since applyStackBlur changes the image itself.
        const auto original = image.createCopy();
        applyStackBlur (image, c.radius);

        juce::Image::BitmapData px (image, juce::Image::BitmapData::readOnly);
        for (int ch = 0; ch < px.pixelStride; ++ch)
        {
            const auto expected = referenceBlur (channel (original, ch), c.w, c.h, c.radius);
            const auto actual = channel (image, ch);
            // Up to 2 levels of difference are allowed between the two rounding schemes.
            for (size_t i = 0; i < actual.size(); ++i)
                ASSERT_LE (std::abs (actual[i] - expected[i]), 2) << "channel " << ch << " pixel " << i;
        }
    }
}

TEST (StackBlur, RadiusIsClampedToTwoAndTwoHundredFiftyFour)
{
    // Each radius is compared with the radius it should be clamped to, on identical copies, so any
    // differing pixel comes from the radius alone.
    for (auto [asked, used] : { std::pair { 0, 2 }, { 1, 2 }, { 300, 254 } })
    {
        auto a = noiseImage (juce::Image::SingleChannel, 40, 30, 7);
        auto b = a.createCopy();
        applyStackBlur (a, asked);
        applyStackBlur (b, used);
        EXPECT_EQ (kestrum::test::countDifferentPixels (a, b), 0) << asked;
    }
}

TEST (CardPainter, DefaultStyle)
{
    const auto s = makeDefaultCardStyle();
    EXPECT_EQ (s.shadow1.colour.getARGB(), 0x7A000000u);
    EXPECT_EQ (s.shadow1.blurRadius, 52);
    EXPECT_EQ (s.shadow1.spread, 8.0f);
    EXPECT_EQ (s.shadow1.offsetY, 16.0f);
    EXPECT_EQ (s.shadow2.colour.getARGB(), 0x3B000000u);
    EXPECT_EQ (s.shadow2.blurRadius, 32);
    EXPECT_EQ (s.shadow2.spread, 4.0f);
    EXPECT_EQ (s.shadow2.offsetY, 5.0f);
    EXPECT_EQ (s.bodyTop, juce::Colour ((juce::uint8) 15, 15, 18, (juce::uint8) 222));
    EXPECT_EQ (s.bodyBottom, juce::Colour ((juce::uint8) 3, 3, 5, (juce::uint8) 209));
    EXPECT_EQ (s.border.getARGB(), 0x33FFFFFFu);
    EXPECT_EQ (s.highlight.getARGB(), 0x1AFFFFFFu);
    EXPECT_EQ (s.shade.getARGB(), 0x3D000000u);
    EXPECT_EQ (s.cornerRadius, 18.0f);
    EXPECT_EQ (s.borderWidth, 1.0f);
}

// The default style has two shadows, so a fresh card builds two images and a repeat builds none.
TEST (CardPainter, EachDistinctShadowIsBlurredOnce)
{
    auto& cache = getShadowImageCache();
    auto style = makeDefaultCardStyle();
    style.cornerRadius = 12.0f;

    auto paint = [] (juce::Rectangle<float> r, const CardStyle& s)
    {
        paintToImage (60, 60, [&] (juce::Graphics& g) { paintCard (g, r, s); });
    };
    auto builds = [&] (juce::Rectangle<float> r, const CardStyle& s)
    {
        const auto before = cache.imagesBuilt();
        paint (r, s);
        return cache.imagesBuilt() - before;
    };

    const juce::Rectangle<float> card (5.0f, 5.0f, 37.0f, 29.0f);
    EXPECT_EQ (builds (card, style), 2);
    EXPECT_EQ (builds (card, style), 0);
    EXPECT_EQ (builds (card.translated (3.0f, 2.0f), style), 0);  // position is not part of the key

    auto other = style;
    // The corner is keyed in hundredths: 12.004 rounds to 1200 like 12.0, while 12.01 gives 1201
    // and new images for both shadows.
    other.cornerRadius = 12.004f;  // agrees to two decimals
    EXPECT_EQ (builds (card, other), 0);
    other.cornerRadius = 12.01f;
    EXPECT_EQ (builds (card, other), 2);

    other = style;
    // Only the second shadow's key changes, so only one image is built.
    other.shadow2.colour = juce::Colours::black.withAlpha ((juce::uint8) 0x3C);
    EXPECT_EQ (builds (card, other), 1);
    other = style;
    other.shadow1.blurRadius = 51;
    EXPECT_EQ (builds (card, other), 1);
    // Width is part of both keys, so both shadows are rebuilt.
    EXPECT_EQ (builds (card.withWidth (38.0f), style), 2);

    // A switched-off shadow draws nothing and adds no entry.
    other = style;
    // Both colours have zero alpha. The new corner radius would force builds if either shadow were
    // drawn.
    other.shadow1.colour = juce::Colours::transparentBlack;
    other.shadow2.colour = juce::Colours::red.withAlpha ((juce::uint8) 0);
    other.cornerRadius = 7.0f;
    const auto size = cache.size();
    EXPECT_EQ (builds (card, other), 0);
    EXPECT_EQ (cache.size(), size);
}

TEST (CardPainter, ShadowKeysAndImageSizes)
{
    // Blur radii below 2 act as 2; above 254 they blur with 254 but keep their own margin and key.
    EXPECT_EQ (makeShadowKey (0, -3, 11.996f, juce::Colours::black, 0).width, 1);
    // Widths and heights of 0 and -3 are keyed as 1, and 11.996 rounds to 1200 hundredths.
    EXPECT_EQ (makeShadowKey (0, -3, 11.996f, juce::Colours::black, 0).height, 1);
    EXPECT_EQ (makeShadowKey (0, -3, 11.996f, juce::Colours::black, 0).cornerHundredths, 1200);
    EXPECT_EQ (makeShadowKey (5, 5, 1.0f, juce::Colours::black, 1).blur, 2);
    EXPECT_EQ (makeShadowKey (5, 5, 1.0f, juce::Colours::black, 300).blur, 300);
    // Both sizes fit a margin of 2 * blur + 6 on each side: blur 2 gives 10, so 10 x 4 becomes 30
    // x 24; blur 300 gives 606.
    EXPECT_EQ (renderShadowImage (10, 4, 2.0f, juce::Colours::black, 2).getBounds(), juce::Rectangle<int> (0, 0, 30, 24));
    EXPECT_EQ (renderShadowImage (3, 3, 2.0f, juce::Colours::black, 300).getWidth(), 3 + 2 * 606);

    // A card of zero or negative size still asks for (and draws) a 1 x 1 shape.
    ShadowSpec flat { juce::Colours::black, 2, 0.0f, 0.0f };
    // The -5 by 0 rectangle has to end up under the 1 x 1 key checked next.
    paintToImage (20, 20, [&] (juce::Graphics& g) { drawCachedShadow (g, { 10.0f, 10.0f, -5.0f, 0.0f }, 0.5f, flat); });
    EXPECT_TRUE (getShadowImageCache().contains (makeShadowKey (1, 1, 0.5f, juce::Colours::black, 2)));
    auto style = makeDefaultCardStyle();
    EXPECT_NO_THROW (paintToImage (20, 20, [&] (juce::Graphics& g) { paintCard (g, { 4.0f, 4.0f, 0.0f, 0.0f }, style); }));
}

TEST (CardPainter, CacheStaysBoundedAndKeepsRecentlyUsedImages)
{
    // A private cache with room for four images, separate from the process-wide one.
    ShadowImageCache cache (4);
    const auto black = juce::Colours::black;
    for (int w = 1; w <= 4; ++w)
        cache.get (w, 3, 2.0f, black, 2);

    cache.get (1, 3, 2.0f, black, 2);  // used again: now the most recent
    cache.get (5, 3, 2.0f, black, 2);  // evicts the least recently used, width 2

    EXPECT_EQ (cache.size(), 4u);
    EXPECT_TRUE (cache.contains (makeShadowKey (1, 3, 2.0f, black, 2)));
    EXPECT_FALSE (cache.contains (makeShadowKey (2, 3, 2.0f, black, 2)));
    // Four fills plus width 5 make five builds; reusing width 1 built nothing.
    EXPECT_EQ (cache.imagesBuilt(), 5);

    // Cards of ever-changing sizes leave the process-wide cache at its bound.
    auto style = makeDefaultCardStyle();
    style.shadow1.blurRadius = style.shadow2.blurRadius = 2;
    // Widths 10 to 89 give 80 distinct keys, more than the cache holds.
    for (int i = 0; i < 80; ++i)
        paintToImage (40, 40, [&] (juce::Graphics& g) { paintCard (g, { 0.0f, 0.0f, 10.0f + (float) i, 20.0f }, style); });
    EXPECT_EQ (getShadowImageCache().size(), getShadowImageCache().capacity());
}

TEST (CardPainter, PaintsOnlyInsideTheRoundedOutlineAndRestoresTheCaller)
{
    const auto style = makeDefaultCardStyle();
    const juce::Rectangle<float> card (20.0f, 20.0f, 160.0f, 120.0f);

    const auto image = paintToImage (200, 180, [&] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::green);
        paintCard (g, card, style);
        g.fillRect (0, 0, 4, 4);  // the caller's brush and clip are back
    });

    // Green at (1, 1) shows the caller's colour came back after paintCard.
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colours::green);

    // These points lie beside and below the card, where the shadows fall, and inside its rounded
    // corners; zero alpha there shows drawing stays inside the outline.
    const juce::Point<int> outside[] = { { 10, 80 }, { 100, 150 }, { 100, 170 }, { 185, 80 }, { 21, 21 }, { 178, 138 } };
    for (auto p : outside)
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();

    // Inside: the body, darkened at the bottom by the shadows seen through it.
    auto noShadows = style;
    noShadows.shadow1.colour = noShadows.shadow2.colour = juce::Colours::transparentBlack;
    const auto plain = paintToImage (200, 180, [&] (juce::Graphics& g) { paintCard (g, card, noShadows); });

    EXPECT_GT (image.getPixelAt (100, 80).getAlpha(), 200);
    // Near the bottom edge the shadows add opacity that the shadowless card lacks.
    EXPECT_GT (image.getPixelAt (100, 130).getAlpha(), plain.getPixelAt (100, 130).getAlpha());

    // The outline: a light ring on the edge, brighter than the body next to it.
    EXPECT_GT (image.getPixelAt (100, 20).getBrightness(), image.getPixelAt (100, 24).getBrightness());
}

TEST (CardPainter, CallerStateSurvivesAFullClip)
{
    // The whole card lies outside the caller's clip: nothing is drawn, the clip is unchanged.
    const auto image = paintToImage (50, 50, [] (juce::Graphics& g)
    {
        // Only a 10 x 10 corner is left, well away from the card.
        g.reduceClipRegion (0, 0, 10, 10);
        paintCard (g, { 20.0f, 20.0f, 20.0f, 20.0f }, makeDefaultCardStyle());
        g.fillAll (juce::Colours::red);
    });
    // Exactly the 100 clipped pixels are opaque: the red fill kept the clip, and the card drew
    // nothing inside it.
    EXPECT_EQ (kestrum::test::countOpaquePixels (image), 100);
}
