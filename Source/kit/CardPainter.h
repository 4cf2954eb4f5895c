#pragma once

#include <juce_graphics/juce_graphics.h>

#include <list>
#include <map>
#include <tuple>

// Raised surfaces (dialogs, pop-up lists, menus, the advanced card, the tuner overlay, the
// standalone settings card): a rounded card with a translucent dark gradient body, two blurred
// drop shadows seen through it, a light top band, a dark bottom band and a thin light outline.

struct ShadowSpec
{
    juce::Colour colour;      // alpha 0 switches the shadow off
    int blurRadius = 0;       // Stack Blur radius in pixels
    float spread = 0.0f;      // the shadow shape is the card grown by this much on every side
    float offsetY = 0.0f;     // moved down by this much
};

struct CardStyle
{
    ShadowSpec shadow1;       // the wide one, drawn first
    ShadowSpec shadow2;       // the tight one, drawn over it
    juce::Colour bodyTop;
    juce::Colour bodyBottom;
    juce::Colour border;
    juce::Colour highlight;
    juce::Colour shade;
    float cornerRadius = 18.0f;
    float borderWidth = 1.0f;
};

CardStyle makeDefaultCardStyle();

// Paints one card into bounds, everything clipped to its rounded outline. The caller's graphics
// state is unchanged afterwards.
void paintCard (juce::Graphics& g, juce::Rectangle<float> bounds, const CardStyle& style);

void drawCachedShadow (juce::Graphics& g, juce::Rectangle<float> cardBounds, float cornerRadius, const ShadowSpec& shadow);

// The blurred shadow image of a (width x height) shape, with a margin of 2 * blur + 6 around it.
juce::Image renderShadowImage (int width, int height, float cornerRadius, juce::Colour colour, int blurRadius);

// Shape size, corner radius in hundredths, blur and colour; compared in that order.
struct ShadowKey
{
    juce::int32 width, height, cornerHundredths, blur;
    juce::uint32 argb;

    bool operator< (const ShadowKey& other) const noexcept
    {
        return std::tie (width, height, cornerHundredths, blur, argb)
             < std::tie (other.width, other.height, other.cornerHundredths, other.blur, other.argb);
    }
};

ShadowKey makeShadowKey (int width, int height, float cornerRadius, juce::Colour colour, int blurRadius) noexcept;

// Blurred shadows by key, each built once. Bounded: when full, the least recently used image
// makes room, so cards of changing sizes cannot grow it without limit. Message thread only.
class ShadowImageCache
{
public:
    static constexpr size_t defaultCapacity = 48;

    explicit ShadowImageCache (size_t capacity = defaultCapacity) : maxEntries (juce::jmax ((size_t) 1, capacity)) {}

    juce::Image get (int width, int height, float cornerRadius, juce::Colour colour, int blurRadius);

    size_t size() const noexcept { return lookup.size(); }
    size_t capacity() const noexcept { return maxEntries; }
    bool contains (const ShadowKey& key) const { return lookup.count (key) != 0; }
    int imagesBuilt() const noexcept { return built; }  // blurs run since construction

private:
    using Entry = std::pair<ShadowKey, juce::Image>;

    size_t maxEntries;
    std::list<Entry> recency;  // most recently used first
    std::map<ShadowKey, std::list<Entry>::iterator> lookup;
    int built = 0;
};

// The process-wide cache that paintCard uses (created on first use, never destroyed).
ShadowImageCache& getShadowImageCache();

// The cached shadow for that key from the process-wide cache, built on a miss.
juce::Image getShadowImage (int width, int height, float cornerRadius, juce::Colour colour, int blurRadius);
