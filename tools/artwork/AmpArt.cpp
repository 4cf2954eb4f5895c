// The amp page: a blonde combo for the clean channel (TULIX) and a black-and-gold head for the
// crunch channel (OBRON), each with its knobs, lit power switch and the channel button's icons.
#include "Pages.h"

namespace art
{
namespace
{
// Sizes in pixels: the backgrounds are painted at pageW by pageH, and each knob image is ampKnob
// square.
constexpr float pageW = 992.0f, pageH = 576.0f, ampKnob = 48.0f;
// The amp knobs keep JUCE's default rotary range, 1.2 pi to 2.8 pi: 144 degrees either side of
// twelve o'clock.
constexpr float knobHalfArc = juce::MathConstants<float>::pi * 0.8f;

// Rectangles in page coordinates. The backgrounds place the POWER labels from them, drawAmpArt
// sizes the switch and icon images from their sizes, and previewAmp draws those images back at the
// same places.
const juce::Rectangle<float> cleanSwitch { 832, 304, 72, 128 }, crunchSwitch { 752, 304, 112, 72 };
const juce::Rectangle<float> channelButton { 864, 516, 80, 40 }, advancedButton { 48, 516, 40, 40 };

// Nine names each, since knobRow always reads entries 0 to 8.
const char* const cleanNames[] = { "VOL 1", "VOL 2", "BASS", "MIDDLE", "TREBLE", "MASTER", "OUTPUT", "PRESENCE", "DEPTH" };
const char* const crunchNames[] = { "GAIN", "BLOOM", "BASS", "MID", "TREBLE", "MASTER", "OUTPUT", "PRESENCE", "DEPTH" };

// Clean knobs step 80 px from x 128: knob 8 spans 768 to 816, clear of cleanSwitch at 832.
juce::Rectangle<float> cleanKnob (int i) { return { 128.0f + 80.0f * (float) i, 328.0f, ampKnob, ampKnob }; }
// Crunch knobs step 64 px from x 176: knob 8 spans 688 to 736, clear of crunchSwitch at 752.
juce::Rectangle<float> crunchKnob (int i) { return { 176.0f + 64.0f * (float) i, 320.0f, ampKnob, ampKnob }; }

const juce::Colour tolexCream { 0xffd9cfb8 }, tolexBlack { 0xff1a1a1a }, gold { 0xffc9a54e };

void room (juce::Graphics& g)
{
    // A wall gradient runs down to y 470, then a darker floor runs to the page bottom, with a
    // faint 1 px line where the two meet.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1c1c1c), 0, 0, juce::Colour (0xff121212), 0, 470, false));
    g.fillRect (0.0f, 0.0f, pageW, 470.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0f0f0f), 0, 470, juce::Colour (0xff090909), 0, pageH, false));
    g.fillRect (0.0f, 470.0f, pageW, pageH - 470.0f);
    g.setColour (juce::Colours::white.withAlpha (0.04f));
    g.fillRect (0.0f, 470.0f, pageW, 1.0f);
}

void floorShadow (juce::Graphics& g, float x0, float x1, float y)
{
    // The shadow is centred under the body and reaches 5% past each side: for the clean body, 64
    // to 928, cx is 496 and rx is 475.2.
    const float cx = (x0 + x1) * 0.5f, rx = (x1 - x0) * 0.55f;
    // A radial gradient fades from black at the centre to clear at rx; the ellipse is 28 px tall
    // and centred on y.
    juce::ColourGradient shade (juce::Colours::black.withAlpha (0.7f), cx, y, juce::Colours::transparentBlack, cx + rx, y, true);
    g.setGradientFill (shade);
    g.fillEllipse (cx - rx, y - 14.0f, rx * 2.0f, 28.0f);
}

// The room, the amp's shadow on the floor and its tolex-covered box.
void cabinet (juce::Graphics& g, juce::Rectangle<float> body, float corner, juce::Colour tolex, juce::Colour edge, juce::uint32 seed)
{
    // room() fills the whole page, so cabinet must be the first drawing call of a background;
    // anything drawn before it would be covered.
    room (g);
    floorShadow (g, body.getX(), body.getRight(), body.getBottom() + 6.0f);
    juce::Path bodyPath;
    bodyPath.addRoundedRectangle (body, corner);
    // The rounded body path bounds the tolex texture, and the 2 px edge stroke goes over it.
    fillWithTexture (g, bodyPath, tolexTexture (body, tolex, seed), body);
    g.setColour (edge);
    g.strokePath (bodyPath, juce::PathStrokeType (2.0f));
}

void corners (juce::Graphics& g, juce::Rectangle<float> body)
{
    // Metal corner protectors.
    for (auto p : { body.getTopLeft(), body.getTopRight(), body.getBottomLeft(), body.getBottomRight() })
    {
        // A 26 px square centred on the corner is pushed inside the body: at the clean body's
        // top-left corner (64, 40) it moves from (51, 27) to (64, 40).
        const auto r = juce::Rectangle<float> (26, 26).withCentre (p).constrainedWithin (body);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffb8b8b4), r.getX(), r.getY(), juce::Colour (0xff4a4a48), r.getRight(), r.getBottom(), false));
        g.fillRoundedRectangle (r, 6.0f);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawRoundedRectangle (r, 6.0f, 0.8f);
        // One screw sits at each protector's centre, drawn last so it lies on the metal.
        screw (g, r.getCentre(), 2.4f, 0.5f);
    }
}

void cleanSwitchArt (juce::Graphics& g, juce::Rectangle<float> r, bool lit)
{
    g.setColour (juce::Colour (0xff1b1b1b));
    g.fillRoundedRectangle (r, 8.0f);
    bevelOutline (g, r, 8.0f, 0.12f, 0.8f);

    // Vertical layout: LED 30 px below the top, toggle pivot 88 px down, ON label at 52 px and OFF
    // 14 px above the bottom.
    const juce::Point<float> jewel (r.getCentreX(), r.getY() + 30.0f);
    ledBezel (g, jewel, 11.0f);
    ledLens (g, jewel, 11.0f, colours::activeRed, lit);

    // Toggle bat: up when on, down when off.
    const juce::Point<float> pivot (r.getCentreX(), r.getY() + 88.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe0e0dc), pivot.x - 10, pivot.y - 10, juce::Colour (0xff5a5a58), pivot.x + 10, pivot.y + 10, false));
    g.fillEllipse (juce::Rectangle<float> (20, 20).withCentre (pivot));
    g.setColour (juce::Colour (0xff0c0c0c));
    g.fillEllipse (juce::Rectangle<float> (11, 11).withCentre (pivot));
    // dir -1 puts the tip 16 px above the pivot when lit; +1 puts it 16 px below when not.
    const float dir = lit ? -1.0f : 1.0f;
    const auto tip = pivot.translated (0.0f, dir * 16.0f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // The bat's shadow, offset 1.5 px down and right, is drawn first so the bat covers most of it.
    g.drawLine ({ pivot.translated (1.5f, 1.5f), tip.translated (1.5f, 1.5f) }, 6.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfff4f4f0), pivot.x - 3, 0, juce::Colour (0xff8a8a86), pivot.x + 3, 0, false));
    g.drawLine ({ pivot, tip }, 5.5f);
    g.fillEllipse (juce::Rectangle<float> (9, 9).withCentre (tip));

    // The label of the current position is cream and the other is dimmed, so ON and OFF swap
    // colours with lit.
    label (g, "ON", { r.getX(), r.getY() + 52.0f, r.getWidth(), 10.0f }, Face::bold, 8.0f, lit ? colours::cream : colours::dimText);
    label (g, "OFF", { r.getX(), r.getBottom() - 14.0f, r.getWidth(), 10.0f }, Face::bold, 8.0f, lit ? colours::dimText : colours::cream);
}

void crunchSwitchArt (juce::Graphics& g, juce::Rectangle<float> r, bool lit)
{
    g.setColour (juce::Colour (0xff141414));
    g.fillRoundedRectangle (r, 8.0f);
    bevelOutline (g, r, 8.0f, 0.12f, 0.8f);

    // Horizontal counterpart of the clean switch: LED 30 px from the left edge, rocker starting 58
    // px in from the right edge.
    const juce::Point<float> jewel (r.getX() + 30.0f, r.getCentreY());
    ledBezel (g, jewel, 11.0f);
    ledLens (g, jewel, 11.0f, colours::activeRed, lit);

    // Rocker: the pressed half sits lower and darker; ON lights its mark.
    const auto rocker = juce::Rectangle<float> (r.getRight() - 58.0f, r.getY() + 12.0f, 46.0f, r.getHeight() - 24.0f);
    g.setColour (juce::Colour (0xff050505));
    g.fillRoundedRectangle (rocker.expanded (2.0f), 5.0f);
    // The rocker is split into an upper and a lower half; lit presses the upper one.
    auto top = rocker.withHeight (rocker.getHeight() * 0.5f), bottom = rocker.withTrimmedTop (rocker.getHeight() * 0.5f);
    // pressed and raised refer to the halves chosen by lit. Only the raised half gets a gradient;
    // the pressed one gets a flat darker fill inset by 1.5 px.
    auto& pressed = lit ? top : bottom;
    auto& raised = lit ? bottom : top;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3a3a), 0, raised.getY(), juce::Colour (0xff202020), 0, raised.getBottom(), false));
    g.fillRoundedRectangle (raised, 3.0f);
    g.setColour (juce::Colour (0xff151515));
    g.fillRoundedRectangle (pressed.reduced (1.5f), 3.0f);
    // ON is lit red only when the switch is on; OFF is cream only when it is off.
    label (g, "ON", top, Face::bold, 9.0f, lit ? colours::activeRed.brighter (0.3f) : colours::dimText);
    label (g, "OFF", bottom, Face::bold, 8.0f, lit ? colours::dimText : colours::cream);
}

// bounds supplies each knob's rectangle, so one routine lays out both rows. The loop always runs
// nine times, so names needs nine entries.
void knobRow (juce::Graphics& g, juce::Rectangle<float> (*bounds) (int), const char* const* names, juce::Colour ink, float labelWidth, float labelSize)
{
    for (int i = 0; i < 9; ++i)
    {
        const auto k = bounds (i);
        // The scale gets knobHalfArc, the same angle previewAmp turns the knob images through.
        knobScale (g, k.getCentre(), 26.0f, 29.5f, knobHalfArc, 11, ink.withAlpha (0.8f), 1.0f);
        // Labels are centred 5 px below each knob. Widths 76 and 62 stay under the 80 and 64 px
        // knob spacing, so neighbouring labels never overlap.
        label (g, names[i], { k.getCentreX() - labelWidth * 0.5f, k.getBottom() + 5.0f, labelWidth, 12.0f }, Face::bold, labelSize, ink,
               juce::Justification::centred, 0.04f);
    }
}

void cleanBackground (juce::Graphics& g)
{
    // The 864 px body leaves 64 px on either side of the 992 px page.
    const juce::Rectangle<float> body (64, 40, 864, 420);
    cabinet (g, body, 16.0f, tolexCream, juce::Colour (0xff5c4a30), 21);

    // Grille with a piped frame.
    const juce::Rectangle<float> grille (92, 66, 808, 206);
    juce::Path grillePath;
    grillePath.addRoundedRectangle (grille, 8.0f);
    fillWithTexture (g, grillePath, grilleTexture (grille, juce::Colour (0xff6d5836), juce::Colour (0xff5a4528), 3.0f), grille);
    g.setColour (juce::Colour (0xfff3ead6));
    g.strokePath (grillePath, juce::PathStrokeType (3.0f));
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.drawRoundedRectangle (grille.reduced (2.5f), 7.0f, 1.0f);

    // Badge.
    const juce::Rectangle<float> badge (376, 112, 240, 84);
    // An immediately invoked lambda builds the badge outline in place, since shadow takes a path.
    shadow (g, [&] { juce::Path p; p.addRoundedRectangle (badge, 10.0f); return p; }(), juce::Colours::black.withAlpha (0.6f), 8.0f, { 0, 3 });
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2a2a2a), 0, badge.getY(), juce::Colour (0xff121212), 0, badge.getBottom(), false));
    g.fillRoundedRectangle (badge, 10.0f);
    g.setColour (juce::Colour (0xffd8d8d2));
    g.drawRoundedRectangle (badge.reduced (3.0f), 8.0f, 1.5f);
    // TULIX fills the badge's upper 62 px, moved down 6 px; the channel line sits in the strip
    // from 56 to 76 px.
    label (g, "TULIX", badge.withTrimmedBottom (22.0f).translated (0, 6), Face::jost, 42.0f, colours::cream, juce::Justification::centred, 0.16f);
    label (g, "CLEAN  CHANNEL", badge.withTrimmedTop (56.0f).withTrimmedBottom (8.0f), Face::bold, 9.5f, colours::accent, juce::Justification::centred, 0.3f);

    // Brushed aluminium control panel.
    const juce::Rectangle<float> panel (84, 286, 824, 160);
    juce::Path panelPath;
    panelPath.addRoundedRectangle (panel, 6.0f);
    // The shadow goes first, so the panel fill covers all but its blurred edge.
    shadow (g, panelPath, juce::Colours::black.withAlpha (0.55f), 6.0f, { 0, 2 });
    fillWithTexture (g, panelPath, brushedMetalTexture (panel, juce::Colour (0xffc9c9c4), 31, 0.09f), panel);
    bevelOutline (g, panel, 6.0f, 0.5f, 0.6f);
    const auto ink = juce::Colour (0xff1d1d1d);
    label (g, juce::String (juce::CharPointer_UTF8 ("TULIX  \xc2\xb7  CLEAN")), { 128, 294, 300, 14 }, Face::bold, 9.0f, ink.withAlpha (0.75f), juce::Justification::centredLeft, 0.3f);
    // POWER is centred over the switch, 10 px wider on each side.
    label (g, "POWER", { cleanSwitch.getX() - 10, 292, cleanSwitch.getWidth() + 20, 11 }, Face::bold, 8.5f, ink, juce::Justification::centred, 0.2f);

    // Input jack left of the first knob.
    const juce::Point<float> jack (105, 352);
    g.setColour (juce::Colour (0xff2a2a2a));
    g.fillEllipse (juce::Rectangle<float> (16, 16).withCentre (jack));
    g.setColour (juce::Colour (0xff050505));
    g.fillEllipse (juce::Rectangle<float> (7, 7).withCentre (jack));
    label (g, "IN", { 93, 365, 24, 12 }, Face::bold, 8.5f, ink);

    knobRow (g, cleanKnob, cleanNames, ink, 76.0f, 9.5f);
    // The background always carries the unlit switch; the lit state is a separate image made in
    // drawAmpArt.
    cleanSwitchArt (g, cleanSwitch, false);
    // Corners go last, over the tolex edge stroke.
    corners (g, body);
}

void crunchBackground (juce::Graphics& g)
{
    const juce::Rectangle<float> body (120, 92, 784, 348);
    cabinet (g, body, 14.0f, tolexBlack, juce::Colour (0xff050505), 41);

    // Handle on top.
    const juce::Rectangle<float> handle (432, 70, 160, 22);
    // The handle is centred on the body: both have their centre at x 512.
    g.setColour (juce::Colour (0xff0d0d0d));
    g.fillRoundedRectangle (handle, 10.0f);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.drawRoundedRectangle (handle.reduced (1.0f), 9.0f, 1.0f);
    // Brackets sit at both ends, 6 px in from each side of the handle: 438 - 432 = 6 and 592 -
    // (570 + 16) = 6.
    for (float x : { 438.0f, 570.0f })
    {
        g.setColour (gold.withMultipliedBrightness (0.7f));
        g.fillRoundedRectangle (x, 84.0f, 16.0f, 12.0f, 3.0f);
    }

    // Dark grille with gold piping.
    const juce::Rectangle<float> grille (144, 112, 736, 160);
    juce::Path grillePath;
    grillePath.addRoundedRectangle (grille, 6.0f);
    // Built like the clean grille, but darker and with 2.5 px gold piping.
    fillWithTexture (g, grillePath, grilleTexture (grille, juce::Colour (0xff2e2e2e), juce::Colour (0xff232323), 2.5f), grille);
    g.setColour (gold);
    g.strokePath (grillePath, juce::PathStrokeType (2.5f));

    // Script-free logo plate.
    const juce::Rectangle<float> logo (392, 150, 240, 80);
    // Drawn twice: a black copy offset by (2, 3) as a drop shadow, then the gold text over it.
    label (g, "OBRON", logo.translated (2, 3), Face::jost, 50.0f, juce::Colours::black.withAlpha (0.7f), juce::Justification::centred, 0.14f);
    label (g, "OBRON", logo, Face::jost, 50.0f, gold.brighter (0.15f), juce::Justification::centred, 0.14f);
    label (g, "CRUNCH  CHANNEL", { 392, 222, 240, 14 }, Face::bold, 9.5f, colours::activeRed.brighter (0.25f), juce::Justification::centred, 0.3f);

    // Gold brushed control panel.
    const juce::Rectangle<float> panel (144, 286, 736, 132);
    juce::Path panelPath;
    panelPath.addRoundedRectangle (panel, 5.0f);
    shadow (g, panelPath, juce::Colours::black.withAlpha (0.7f), 6.0f, { 0, 2 });
    // Gold is also the base colour of the brushed metal here.
    fillWithTexture (g, panelPath, brushedMetalTexture (panel, gold, 51, 0.10f), panel);
    bevelOutline (g, panel, 5.0f, 0.45f, 0.7f);
    const auto ink = juce::Colour (0xff141414);
    label (g, juce::String (juce::CharPointer_UTF8 ("OBRON  \xc2\xb7  CRUNCH")), { 176, 292, 300, 14 }, Face::bold, 9.0f, ink.withAlpha (0.8f), juce::Justification::centredLeft, 0.3f);
    label (g, "POWER", { crunchSwitch.getX(), 292, crunchSwitch.getWidth(), 11 }, Face::bold, 8.5f, ink, juce::Justification::centred, 0.2f);

    // Narrower labels and smaller type suit the tighter 64 px crunch spacing.
    knobRow (g, crunchKnob, crunchNames, ink, 62.0f, 8.5f);
    crunchSwitchArt (g, crunchSwitch, false);
    corners (g, body);
}

juce::Image channelIcon (int channel)
{
    // Channel 1 draws the clean icon; any other number draws the crunch one.
    const bool clean = channel == 1;
    return paint (channelButton.getWidth(), channelButton.getHeight(), false, [&] (juce::Graphics& g) {
        // Drawn in image coordinates, 80 by 40, since the image is only the button's size.
        const auto r = channelButton.withZeroOrigin();
        g.setColour (colours::controlOff);
        g.fillRoundedRectangle (r, 12.0f);
        bevelOutline (g, r, 12.0f, 0.06f, 0.5f);
        const juce::Point<float> dot (14.0f, 20.0f);
        g.setColour (clean ? colours::cream : colours::activeRed);
        g.fillEllipse (juce::Rectangle<float> (9, 9).withCentre (dot));
        // Two lines of text sit beside the coloured dot: the channel number dimmed above, its name
        // larger below. CRUNCH gets size 10.5 against CLEAN's 12 to fit the 56 px box.
        label (g, clean ? "CH 1" : "CH 2", { 22, 7, 50, 10 }, Face::bold, 8.0f, colours::dimText, juce::Justification::centredLeft, 0.2f);
        label (g, clean ? "CLEAN" : "CRUNCH", { 22, 17, 56, 16 }, Face::bold, clean ? 12.0f : 10.5f, colours::cream, juce::Justification::centredLeft, 0.04f);
    });
}
} // namespace

void drawAmpArt (Output& out)
{
    out.add ("KSTR_CH1_Icon.png", channelIcon (1));
    out.add ("KSTR_CH2_Icon.png", channelIcon (2));
    // Backgrounds fill the page; knobs and lit switches are separate images that previewAmp lays
    // over them.
    out.add ("KSTR_AMP_OBRON_BG.png", paint (pageW, pageH, true, crunchBackground));
    out.add ("KSTR_AMP_OBRON_KNOB.png", knob (ampKnob, { juce::Colour (0xff1c1c1c), juce::Colour (0xff262626), gold, colours::cream, 0.66f, 0.9f, false, true }));
    out.add ("KSTR_AMP_OBRON_SWITCH.png", paint (crunchSwitch.getWidth(), crunchSwitch.getHeight(), false, [] (juce::Graphics& g) {
                 // Only the lit switch is exported; the unlit one is already in the background.
                 crunchSwitchArt (g, crunchSwitch.withZeroOrigin(), true);
             }));
    out.add ("KSTR_AMP_TULIX_BG.png", paint (pageW, pageH, true, cleanBackground));
    out.add ("KSTR_AMP_TULIX_KNOB.png", knob (ampKnob, { juce::Colour (0xff202020), juce::Colour (0xffefe8d6), juce::Colour (0xff8c8472), juce::Colour (0xff1a1a1a), 0.62f, 0.9f, false, true }));
    out.add ("KSTR_AMP_TULIX_SWITCH.png", paint (cleanSwitch.getWidth(), cleanSwitch.getHeight(), false, [] (juce::Graphics& g) {
                 cleanSwitchArt (g, cleanSwitch.withZeroOrigin(), true);
             }));
}

void previewAmp (const Output& art, const juce::File& folder)
{
    // Four previews: clean and crunch, each plain and with control outlines.
    for (const bool crunch : { false, true })
        for (const bool outlines : { false, true })
        {
            PagePreview p (art, art.get (crunch ? "KSTR_AMP_OBRON_BG.png" : "KSTR_AMP_TULIX_BG.png"), outlines);
            const auto knobImage = art.get (crunch ? "KSTR_AMP_OBRON_KNOB.png" : "KSTR_AMP_TULIX_KNOB.png");
            for (int i = 0; i < 9; ++i)
            {
                // Knobs from minimum to maximum across the row, to check the pointer against the scale.
                const float angle = -knobHalfArc + 2.0f * knobHalfArc * (float) i / 8.0f;
                const auto r = crunch ? crunchKnob (i) : cleanKnob (i);
                p.drawAt (knobImage, r, angle);
                if (outlines)
                    outlineControl (*p.g, r, {});
            }
            const auto sw = crunch ? crunchSwitch : cleanSwitch;
            // Outlined previews keep the background's unlit switch.
            if (! outlines) // lit: amp running
                p.drawAt (art.get (crunch ? "KSTR_AMP_OBRON_SWITCH.png" : "KSTR_AMP_TULIX_SWITCH.png"), sw);
            // The crunch page shows the channel-1 icon and the clean page the channel-2 icon.
            p.drawAt (art.get (crunch ? "KSTR_CH1_Icon.png" : "KSTR_CH2_Icon.png"), channelButton);
            p.g->setColour (colours::controlOff);
            // The advanced button is drawn here directly, as a rounded rectangle with a plus, not
            // from an exported image.
            p.g->fillRoundedRectangle (advancedButton, 12.0f);
            label (*p.g, "+", advancedButton, Face::medium, 21.0f, juce::Colours::white.withAlpha (0.9f));
            if (outlines)
                for (auto r : { sw, channelButton, advancedButton })
                    outlineControl (*p.g, r, {});
            // Saves amp_clean.png, amp_clean_layout.png, amp_crunch.png and amp_crunch_layout.png
            // into folder.
            p.save (folder.getChildFile (juce::String ("amp_") + (crunch ? "crunch" : "clean") + (outlines ? "_layout.png" : ".png")));
        }
}
} // namespace art
