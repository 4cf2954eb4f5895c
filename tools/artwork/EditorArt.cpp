// The editor window's pictures: its background (top bar), the tuner icon and the tab icons.
#include "Pages.h"

namespace art
{
namespace
{
// The editor is 992 x 720 and the top bar takes its first 144 units, which leaves the 576-unit
// page area that PagePreview draws below it.
constexpr float editorW = 992.0f, editorH = 720.0f, topBarH = 144.0f;

const juce::Rectangle<float> inputMeter { 48, 40, 8, 88 }, outputMeter { 936, 40, 8, 88 };
const juce::Rectangle<float> inputKnob { 72, 34, 88, 88 }, gateKnob { 168, 34, 88, 88 }, outputKnob { 840, 34, 88, 88 };
const juce::Rectangle<float> presetBar { 272, 88, 448, 40 }, tunerButton { 736, 88, 40, 40 }, monoButton { 784, 88, 40, 40 };

// One tab of the strip. Its three-letter code selects the glyph in tabIcon and forms the resource
// names, and its bounds set both the icon's image size and where the preview draws it.
struct Tab
{
    const char* file;
    juce::Rectangle<float> bounds;
};
// Entries are in strip order from left to right. editorPreview picks tabs by index (1 for the dot,
// 2 drawn off), while drawEditorArt looks them up by code.
const Tab tabs[] = { { "PED", { 336, 40, 48, 32 } }, { "AMP", { 416, 40, 64, 32 } }, { "CAB", { 512, 40, 48, 32 } }, { "SFX", { 592, 40, 64, 32 } } };

// Draws the recessed well behind a meter, 4 units larger on every side, and its name centred under
// it. The label band is 40 wide around the meter's centre x and starts at y 131, just below the
// meter's bottom at 40 + 88 = 128.
void meterWell (juce::Graphics& g, juce::Rectangle<float> meter, const juce::String& name)
{
    const auto well = meter.expanded (4.0f);
    g.setColour (juce::Colour (0xff0b0b0b));
    g.fillRoundedRectangle (well, 4.0f);
    bevelOutline (g, well, 4.0f, 0.06f, 0.7f);
    label (g, name, { meter.getCentreX() - 20, 131, 40, 10 }, Face::bold, 8.5f, colours::dimText);
}

void drawBackground (juce::Graphics& g)
{
    g.fillAll (colours::pageBackground);

    const juce::Rectangle<float> bar (0, 0, editorW, topBarH);
    juce::Path barPath;
    barPath.addRectangle (bar);
    // The bar is given a brushed-metal texture first. The vertical gradient over it lightens the
    // top slightly and darkens toward y 144.
    fillWithTexture (g, barPath, brushedMetalTexture (bar, juce::Colour (0xff1d1d1d), 11, 0.05f), bar);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.04f), 0, 0, juce::Colours::black.withAlpha (0.25f), 0, topBarH, false));
    g.fillRect (bar);
    // A 1-unit highlight at y 142 over a black line at y 143 gives the bar a hard lower edge
    // against the page.
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.fillRect (0.0f, topBarH - 2.0f, editorW, 1.0f);
    g.setColour (juce::Colours::black);
    g.fillRect (0.0f, topBarH - 1.0f, editorW, 1.0f);

    // Plates that group the master section on each side and the tab strip in the middle.
    for (auto plate : { juce::Rectangle<float> (36, 26, 230, 112), juce::Rectangle<float> (830, 26, 126, 112) })
    {
        // The left plate spans x 36 to 266, around the input meter's well (from x 44) and the
        // input and gate knobs (to x 256). The right plate spans 830 to 956, around the output
        // knob and the output meter's well (to x 948).
        g.setColour (juce::Colours::black.withAlpha (0.28f));
        g.fillRoundedRectangle (plate, 12.0f);
        bevelOutline (g, plate, 12.0f, 0.05f, 0.45f);
    }
    // The strip spans x 324 to 668 and y 34 to 78, so it frames all four tabs (x 336 to 656, y 40
    // to 72) with at least 6 units to spare.
    const juce::Rectangle<float> strip (324, 34, 344, 44);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (strip, 12.0f);
    bevelOutline (g, strip, 12.0f, 0.05f, 0.5f);

    meterWell (g, inputMeter, "IN");
    meterWell (g, outputMeter, "OUT");

    // Faint scale dots around each master knob (the knob draws its own arc inside).
    for (auto k : { inputKnob, gateKnob, outputKnob })
        knobScale (g, k.getCentre(), 44.5f, 46.0f, juce::MathConstants<float>::pi * 0.75f, 11, colours::dimText.withAlpha (0.6f), 1.0f);

    // The title block sits in the gap between the tab strip's right end at x 668 and the output
    // plate at x 830.
    label (g, "KESTRUM", { 676, 38, 144, 26 }, Face::jost, 23.0f, colours::cream, juce::Justification::centred, 0.12f);
    label (g, "AMP SIMULATOR", { 676, 62, 144, 12 }, Face::medium, 8.5f, colours::accent, juce::Justification::centred, 0.35f);
}

// Tab glyphs, drawn in the tab's own coordinates: an outlined, faintly filled body with details.
void glyphBody (juce::Graphics& g, juce::Rectangle<float> body, float corner, juce::Colour c)
{
    // The fill uses 18% of the colour's own alpha, so a translucent colour gives a proportionally
    // fainter fill while the outline keeps its full strength.
    g.setColour (c.withAlpha (c.getFloatAlpha() * 0.18f));
    g.fillRoundedRectangle (body, corner);
    g.setColour (c);
    g.drawRoundedRectangle (body, corner, 1.6f);
}

void pedalGlyph (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    // An 18 x 24 body centred in the tab, with two 4-unit dots in its top corners and a 7-unit
    // ring centred 6.5 units above its bottom edge.
    const auto body = juce::Rectangle<float> (18, 24).withCentre (b.getCentre());
    glyphBody (g, body, 3.0f, c);
    g.fillEllipse (body.getX() + 3.5f, body.getY() + 4, 4, 4);
    g.fillEllipse (body.getRight() - 7.5f, body.getY() + 4, 4, 4);
    g.drawEllipse (juce::Rectangle<float> (7, 7).withCentre ({ body.getCentreX(), body.getBottom() - 6.5f }), 1.4f);
}

void ampGlyph (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    // The 36 x 20 body sits 2 units below centre to leave room for the handle, which is drawn 3
    // units above the body's top.
    const auto body = juce::Rectangle<float> (36, 20).withCentre (b.getCentre().translated (0, 2));
    glyphBody (g, body, 3.0f, c);
    g.drawLine (body.getCentreX() - 7, body.getY() - 3, body.getCentreX() + 7, body.getY() - 3, 1.6f); // handle
    // A divider 12 units down splits the body. Three thin lines sit above it at 3.5, 6.5 and 9.5,
    // and five 2.6-unit dots sit below it, spaced 6.2 apart so the last ends at 5 + 4 × 6.2 + 2.6
    // = 32.4, inside the 36-unit width.
    g.drawLine (body.getX() + 3, body.getY() + 12, body.getRight() - 3, body.getY() + 12, 1.0f);
    for (int i = 0; i < 5; ++i)
        g.fillEllipse (body.getX() + 5 + (float) i * 6.2f, body.getY() + 14, 2.6f, 2.6f);
    for (int i = 0; i < 3; ++i)
        g.drawLine (body.getX() + 4, body.getY() + 3.5f + (float) i * 3, body.getRight() - 4, body.getY() + 3.5f + (float) i * 3, 0.7f);
}

void cabGlyph (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    // Two 11-unit rings sit 7 units either side of centre, spanning ±12.5 inside the body's ±15.
    // Each gets a filled centre 11 − 2 × 3.8 = 3.4 units across.
    const auto body = juce::Rectangle<float> (30, 24).withCentre (b.getCentre());
    glyphBody (g, body, 3.0f, c);
    for (float dx : { -7.0f, 7.0f })
    {
        const auto cone = juce::Rectangle<float> (11, 11).withCentre (body.getCentre().translated (dx, 0));
        g.drawEllipse (cone, 1.3f);
        g.fillEllipse (cone.reduced (3.8f));
    }
}

void rackGlyph (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    // Rows are 4, 11.2 and 18.4 units down the body. Each row after the first gets a divider 2.1
    // units above it, and every row has a short bar at the left and three dots starting 14 units
    // in.
    const auto body = juce::Rectangle<float> (38, 24).withCentre (b.getCentre());
    glyphBody (g, body, 2.0f, c);
    for (int row = 0; row < 3; ++row)
    {
        const float y = body.getY() + 4 + (float) row * 7.2f;
        if (row > 0)
            g.drawLine (body.getX() + 1, y - 2.1f, body.getRight() - 1, y - 2.1f, 0.8f);
        for (int k = 0; k < 3; ++k)
            g.fillEllipse (body.getX() + 14 + (float) k * 6.5f, y - 0.2f, 3.2f, 3.2f);
        g.fillRect (body.getX() + 4, y + 0.4f, 6.0f, 1.6f);
    }
}

// Paints one tab picture the size of bounds. Everything is drawn in local, the same rectangle
// moved to the origin, so bounds only sets the size here. running chooses lit or dim colours for
// the plate, its bevel and the glyph. Any code other than PED, AMP or CAB gets the rack glyph,
// which is how SFX is drawn.
juce::Image tabIcon (const char* which, juce::Rectangle<float> bounds, bool running)
{
    const auto local = bounds.withZeroOrigin();
    return paint (bounds.getWidth(), bounds.getHeight(), false, [&] (juce::Graphics& g) {
        g.setColour (running ? colours::controlOff : juce::Colour (0xff242424));
        g.fillRoundedRectangle (local.reduced (0.5f), 6.0f);
        bevelOutline (g, local.reduced (0.5f), 6.0f, running ? 0.08f : 0.03f, 0.6f);

        const auto colour = running ? colours::cream : juce::Colour (0xff6a6a6a);
        const juce::String w (which);
        if (w == "PED")
            pedalGlyph (g, local, colour);
        else if (w == "AMP")
            ampGlyph (g, local, colour);
        else if (w == "CAB")
            cabGlyph (g, local, colour);
        else
            rackGlyph (g, local, colour);

        if (! running)
        {
            // Bypassed: a red strike through the dimmed glyph.
            g.setColour (juce::Colours::black.withAlpha (0.7f));
            // For a 48 x 32 tab the strike runs from (11, 27) to (37, 5). The black 4.2-wide line
            // under the red 2.2-wide one leaves a 1-unit dark edge on each side of the red.
            g.drawLine (local.getCentreX() - 13, local.getBottom() - 5, local.getCentreX() + 13, local.getY() + 5, 4.2f);
            g.setColour (colours::activeRed);
            g.drawLine (local.getCentreX() - 13, local.getBottom() - 5, local.getCentreX() + 13, local.getY() + 5, 2.2f);
        }
    });
}

// The coordinates below stay within a 24-unit square (dial centre at 12, 16 and base bar from x 5
// to 19), which is 60 / 2.5.
juce::Image tunerIcon()
{
    // 60 x 60 pixels, painted by the editor into a 24 x 24 square.
    return paintPixels (60, 60, false, 2.5f, [] (juce::Graphics& g) {
        const juce::Point<float> c (12.0f, 16.0f);
        const float r = 9.5f;
        juce::Path arc;
        // The arc runs 1.1 radians either side of angle zero. Five ticks at 0.55-radian steps span
        // the same range, with the middle tick longer and thicker, and the accent needle points
        // 0.22 radians off centre.
        arc.addCentredArc (c.x, c.y, r, r, 0.0f, -1.1f, 1.1f, true);
        g.setColour (colours::cream);
        g.strokePath (arc, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        for (int i = -2; i <= 2; ++i)
        {
            const float a = (float) i * 0.55f;
            g.drawLine ({ c.getPointOnCircumference (r + 1.2f, a), c.getPointOnCircumference (r + (i == 0 ? 4.0f : 2.8f), a) }, i == 0 ? 1.6f : 1.1f);
        }
        g.setColour (colours::accent);
        g.drawLine ({ c, c.getPointOnCircumference (r - 1.0f, 0.22f) }, 1.8f);
        g.fillEllipse (juce::Rectangle<float> (4.0f, 4.0f).withCentre (c));
        g.setColour (colours::cream);
        g.fillRoundedRectangle (5.0f, 19.5f, 14.0f, 1.6f, 0.8f);
    });
}
} // namespace

// Adds eight tab pictures (off and on for each code), the tuner icon and the editor background to
// out, under the names the editor loads.
void drawEditorArt (Output& out)
{
    for (auto* which : { "AMP", "CAB", "PED", "SFX" }) // resource table order
    {
        // Each name in the list is present in tabs, so the search result is dereferenced directly.
        // A name added here must also be added to tabs.
        const auto& tab = *std::find_if (std::begin (tabs), std::end (tabs), [&] (const Tab& t) { return juce::String (t.file) == which; });
        out.add ("DRAVO_ICON_" + juce::String (tab.file) + "_OFF.png", tabIcon (tab.file, tab.bounds, false));
        out.add ("DRAVO_ICON_" + juce::String (tab.file) + "_ON.png", tabIcon (tab.file, tab.bounds, true));
    }
    out.add ("TUNER_ICON.png", tunerIcon());
    out.add ("DRAVO_Z0_BG.png", paint (editorW, editorH, true, drawBackground));
}

juce::Image editorPreview (const Output& art, bool outlines)
{
    juce::Image frame (juce::Image::RGB, (int) editorW, (int) editorH, true, juce::SoftwareImageType());
    juce::Graphics g (frame);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The background picture is scaled to the full frame, so it must have the editor's proportions
    // for the frame to line up.
    g.drawImage (art.get ("DRAVO_Z0_BG.png"), frame.getBounds().toFloat());

    // What the editor's own components draw, roughly, so the frame reads as the real window.
    g.setColour (colours::controlOff);
    g.fillRoundedRectangle (presetBar, 12.0f);
    g.fillRoundedRectangle (tunerButton, 12.0f);
    g.fillRoundedRectangle (monoButton, 12.0f);
    label (g, "Factory/Default", presetBar, Face::medium, 15.0f, colours::cream);
    label (g, "MO", monoButton, Face::medium, 18.0f, juce::Colours::white);
    g.drawImage (art.get ("TUNER_ICON.png"), juce::Rectangle<float> (24, 24).withCentre (tunerButton.getCentre()));
    for (auto k : { inputKnob, gateKnob, outputKnob })
    {
        const auto c = k.getCentre();
        juce::Path arc;
        // A grey track of radius 39.5 spanning ±2.356 radians, about three quarters of pi, which
        // matches the span of the scale dots drawn in the background.
        arc.addCentredArc (c.x, c.y, 39.5f, 39.5f, 0.0f, -2.356f, 2.356f, true);
        g.setColour (juce::Colour (0xff5a5a5a));
        g.strokePath (arc, juce::PathStrokeType (3.0f));
        g.setColour (colours::controlOff);
        g.fillEllipse (juce::Rectangle<float> (56, 56).withCentre (c));
    }
    label (g, "INPUT", { 72, 110, 88, 24 }, Face::medium, 18.0f, juce::Colours::white, juce::Justification::centred, 0.0f);
    label (g, "GATE", { 168, 110, 88, 24 }, Face::medium, 18.0f, juce::Colours::white, juce::Justification::centred, 0.0f);
    label (g, "OUTPUT", { 840, 110, 88, 24 }, Face::medium, 18.0f, juce::Colours::white, juce::Justification::centred, 0.0f);
    g.setColour (colours::eqGreen);
    // Trimming 40 of the input meter's 88 units leaves 48 lit, and trimming 52 of the output's
    // leaves 36, so the two meters read at different levels.
    g.fillRect (inputMeter.withTrimmedTop (40));
    g.fillRect (outputMeter.withTrimmedTop (52));
    for (int i = 0; i < 4; ++i)
    {
        const auto& tab = tabs[i];
        // Tab index 2, CAB, is drawn off and the other three on, so the preview shows both icon
        // states.
        g.drawImage (art.get ("DRAVO_ICON_" + juce::String (tab.file) + (i == 2 ? "_OFF.png" : "_ON.png")), tab.bounds);
    }
    g.setColour (juce::Colours::white);
    // A white 8-unit dot centred over the AMP tab, from y 24 to 32, ending 8 units above the tab's
    // top at y 40.
    g.fillEllipse (tabs[1].bounds.getCentreX() - 4, 24, 8, 8);

    if (outlines)
    {
        for (auto r : { inputMeter, outputMeter, inputKnob, gateKnob, outputKnob, presetBar, tunerButton, monoButton })
            outlineControl (g, r, {});
        for (auto& tab : tabs)
            outlineControl (g, tab.bounds, {});
    }
    return frame;
}

// Starts from the editor frame, then moves the origin down by the top bar's 144 units and clips to
// 992 x 576. Everything drawn through g afterwards is therefore in page coordinates and cannot
// spill over the bar. The page background is drawn only when a valid one is given.
PagePreview::PagePreview (const Output& art, const juce::Image& pageBackground, bool outlines)
    : image (editorPreview (art, outlines))
{
    g = std::make_unique<juce::Graphics> (image);
    g->setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g->setOrigin (0, 144);
    g->reduceClipRegion (0, 0, 992, 576);
    if (pageBackground.isValid())
        g->drawImage (pageBackground, { 0.0f, 0.0f, 992.0f, 576.0f });
}

void PagePreview::drawAt (const juce::Image& picture, juce::Rectangle<float> r, float angle)
{
    // Saving and restoring the state confines the rotation to this one picture, so successive
    // calls do not compound their transforms. The rotation turns about r's centre, so the picture
    // spins in place.
    juce::Graphics::ScopedSaveState save (*g);
    g->addTransform (juce::AffineTransform::rotation (angle, r.getCentreX(), r.getCentreY()));
    g->drawImage (picture, r);
}

void PagePreview::save (const juce::File& file)
{
    // Destroying the Graphics first ends drawing into image before it is encoded. After save,
    // drawAt must not be called, because g is then empty.
    g.reset();
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (image, stream);
}
} // namespace art
