/*
 * Checks the embedded resource table against a fixed list of PNG files. The first test pulls the
 * names ending in .png from the table and compares them, as one ordered list, with the file column
 * of the list. The second looks each file up by its resource name, decodes it with JUCE's PNG
 * reader, and checks its pixel size and its alpha: fully opaque, transparent in all four corners,
 * or not checked at all.
 */
#include "common/EmbeddedResources.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

namespace res = kestrum::resources;

namespace
{
enum class Look
{
    opaque,           // page and window backgrounds: nothing may show through
    clearCorners,     // pictures that rotate or glow over the page: a square edge would show
    // No alpha check is made for this look.
    any
};

struct ExpectedImage
{
    // Compared as written with the table's original file names, and turned into the lookup name by
    // replacing '.' with '_'.
    const char* file;
    int width, height; // pixels: 1.5x the rectangle the picture is stretched into
    Look look;
};

// The image part of the resource table, in table order.
const ExpectedImage expectedImages[] = {
    { "DRAVO_ICON_AMP_OFF.png", 96, 48, Look::any },       { "DRAVO_ICON_AMP_ON.png", 96, 48, Look::any },
    { "DRAVO_ICON_CAB_OFF.png", 72, 48, Look::any },       { "DRAVO_ICON_CAB_ON.png", 72, 48, Look::any },
    { "DRAVO_ICON_PED_OFF.png", 72, 48, Look::any },       { "DRAVO_ICON_PED_ON.png", 72, 48, Look::any },
    { "DRAVO_ICON_SFX_OFF.png", 96, 48, Look::any },       { "DRAVO_ICON_SFX_ON.png", 96, 48, Look::any },
    { "TUNER_ICON.png", 60, 60, Look::clearCorners },      { "DRAVO_Z0_BG.png", 1488, 1080, Look::opaque },

    { "KSTR_CH1_Icon.png", 120, 60, Look::any },           { "KSTR_CH2_Icon.png", 120, 60, Look::any },
    { "KSTR_AMP_OBRON_BG.png", 1488, 864, Look::opaque },  { "KSTR_AMP_OBRON_KNOB.png", 72, 72, Look::clearCorners },
    { "KSTR_AMP_OBRON_SWITCH.png", 168, 108, Look::any },  { "KSTR_AMP_TULIX_BG.png", 1488, 864, Look::opaque },
    { "KSTR_AMP_TULIX_KNOB.png", 72, 72, Look::clearCorners }, { "KSTR_AMP_TULIX_SWITCH.png", 108, 192, Look::any },

    { "KSTR_PEDALS_BG.png", 1488, 864, Look::opaque },     { "KSTR_PRONK_KNOB.png", 120, 120, Look::clearCorners },
    { "KSTR_PRONK_LED.png", 96, 96, Look::clearCorners },  { "KSTR_PRONK_TOGGLE.png", 72, 72, Look::clearCorners },
    { "KSTR_VNT_KNOB.png", 120, 120, Look::clearCorners }, { "KSTR_VNT_LED.png", 96, 96, Look::clearCorners },
    { "KSTR_VNT_TOGGLE.png", 72, 72, Look::clearCorners }, { "KSTR_TARKO_KNOB.png", 120, 120, Look::clearCorners },
    { "KSTR_TARKO_LED.png", 120, 120, Look::clearCorners }, { "KSTR_TARKO_SWITCH.png", 72, 72, Look::any },
    { "KSTR_TARKO_TOGGLE.png", 72, 72, Look::clearCorners },

    { "CAB_BG.png", 1488, 864, Look::opaque },             { "CAB_EQLED_ON.png", 168, 144, Look::clearCorners },
    { "CAB_BRASKLED_ON.png", 168, 144, Look::clearCorners }, { "KSTR_CAB_SLIDER_BLACK.png", 144, 144, Look::clearCorners },
    { "KSTR_CAB_SLIDER_GREEN.png", 144, 144, Look::clearCorners }, { "KSTR_CAB_SLIDER_RED.png", 144, 144, Look::clearCorners },

    { "KSTR_RACK_BG.png", 1488, 864, Look::opaque },       { "KSTR_RACK_DLY_KNOB.png", 96, 96, Look::clearCorners },
    { "KSTR_RACK_DLY_SWITCH_ON.png", 96, 96, Look::clearCorners }, { "KSTR_DLY_SYNC.png", 120, 120, Look::clearCorners },
    { "KSTR_DLY_MS.png", 48, 96, Look::any },              { "KSTR_DLY_CHO.png", 48, 96, Look::any },
    { "KSTR_RACK_REV_KNOB.png", 96, 96, Look::clearCorners }, { "KSTR_RACK_REV_SWITCH_ON.png", 144, 168, Look::clearCorners },
    { "KSTR_RACK_CHO_KNOB.png", 96, 96, Look::clearCorners }, { "KSTR_RACK_CHO_LED_ON.png", 96, 96, Look::clearCorners },
    { "KSTR_RACK_CHO_LED_OFF.png", 96, 96, Look::clearCorners }, { "LED_RACK_CHO_SWITCH_ON.png", 96, 96, Look::clearCorners },
};

// An image with no alpha channel counts as opaque without being scanned; otherwise every pixel is
// read, and the scan stops at the first one whose alpha is below 255.
bool isFullyOpaque (const juce::Image& image)
{
    if (! image.hasAlphaChannel())
        return true;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 255)
                return false;
    return true;
}
} // namespace

TEST (ImageResources, TheImagesAreEmbeddedInTableOrder)
{
    juce::StringArray embedded, expected;
    // Entries whose original name does not end in .png (case ignored) are skipped, so other
    // resources may sit anywhere in the table.
    for (int i = 0; i < res::getNumResources(); ++i)
        if (juce::String original (res::getOriginalFilenameAt (i)); original.endsWithIgnoreCase (".png"))
            embedded.add (original);
    for (auto& image : expectedImages)
        expected.add (image.file);

    // The arrays compare element by element, so a missing, extra or reordered image fails here.
    EXPECT_EQ (embedded, expected);
}

TEST (ImageResources, EveryImageDecodesAsPngOfItsSizeAndLook)
{
    for (auto& expected : expectedImages)
    {
        SCOPED_TRACE (expected.file);
        // The pages look pictures up by resource name: the file name with '.' as '_'.
        const auto resourceName = juce::String (expected.file).replaceCharacter ('.', '_');
        int size = 0;
        // size is filled in by the call; a null pointer means no resource has that name.
        const auto* data = res::getNamedResource (resourceName.toRawUTF8(), size);
        // An ASSERT inside the loop leaves the whole test, so the images after a failing one go
        // unchecked.
        ASSERT_NE (data, nullptr);

        // false: the stream reads the embedded bytes in place rather than keeping its own copy.
        juce::MemoryInputStream stream (data, (size_t) size, false);
        juce::PNGImageFormat png;
        ASSERT_TRUE (png.canUnderstand (stream));
        // canUnderstand reads the header from the stream, so it must be rewound before decoding.
        stream.setPosition (0);
        const auto image = png.decodeImage (stream);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), expected.width);
        EXPECT_EQ (image.getHeight(), expected.height);

        if (expected.look == Look::opaque)
        {
            EXPECT_TRUE (isFullyOpaque (image));
        }
        else if (expected.look == Look::clearCorners)
        {
            // For a 72x72 knob this checks (0,0), (71,0), (0,71) and (71,71); each must be fully
            // transparent (alpha 0), not merely faint.
            const int right = image.getWidth() - 1, bottom = image.getHeight() - 1;
            for (auto [x, y] : { std::pair { 0, 0 }, { right, 0 }, { 0, bottom }, { right, bottom } })
                EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "corner " << x << "," << y;
        }
    }
}
