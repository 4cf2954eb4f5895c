// The pedals page: three stompboxes on a board, each in its own colour (PRONKO blue compressor,
// VANTORI amber overdrive, TARKO plum drive), with knobs, LEDs, footswitches and the TARKO mode switch.
#include "Pages.h"

namespace art
{
namespace
{
// The page is 992 x 576, the area below the editor's top bar. Every pedal knob picture is 80 units
// square, matching each knob's bounds.
constexpr float pageW = 992.0f, pageH = 576.0f, pedalKnob = 80.0f;
// The printed scales and the preview's knob angles both use this value, so they span the same
// range.
constexpr float knobHalfArc = juce::MathConstants<float>::pi * 0.8f; // JUCE's default rotary range

// A named knob with its rectangle in page coordinates. pedalBody prints the name 12 units above
// the rectangle.
struct Control
{
    const char* name;
    juce::Rectangle<float> bounds;
};

// One pedal's layout and colours. paint is the body colour, ink the colour of its printing and led
// the lens colour. knobs, ledBounds and footswitch are page rectangles shared by the background,
// the control pictures and the preview.
struct Pedal
{
    const char* name;
    const char* file; // file-name stem of its pictures
    const char* kind;
    juce::Rectangle<float> body;
    juce::Colour paint, ink, led;
    std::vector<Control> knobs;
    juce::Rectangle<float> ledBounds, footswitch;
};

// The list is built once on the first call and returned by reference. Other code relies on its
// order: it takes index 2 as TARKO and pairs each entry with a knob style by position.
const std::vector<Pedal>& pedals()
{
    static const std::vector<Pedal> list {
        { "PRONKO", "PRONK", "COMPRESSOR", { 36, 44, 264, 424 }, juce::Colour (0xff2b5c86), colours::cream, juce::Colour (0xff4fb3ff),
          { { "SQUASH", { 64, 96, 80, 80 } }, { "LEVEL", { 192, 96, 80, 80 } }, { "SNAP", { 128, 176, 80, 80 } } },
          { 136, 272, 64, 64 }, { 144, 344, 48, 48 } },
        { "VANTORI", "VNT", "OVERDRIVE", { 364, 44, 264, 468 }, juce::Colour (0xffc98a2b), juce::Colour (0xff1b1711), colours::activeRed,
          { { "DRIVE", { 400, 96, 80, 80 } }, { "LEVEL", { 512, 96, 80, 80 } }, { "TONE", { 400, 208, 80, 80 } }, { "BITE", { 512, 208, 80, 80 } } },
          { 464, 336, 64, 64 }, { 472, 400, 48, 48 } },
        { "TARKO", "TARKO", "DRIVE", { 692, 60, 264, 412 }, juce::Colour (0xff3d2340), colours::cream, colours::accent,
          { { "DRIVE", { 720, 112, 80, 80 } }, { "LEVEL", { 848, 112, 80, 80 } } },
          { 784, 272, 80, 80 }, { 800, 336, 48, 48 } },
    };
    return list;
}

// TARKO's mode switch is kept outside the Pedal table because only that pedal has one. It lies
// inside TARKO's body, which spans x 692 to 956.
const juce::Rectangle<float> tarkoMode { 800, 184, 48, 48 };

// The LED radius is 14% of the LED rectangle's width: 8.96 for the 64-unit LEDs and 11.2 for
// TARKO's 80-unit one.
float ledRadius (juce::Rectangle<float> bounds) { return bounds.getWidth() * 0.14f; }

void footswitchArt (juce::Graphics& g, juce::Rectangle<float> r, bool pressed)
{
    const auto c = r.getCentre();
    // Hex nut, then the cap; pressed sits lower, smaller and in shade.
    juce::Path nut;
    // A hexagonal nut at 48% of the width, turned by pi / 6, which gives a 23.04 radius on a
    // 48-unit footswitch.
    nut.addPolygon (c, 6, r.getWidth() * 0.48f, juce::MathConstants<float>::pi / 6.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe6e6e2), r.getX(), r.getY(), juce::Colour (0xff5c5c5a), r.getRight(), r.getBottom(), false));
    g.fillPath (nut);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.strokePath (nut, juce::PathStrokeType (0.8f));

    // The cap's radius is 34% of the width when up and 30% when pressed (16.32 vs 14.4 on 48
    // units). The pressed cap also moves 1.2 units down and its shadow drops 0.5 instead of 2, so
    // it looks lower.
    const float capR = r.getWidth() * (pressed ? 0.30f : 0.34f);
    const auto cap = juce::Rectangle<float> (capR * 2, capR * 2).withCentre (c.translated (0.0f, pressed ? 1.2f : 0.0f));
    g.setColour (juce::Colours::black.withAlpha (pressed ? 0.35f : 0.6f));
    g.fillEllipse (cap.translated (0.0f, pressed ? 0.5f : 2.0f).expanded (0.5f));
    g.setGradientFill (juce::ColourGradient (pressed ? juce::Colour (0xff9a9a96) : juce::Colour (0xfffafaf6), cap.getX(), cap.getY(),
                                             pressed ? juce::Colour (0xff3c3c3a) : juce::Colour (0xff6e6e6a), cap.getRight(), cap.getBottom(), false));
    g.fillEllipse (cap);
    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.drawEllipse (cap.reduced (capR * 0.3f), 0.8f);
    if (pressed)
    {
        // An extra 25% black over the pressed cap darkens it beyond its darker gradient.
        g.setColour (juce::Colours::black.withAlpha (0.25f));
        g.fillEllipse (cap);
    }
}

// Draws the mode switch in r. When orv is set, the lever points right and the lower-right dot is
// lit in the accent colour; otherwise the lever points left and the lower-left dot is cream. This
// matches ORV being labelled on the right and UREI on the left.
void modeSwitchArt (juce::Graphics& g, juce::Rectangle<float> r, bool orv)
{
    const auto c = r.getCentre();
    g.setColour (juce::Colour (0xff151515));
    g.fillRoundedRectangle (r.reduced (2.0f), 8.0f);
    bevelOutline (g, r.reduced (2.0f), 8.0f, 0.1f, 0.8f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffdededa), c.x - 9, c.y - 9, juce::Colour (0xff585856), c.x + 9, c.y + 9, false));
    g.fillEllipse (juce::Rectangle<float> (18, 18).withCentre (c));
    // The lever tip sits 15 units to the chosen side and 5 units up. Its shadow is the same line
    // offset by (1, 1.5) and drawn first.
    const auto tip = c.translated (orv ? 15.0f : -15.0f, -5.0f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawLine ({ c.translated (1, 1.5f), tip.translated (1, 1.5f) }, 5.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff6f6f2), c.x, c.y - 3, juce::Colour (0xff8c8c88), c.x, c.y + 3, false));
    g.drawLine ({ c, tip }, 4.5f);
    g.fillEllipse (juce::Rectangle<float> (8, 8).withCentre (tip));
    // Which side is lit.
    g.setColour (orv ? colours::accent : colours::cream.withAlpha (0.85f));
    g.fillEllipse (juce::Rectangle<float> (5, 5).withCentre ({ orv ? r.getRight() - 9.0f : r.getX() + 9.0f, r.getBottom() - 9.0f }));
}

// Paints one pedal onto the page background in a fixed order: shadow, textured body, sheen, bevel,
// screws, jacks, knob surrounds, unlit LED, raised footswitch and printed name. seed gives each
// pedal a different texture.
void pedalBody (juce::Graphics& g, const Pedal& p, juce::uint32 seed)
{
    juce::Path shape;
    shape.addRoundedRectangle (p.body, 18.0f);
    shadow (g, shape, juce::Colours::black.withAlpha (0.8f), 14.0f, { 0, 8 });
    fillWithTexture (g, shape, tolexTexture (p.body, p.paint, seed), p.body);
    // Enamel sheen over the hammered paint.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.16f), p.body.getX(), p.body.getY(),
                                             juce::Colours::black.withAlpha (0.3f), p.body.getRight(), p.body.getBottom(), false));
    g.fillPath (shape);
    bevelOutline (g, p.body, 18.0f, 0.25f, 0.8f);

    // Screws sit 14 units in from each corner. The last argument comes from the corner's x, so the
    // left and right screws get different values.
    for (auto corner : { p.body.getTopLeft().translated (14, 14), p.body.getTopRight().translated (-14, 14),
                         p.body.getBottomLeft().translated (14, -14), p.body.getBottomRight().translated (-14, -14) })
        screw (g, corner, 3.2f, corner.x * 0.1f);

    // Jacks on the top edge.
    for (float dx : { 0.28f, 0.72f })
    {
        // The jacks at 28% and 72% of the width are centred 1 unit below the top edge, so most of
        // each 10-unit jack overhangs it. OUT is printed under the left jack and IN under the
        // right.
        const auto jack = juce::Rectangle<float> (26, 10).withCentre ({ p.body.getX() + p.body.getWidth() * dx, p.body.getY() + 1.0f });
        g.setColour (juce::Colour (0xff111111));
        g.fillRoundedRectangle (jack, 3.0f);
        g.setColour (juce::Colour (0xff8a8a86));
        g.drawRoundedRectangle (jack.reduced (1.0f), 2.5f, 1.0f);
    }
    label (g, "OUT", { p.body.getX() + p.body.getWidth() * 0.28f - 20, p.body.getY() + 8, 40, 10 }, Face::bold, 7.5f, p.ink.withAlpha (0.7f));
    label (g, "IN", { p.body.getX() + p.body.getWidth() * 0.72f - 20, p.body.getY() + 8, 40, 10 }, Face::bold, 7.5f, p.ink.withAlpha (0.7f));

    for (auto& k : p.knobs)
    {
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        // A 66-unit shadow sits 2 units low under each 80-unit knob. The scale dots at radius 35
        // to 38.5 stay inside the knob's 40-unit half-size.
        g.fillEllipse (juce::Rectangle<float> (66, 66).withCentre (k.bounds.getCentre().translated (0, 2)));
        knobScale (g, k.bounds.getCentre(), 35.0f, 38.5f, knobHalfArc, 11, p.ink.withAlpha (0.85f), 1.2f);
        label (g, k.name, { k.bounds.getCentreX() - 40, k.bounds.getY() - 12, 80, 12 }, Face::bold, 10.0f, p.ink, juce::Justification::centred, 0.12f);
    }

    const auto ledCentre = p.ledBounds.getCentre();
    ledBezel (g, ledCentre, ledRadius (p.ledBounds));
    // The lens is drawn unlit here. The lit lens is a separate picture, drawn over it when the
    // pedal is on.
    ledLens (g, ledCentre, ledRadius (p.ledBounds), p.led, false);

    footswitchArt (g, p.footswitch, false);

    const auto nameArea = juce::Rectangle<float> (p.body.getX(), p.footswitch.getBottom() + 14.0f, p.body.getWidth(), 36.0f);
    label (g, p.name, nameArea, Face::jost, 30.0f, p.ink, juce::Justification::centred, 0.12f);
    label (g, p.kind, nameArea.translated (0, 30).withHeight (12), Face::bold, 9.0f, p.ink.withAlpha (0.75f), juce::Justification::centred, 0.45f);
}

void drawBackground (juce::Graphics& g)
{
    const juce::Rectangle<float> page (0, 0, pageW, pageH);
    g.fillAll (colours::pageBackground);
    // The board: dark rails with slots, seen between the pedals.
    for (int i = 0; i < 4; ++i)
    {
        // Four 92-unit rails at y 40, 176, 312 and 448 (136 apart), the last ending at 540 within
        // the 576-unit page. Slots 38 wide repeat every 64 units from x 18.
        const juce::Rectangle<float> rail (0, 40.0f + (float) i * 136.0f, pageW, 92.0f);
        juce::Path railPath;
        railPath.addRectangle (rail);
        fillWithTexture (g, railPath, brushedMetalTexture (rail, juce::Colour (0xff262626), 61 + (juce::uint32) i, 0.06f), rail);
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.fillRect (rail.withHeight (1.0f));
        g.setColour (juce::Colours::black.withAlpha (0.7f));
        g.fillRect (rail.withTop (rail.getBottom() - 2.0f));
        g.setColour (juce::Colour (0xff0c0c0c));
        for (float x = 18.0f; x < pageW; x += 64.0f)
            g.fillRoundedRectangle (x, rail.getCentreY() - 4.0f, 38.0f, 8.0f, 4.0f);
    }
    // A radial gradient from clear at (496, 259.2) to 55% black at the top-left corner. It is
    // drawn before the pedals, so only the board darkens toward its edges.
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, pageW * 0.5f, pageH * 0.45f, juce::Colours::black.withAlpha (0.55f), 0, 0, true));
    g.fillRect (page);

    // Seeds 71, 72 and 73 give each pedal its own texture.
    juce::uint32 seed = 71;
    for (auto& p : pedals())
        pedalBody (g, p, seed++);

    // TARKO's mode switch with its two sides named.
    const auto& tarko = pedals()[2];
    label (g, "MODE", { tarkoMode.getX() - 8, tarkoMode.getY() - 13, tarkoMode.getWidth() + 16, 12 }, Face::bold, 9.0f, tarko.ink, juce::Justification::centred, 0.15f);
    label (g, "UREI", { tarkoMode.getX() - 44, tarkoMode.getCentreY() - 6, 42, 12 }, Face::bold, 9.0f, tarko.ink, juce::Justification::centredRight, 0.1f);
    label (g, "ORV", { tarkoMode.getRight() + 3, tarkoMode.getCentreY() - 6, 42, 12 }, Face::bold, 9.0f, colours::accent, juce::Justification::centredLeft, 0.1f);
    // The switch is painted in its UREI position; the ORV position is the separate _SWITCH
    // picture.
    modeSwitchArt (g, tarkoMode, false);
}
} // namespace

// Adds the page background and, for each pedal, its knob, lit LED and pressed footswitch pictures,
// named from the file stem (for example KSTR_PRONK_KNOB.png). It also adds TARKO's switch in its
// ORV position.
void drawPedalArt (Output& out)
{
    out.add ("KSTR_PEDALS_BG.png", paint (pageW, pageH, true, drawBackground));
    // One knob style per pedal, in the same order as pedals(). The loop indexes this array with
    // the pedal index, so the two lists must stay the same length.
    const KnobStyle styles[] = {
        { juce::Colour (0xff1a1a1a), juce::Colour (0xffb9bcc0), juce::Colour (0xff3a3d40), juce::Colour (0xff111111), 0.6f, 0.8f, false, true },
        { juce::Colour (0xff151515), juce::Colour (0xff1e1e1e), juce::Colour (0xff060606), colours::cream, 0.62f, 0.8f, true, true },
        { juce::Colour (0xff221a24), juce::Colour (0xffefe8d6), juce::Colour (0xff7c7060), juce::Colour (0xff3d2340), 0.6f, 0.8f, false, true },
    };
    for (size_t i = 0; i < pedals().size(); ++i)
    {
        const auto& p = pedals()[i];
        const juce::String stem = juce::String ("KSTR_") + p.file;
        out.add (stem + "_KNOB.png", knob (pedalKnob, styles[i]));
        // The LED picture has the LED rectangle's size and centres the lit lens in it at the same
        // radius as the unlit lens in the background. Drawn at ledBounds, it therefore covers that
        // lens exactly.
        out.add (stem + "_LED.png", paint (p.ledBounds.getWidth(), p.ledBounds.getHeight(), false, [&] (juce::Graphics& g) {
                     ledLens (g, p.ledBounds.withZeroOrigin().getCentre(), ledRadius (p.ledBounds), p.led, true);
                 }));
        // Only index 2, TARKO, has a mode switch.
        if (i == 2)
            out.add (stem + "_SWITCH.png", paint (tarkoMode.getWidth(), tarkoMode.getHeight(), false, [] (juce::Graphics& g) {
                         modeSwitchArt (g, tarkoMode.withZeroOrigin(), true);
                     }));
        out.add (stem + "_TOGGLE.png", paint (p.footswitch.getWidth(), p.footswitch.getHeight(), false, [&] (juce::Graphics& g) {
                     footswitchArt (g, p.footswitch.withZeroOrigin(), true);
                 }));
    }
}

// Writes two previews. pedals.png has only the knobs turned. pedals_layout.png adds lit LEDs,
// TARKO's switch in ORV and PRONKO's pressed footswitch, and outlines every control.
void previewPedals (const Output& art, const juce::File& folder)
{
    for (const bool outlines : { false, true })
    {
        PagePreview preview (art, art.get ("KSTR_PEDALS_BG.png"), outlines);
        int n = 0;
        for (auto& p : pedals())
        {
            const juce::String stem = juce::String ("KSTR_") + p.file;
            for (auto& k : p.knobs)
            {
                // n counts knobs across all pedals, so the angles cycle through five positions:
                // -knobHalfArc, half of that, 0, half to the other side, and +knobHalfArc.
                // PRONKO's SNAP is n = 2 and stands centred; VANTORI's DRIVE is n = 3.
                const float angle = -knobHalfArc + knobHalfArc * 0.5f * (float) (n++ % 5);
                preview.drawAt (art.get (stem + "_KNOB.png"), k.bounds, angle);
                if (outlines)
                    outlineControl (*preview.g, k.bounds, {});
            }
            // Layout view: every pedal on, TARKO in its second mode, PRONKO's footswitch held down.
            if (outlines)
            {
                preview.drawAt (art.get (stem + "_LED.png"), p.ledBounds);
                // Only PRONKO's footswitch is drawn pressed; the others keep the raised footswitch
                // painted in the background.
                if (juce::String (p.name) == "PRONKO")
                    preview.drawAt (art.get (stem + "_TOGGLE.png"), p.footswitch);
                outlineControl (*preview.g, p.ledBounds, {});
                outlineControl (*preview.g, p.footswitch, {});
            }
        }
        if (outlines)
        {
            preview.drawAt (art.get ("KSTR_TARKO_SWITCH.png"), tarkoMode);
            outlineControl (*preview.g, tarkoMode, {});
        }
        preview.save (folder.getChildFile (outlines ? "pedals_layout.png" : "pedals.png"));
    }
}
} // namespace art
