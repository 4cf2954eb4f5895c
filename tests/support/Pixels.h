#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kestrum::test
{
// A transparent ARGB image of that size with whatever `paint` draws into it.
inline juce::Image paintToImage (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    paint (g);
    return image;
}

// The component as it renders itself and its children, at scale 1.
inline juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

// Pixels differing in any channel by more than `tolerance`; images of different sizes differ everywhere.
inline int countDifferentPixels (const juce::Image& a, const juce::Image& b, int tolerance = 0)
{
    if (a.getBounds() != b.getBounds())
        return a.getWidth() * a.getHeight() + 1;

    int different = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const auto far = [tolerance] (juce::uint8 u, juce::uint8 v) { return std::abs ((int) u - (int) v) > tolerance; };
            if (far (p.getAlpha(), q.getAlpha()) || far (p.getRed(), q.getRed())
                || far (p.getGreen(), q.getGreen()) || far (p.getBlue(), q.getBlue()))
                ++different;
        }
    return different;
}

// Pixels with any alpha at all.
inline int countOpaquePixels (const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return n;
}

// Colours equal within `tolerance` per channel (after unpremultiplying).
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    auto close = [tolerance] (juce::uint8 u, juce::uint8 v) { return std::abs ((int) u - (int) v) <= tolerance; };
    return close (a.getAlpha(), b.getAlpha()) && close (a.getRed(), b.getRed())
        && close (a.getGreen(), b.getGreen()) && close (a.getBlue(), b.getBlue());
}
} // namespace kestrum::test
