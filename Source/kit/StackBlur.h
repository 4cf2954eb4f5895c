#pragma once

#include <juce_graphics/juce_graphics.h>

// Stack Blur on an image's stored bytes (premultiplied for ARGB), each channel on its own: rows
// first, then columns, with a triangular kernel of 2r + 1 taps; samples past an edge repeat the
// edge pixel. The radius is clamped to 2..254. Formats other than ARGB, RGB and single-channel
// are left alone.
void applyStackBlur (juce::Image& image, int radius);

void stackBlurSingleChannel (juce::Image::BitmapData& pixels, int radius);
void stackBlurRGB (juce::Image::BitmapData& pixels, int radius);
void stackBlurARGB (juce::Image::BitmapData& pixels, int radius);
