/*
 * Runs Stack Blur on raw bitmap bytes. blurChannels clamps the radius, then calls blurLines once
 * over rows and once over columns for each channel, passing an addressing lambda and one scratch
 * stack. blurLines keeps a weighted running sum plus two half-sums, so each output pixel costs the
 * same whatever the radius. It divides by the kernel weight through the multiply-and-shift tables.
 */
#include "StackBlur.h"

#include <array>
#include <vector>

namespace
{
// The algorithm's multiplier and shift per radius: sum * mul >> shift approximates
// sum / (r + 1)^2. The shift is floor(log2((r + 1)^2)) + 9 and the multiplier the quotient
// 2^shift / (r + 1)^2 rounded up, which reproduces the published 8-bit tables entry for entry.
struct BlurTables
{
    std::array<juce::uint32, 255> mul {};
    std::array<juce::uint32, 255> shift {};

    constexpr BlurTables()
    {
        for (juce::uint32 r = 0; r < 255; ++r)
        {
            const juce::uint32 divisor = (r + 1) * (r + 1);
            juce::uint32 log2 = 0;
            while ((divisor >> (log2 + 1)) != 0)
                ++log2;

            shift[r] = log2 + 9;
            // For r = 2 the divisor is 9 and the loop stops at log2 = 3, so shift is 12 and mul is
            // ceil(4096 / 9) = 456; a constant row of 255 sums to 2295, and 2295 x 456 >> 12 gives
            // 255 back.
            mul[r] = (juce::uint32) ((((juce::uint64) 1 << shift[r]) + divisor - 1) / divisor);
        }
    }
};

constexpr BlurTables blurTables;

// One pass along `count` lines of `length` samples; `at (line, i)` addresses one channel byte.
template <typename Addr>
void blurLines (int count, int length, int radius, std::vector<juce::uint32>& stack, Addr at)
{
    if (length <= 0)
        return;

    const auto mul = blurTables.mul[(size_t) radius];
    const auto shift = blurTables.shift[(size_t) radius];
    const int stackSize = 2 * radius + 1;
    const int last = length - 1;

    for (int line = 0; line < count; ++line)
    {
        juce::uint32 sum = 0, sumIn = 0, sumOut = 0;

        // Left half, edge pixel repeated: weights 1..r+1.
        const juce::uint32 first = *at (line, 0);
        // Stack slots 0..r hold the samples up to and including the centre, and slots r+1..2r
        // those right of it. sumOut totals the first group and sumIn the second. sum carries the
        // triangle weights, which add up to (r + 1)^2.
        for (int i = 0; i <= radius; ++i)
        {
            stack[(size_t) i] = first;
            sum += first * (juce::uint32) (i + 1);
            sumOut += first;
        }

        // Right half: weights r..1.
        for (int i = 1; i <= radius; ++i)
        {
            // Lines shorter than the radius repeat their last pixel here as well.
            const juce::uint32 v = *at (line, juce::jmin (i, last));
            stack[(size_t) (i + radius)] = v;
            sum += v * (juce::uint32) (radius + 1 - i);
            sumIn += v;
        }

        int sp = radius;
        int next = juce::jmin (radius, last);

        for (int i = 0; i < length; ++i)
        {
            *at (line, i) = (juce::uint8) (((juce::uint64) sum * mul) >> shift);

            // Moving one pixel lowers every left-side weight by one. The oldest slot, r places
            // behind the centre, is then swapped for the incoming pixel, and sum gains the right
            // side's weights. Finally the new centre moves from sumIn to sumOut.
            sum -= sumOut;

            int start = sp + stackSize - radius;
            if (start >= stackSize)
                start -= stackSize;

            sumOut -= stack[(size_t) start];

            // Once next reaches the last pixel it stays there, so the right edge pixel keeps
            // feeding in.
            if (next < last)
                ++next;

            const juce::uint32 incoming = *at (line, next);
            stack[(size_t) start] = incoming;
            sumIn += incoming;
            sum += sumIn;

            if (++sp >= stackSize)
                sp = 0;

            const juce::uint32 centre = stack[(size_t) sp];
            sumOut += centre;
            sumIn -= centre;
        }
    }
}

void blurChannels (juce::Image::BitmapData& pixels, int radius, int channels)
{
    // Clamped here too, so the per-format functions, when called directly, still index only within
    // the 255-entry tables.
    radius = juce::jlimit (2, 254, radius);
    std::vector<juce::uint32> stack ((size_t) (2 * radius + 1));

    for (int c = 0; c < channels; ++c)
    {
        // Rows pass first, and the column pass reads the row-blurred bytes; the stack is sized 2r
        // + 1 once and reused by both passes.
        blurLines (pixels.height, pixels.width, radius, stack,
                   [&] (int y, int x) { return pixels.getLinePointer (y) + x * pixels.pixelStride + c; });
        blurLines (pixels.width, pixels.height, radius, stack,
                   [&] (int x, int y) { return pixels.getLinePointer (y) + x * pixels.pixelStride + c; });
    }
}
} // namespace

void stackBlurSingleChannel (juce::Image::BitmapData& pixels, int radius) { blurChannels (pixels, radius, 1); }
void stackBlurRGB (juce::Image::BitmapData& pixels, int radius)           { blurChannels (pixels, radius, 3); }
void stackBlurARGB (juce::Image::BitmapData& pixels, int radius)          { blurChannels (pixels, radius, 4); }

void applyStackBlur (juce::Image& image, int radius)
{
    if (! image.isValid())
        return;

    radius = juce::jlimit (2, 254, radius);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

    switch (image.getFormat())
    {
        case juce::Image::ARGB:           stackBlurARGB (pixels, radius); break;
        case juce::Image::RGB:            stackBlurRGB (pixels, radius); break;
        case juce::Image::SingleChannel:  stackBlurSingleChannel (pixels, radius); break;
        case juce::Image::UnknownFormat:
        default:                          break;
    }
}
