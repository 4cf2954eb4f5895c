// The cabinet page: a light equaliser faceplate with eleven fader slots, the EQ and UNMUD power
// buttons with their LEDs, and dark plates that group each cabinet's controls and the mixer.
#include "Pages.h"

namespace art
{
namespace
{
// Target size of the cabinet page; at scale 1.5 the background image is 1488 x 864 pixels.
constexpr float pageW = 992.0f, pageH = 576.0f;

// Page coordinates. drawBackground and previewCab share this and the rectangles below, so the
// painted wells and plates line up with the controls placed over them.
const juce::Rectangle<float> card { 16, 16, 960, 272 };
// Offsets from the card's left edge: columnX adds the card's x, so column 0 is at 112 and column
// 10 at 880. captions uses the same index.
const float columnCentres[] = { 96, 176, 256, 328, 400, 480, 560, 632, 704, 784, 864 }; // card pixels
const char* const captions[] = { "HPF", "60 Hz", "125 Hz", "250 Hz", "500 Hz", "1 kHz", "2 kHz", "4 kHz", "8 kHz", "LPF", "UNMUD" };
// With the card at y 16, a thumb centre sits at 56 at full value and at 232 at zero, 176 apart.
constexpr float thumbTop = 40.0f, thumbBottom = 216.0f; // card pixels, thumb centre at max and min

const juce::Rectangle<float> eqPower { 344, 288, 112, 96 }, unmudPower { 544, 288, 112, 96 };
const juce::Rectangle<float> cab1Selector { 48, 392, 384, 40 }, rando { 448, 392, 96, 40 }, cab2Selector { 560, 392, 384, 40 };
const juce::Rectangle<float> cab1Vol { 104, 448, 64, 64 }, cab1Power { 184, 456, 40, 40 }, cab1Phase { 240, 456, 40, 40 }, cab1Delay { 296, 448, 64, 64 };
const juce::Rectangle<float> cab2Vol { 616, 448, 64, 64 }, cab2Power { 696, 456, 40, 40 }, cab2Phase { 752, 456, 40, 40 }, cab2Delay { 808, 448, 64, 64 };
const juce::Rectangle<float> blend { 400, 464, 192, 22 }, roomSlider { 400, 512, 192, 22 };

const juce::Colour faceplate { 0xffd2cfc6 }, ink { 0xff161616 };

// The LED sits in the upper part of each power button, its name below.
juce::Point<float> ledCentreIn (juce::Rectangle<float> button) { return { button.getCentreX(), button.getY() + 34.0f }; }
// The painted unlit lens and the lit LED picture both use this radius and ledCentreIn, so one
// lands exactly on the other.
constexpr float ledR = 9.0f;

float columnX (int i) { return card.getX() + columnCentres[i]; }

// The shadow goes first, so the plate body covers it inside the shape and only the blur outside
// shows; then come a top-to-bottom gradient and the bevel.
void plate (juce::Graphics& g, juce::Rectangle<float> r, float corner = 14.0f)
{
    juce::Path p;
    p.addRoundedRectangle (r, corner);
    shadow (g, p, juce::Colours::black.withAlpha (0.6f), 10.0f, { 0, 4 });
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff242424), 0, r.getY(), juce::Colour (0xff1a1a1a), 0, r.getBottom(), false));
    g.fillPath (p);
    bevelOutline (g, r, corner, 0.07f, 0.6f);
}

void equaliserCard (juce::Graphics& g)
{
    juce::Path shape;
    shape.addRoundedRectangle (card, 14.0f);
    shadow (g, shape, juce::Colours::black.withAlpha (0.7f), 12.0f, { 0, 5 });
    // Seed 81 keeps the grain the same on every run; strength 0.06 keeps each streak within 6 % of
    // the faceplate colour.
    fillWithTexture (g, shape, brushedMetalTexture (card, faceplate, 81, 0.06f), card);
    bevelOutline (g, card, 14.0f, 0.6f, 0.7f);

    label (g, "CAB", { 26, 22, 60, 22 }, Face::jost, 20.0f, ink, juce::Justification::centredLeft, 0.1f);
    label (g, "EQ", { 26, 40, 60, 22 }, Face::jost, 20.0f, ink, juce::Justification::centredLeft, 0.1f);
    // On the page top = 56, bottom = 232 and mid = 144, so the +12, 0 and -12 labels line up with
    // the first, middle and last scale marks.
    const float top = card.getY() + thumbTop, bottom = card.getY() + thumbBottom, mid = (top + bottom) * 0.5f;
    for (auto [text, y] : { std::pair { "+12", top }, { "0", mid }, { "-12", bottom } })
        label (g, text, { 58, y - 6, 30, 12 }, Face::bold, 9.0f, ink.withAlpha (0.7f), juce::Justification::centredRight, 0.0f);

    // A divider between the equaliser and the unmud stage.
    const float divider = (columnX (9) + columnX (10)) * 0.5f;
    // divider is (800 + 880) / 2 = 840. A dark line at 839.5 and a light one a pixel to its right
    // read as a groove, running from y 40 for 224 pixels.
    g.setColour (ink.withAlpha (0.35f));
    g.fillRect (divider - 0.5f, card.getY() + 24.0f, 1.0f, card.getHeight() - 48.0f);
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.fillRect (divider + 0.5f, card.getY() + 24.0f, 1.0f, card.getHeight() - 48.0f);

    for (int i = 0; i < 11; ++i)
    {
        const float x = columnX (i);
        // Scale marks either side of the slot; the middle one is the band's 0 dB.
        for (int m = 0; m <= 8; ++m)
        {
            // Nine marks 22 apart: m = 0 at 56, m = 4 at 144, m = 8 at 232. The two ends and the
            // middle are 9 long, the others 5, and each starts 12 from the slot centre.
            const float y = top + (bottom - top) * (float) m / 8.0f;
            const float len = (m == 4 || m == 0 || m == 8) ? 9.0f : 5.0f;
            g.setColour (ink.withAlpha (m == 4 ? 0.8f : 0.45f));
            g.fillRect (x - 12.0f - len, y - 0.5f, len, 1.0f);
            g.fillRect (x + 12.0f, y - 0.5f, len, 1.0f);
        }
        // The slot is 7 wide and reaches 8 beyond both end positions of a thumb centre, from 48 to
        // 240.
        const auto slot = juce::Rectangle<float> (x - 3.5f, top - 8.0f, 7.0f, bottom - top + 16.0f);
        g.setColour (juce::Colour (0xff0c0c0c));
        g.fillRoundedRectangle (slot, 3.5f);
        g.setColour (juce::Colours::white.withAlpha (0.6f));
        // A faint light ring, 0.8 outside the slot and 0.6 lower.
        g.drawRoundedRectangle (slot.expanded (0.8f).translated (0, 0.6f), 4.0f, 0.8f);
    }
}

void powerButton (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& name, juce::Colour hue)
{
    // The body is inset 8 from each side and 6 from top and bottom: eqPower gives 96 x 84 at (352,
    // 294).
    const auto body = r.reduced (8.0f, 6.0f);
    plate (g, body, 12.0f);
    // The LED sits 34 below the button's top, at (400, 322) for eqPower. It is drawn unlit here,
    // and ledOn supplies the lit picture.
    const auto c = ledCentreIn (r);
    ledBezel (g, c, ledR);
    ledLens (g, c, ledR, hue, false);
    // The name sits 18 below the LED centre and POWER 32 below it, both inside the body.
    label (g, name, { body.getX(), c.y + 18.0f, body.getWidth(), 14.0f }, Face::bold, 11.0f, colours::cream, juce::Justification::centred, 0.15f);
    label (g, "POWER", { body.getX(), c.y + 32.0f, body.getWidth(), 10.0f }, Face::medium, 7.5f, colours::dimText, juce::Justification::centred, 0.3f);
}

void drawBackground (juce::Graphics& g)
{
    const juce::Rectangle<float> page (0, 0, pageW, pageH);
    juce::Path pagePath;
    pagePath.addRectangle (page);
    // The tolex goes down first because everything else is drawn over it; seed 91 fixes the grain.
    fillWithTexture (g, pagePath, tolexTexture (page, juce::Colour (0xff181818), 91), page);

    equaliserCard (g);
    powerButton (g, eqPower, "EQ", colours::eqGreen);
    powerButton (g, unmudPower, "UNMUD", colours::activeRed);

    // The RANDO button draws nothing at rest: give it a visible key.
    g.setColour (juce::Colour (0xff262626));
    // A filled key with a bevel, plus an accent ring inset by 1.5.
    g.fillRoundedRectangle (rando, 12.0f);
    bevelOutline (g, rando, 12.0f, 0.08f, 0.7f);
    g.setColour (colours::accent.withAlpha (0.5f));
    g.drawRoundedRectangle (rando.reduced (1.5f), 11.0f, 1.0f);

    // Selector wells.
    for (auto s : { cab1Selector, cab2Selector })
    {
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        // Each well is 4 larger than its selector on every side.
        g.fillRoundedRectangle (s.expanded (4.0f), 15.0f);
    }

    // Three plates over the lower row: x 40–384 holds cab 1's controls, 392–600 the blend and room
    // sliders, and 608–952 cab 2's controls.
    plate (g, { 40, 440, 344, 124 });
    plate (g, { 392, 440, 208, 124 });
    plate (g, { 608, 440, 344, 124 });
    // POWER and PHASE captions sit 5 below each button, 56 wide and centred on it.
    for (auto b : { cab1Power, cab2Power })
        label (g, "POWER", { b.getCentreX() - 28, b.getBottom() + 5, 56, 11 }, Face::bold, 8.5f, colours::dimText, juce::Justification::centred, 0.15f);
    for (auto b : { cab1Phase, cab2Phase })
        label (g, "PHASE", { b.getCentreX() - 28, b.getBottom() + 5, 56, 11 }, Face::bold, 8.5f, colours::dimText, juce::Justification::centred, 0.15f);
    // CAB 1, BLEND and CAB 2 sit in a strip 14 above the blend slider, at its left, centre and
    // right.
    label (g, "CAB 1", { blend.getX(), blend.getY() - 14, 60, 12 }, Face::bold, 8.5f, colours::dimText, juce::Justification::centredLeft, 0.15f);
    label (g, "BLEND", { blend.getCentreX() - 40, blend.getY() - 14, 80, 12 }, Face::bold, 9.0f, colours::cream, juce::Justification::centred, 0.25f);
    label (g, "CAB 2", { blend.getRight() - 60, blend.getY() - 14, 60, 12 }, Face::bold, 8.5f, colours::dimText, juce::Justification::centredRight, 0.15f);
}

juce::Image thumb (juce::Colour body, bool lit)
{
    // 144 x 144 pixels drawn at 96 x 96: a fader cap in the middle with room for its glow.
    return paintPixels (144, 144, false, 1.5f, [&] (juce::Graphics& g) {
        // The cap is 44 x 24 and centred at (48, 48), the middle of the 96 x 96 drawing.
        // previewCab centres the picture on the thumb position, so this point marks the fader
        // value.
        const auto cap = juce::Rectangle<float> (44, 24).withCentre ({ 48, 48 });
        if (lit)
        {
            // Lit thumbs get a glow first: a radial fade over 40 units inside an 84 x 60 ellipse,
            // whose middle the cap then covers.
            juce::ColourGradient glow (body.withAlpha (0.5f), 48, 48, body.withAlpha (0.0f), 48 + 40, 48, true);
            g.setGradientFill (glow);
            g.fillEllipse (juce::Rectangle<float> (84, 60).withCentre ({ 48, 48 }));
        }
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        // A drop shadow 2.5 lower and 1.5 larger than the cap.
        g.fillRoundedRectangle (cap.translated (0, 2.5f).expanded (1.5f), 5.0f);
        g.setGradientFill (juce::ColourGradient (body.brighter (0.35f), 0, cap.getY(), body.darker (0.6f), 0, cap.getBottom(), false));
        g.fillRoundedRectangle (cap, 4.0f);
        // Grip ridges and the index line.
        g.setColour (juce::Colours::black.withAlpha (0.3f));
        // Four ridges, at 4 and 7 either side of the cap's middle, leave room for the 2-high index
        // line drawn next, which is white when lit and cream otherwise.
        for (float dy : { -7.0f, -4.0f, 4.0f, 7.0f })
            g.fillRect (cap.getX() + 4, cap.getCentreY() + dy - 0.5f, cap.getWidth() - 8, 1.0f);
        g.setColour (lit ? juce::Colours::white : colours::cream.withAlpha (0.85f));
        g.fillRect (cap.getX() + 2, cap.getCentreY() - 1.0f, cap.getWidth() - 4, 2.0f);
        g.setColour (juce::Colours::white.withAlpha (0.35f));
        g.drawRoundedRectangle (cap.reduced (0.5f), 4.0f, 0.8f);
    });
}

juce::Image ledOn (juce::Colour hue)
{
    // Both power buttons are 112 x 96, so eqPower's size serves for either one.
    return paint (eqPower.getWidth(), eqPower.getHeight(), false, [&] (juce::Graphics& g) {
        // withZeroOrigin gives the LED the same offset, (56, 34), that it has inside the button on
        // the background, so drawing this picture over a button rectangle puts the glow on the
        // unlit lens.
        ledLens (g, ledCentreIn (eqPower.withZeroOrigin()), ledR, hue, true);
    });
}
} // namespace

void drawCabArt (Output& out)
{
    // Only the background is opaque; the LED and thumb pictures keep a transparent outside.
    // previewCab reads them all back by these names.
    out.add ("CAB_BG.png", paint (pageW, pageH, true, drawBackground));
    out.add ("CAB_EQLED_ON.png", ledOn (colours::eqGreen));
    out.add ("CAB_BRASKLED_ON.png", ledOn (colours::activeRed));
    out.add ("KSTR_CAB_SLIDER_BLACK.png", thumb (juce::Colour (0xff2a2a2a), false));
    out.add ("KSTR_CAB_SLIDER_GREEN.png", thumb (colours::eqGreen, true));
    out.add ("KSTR_CAB_SLIDER_RED.png", thumb (colours::activeRed, true));
}

void previewCab (const Output& art, const juce::File& folder)
{
    // Two pages. The off pass shows the page at rest with black thumbs; the on pass adds lit LEDs,
    // coloured thumbs, captions and control outlines, and is saved as cab_layout.png rather than
    // cab.png.
    for (const bool on : { false, true })
    {
        PagePreview p (art, art.get ("CAB_BG.png"), on);
        auto& g = *p.g;
        // The components the page draws itself, roughly.
        for (auto s : { cab1Selector, cab2Selector })
        {
            g.setColour (colours::controlOff);
            g.fillRoundedRectangle (s, 12.0f);
            label (g, s == cab1Selector ? "CAB 1  TOLVEN I" : "CAB 2  MAROVI I", s, Face::medium, 18.0f, colours::cream);
        }
        label (g, "RANDO", rando, Face::medium, 18.0f, juce::Colours::white);
        for (auto b : { cab1Power, cab1Phase, cab2Power, cab2Phase })
        {
            g.setColour (colours::controlOff);
            g.fillRoundedRectangle (b, 12.0f);
            const bool power = b == cab1Power || b == cab2Power;
            label (g, power ? "ON" : "PH", b, Face::medium, 18.0f, juce::Colours::white, juce::Justification::centred, 0.0f);
        }
        for (auto k : { cab1Vol, cab1Delay, cab2Vol, cab2Delay })
        {
            g.setColour (colours::controlOff);
            g.fillEllipse (k.reduced (10));
            const bool vol = k == cab1Vol || k == cab2Vol;
            label (g, vol ? "VOL" : "DELAY", { k.getCentreX() - 48, k.getBottom(), 96, 16 }, Face::medium, 18.0f, juce::Colours::white, juce::Justification::centred, 0.0f);
        }
        for (auto s : { blend, roomSlider })
        {
            g.setColour (colours::controlEdge);
            g.fillRoundedRectangle (s.withSizeKeepingCentre (s.getWidth(), 4), 2.0f);
            g.setColour (juce::Colours::white);
            g.fillEllipse (juce::Rectangle<float> (16, 16).withCentre ({ s.getX() + s.getWidth() * 0.3f, s.getCentreY() }));
        }
        label (g, "70% / 30%", { 400, 486, 192, 24 }, Face::medium, 18.0f, juce::Colours::white, juce::Justification::centred, 0.0f);
        label (g, "ROOM", { 400, 534, 192, 24 }, Face::medium, 18.0f, juce::Colours::white, juce::Justification::centred, 0.0f);

        const auto black = art.get ("KSTR_CAB_SLIDER_BLACK.png");
        for (int i = 0; i < 11; ++i)
        {
            // The thumbs step through the range with value i / 10: column 0 sits at the bottom
            // (232), column 5 at 144 and column 10 at the top (56).
            const float value = (float) i / 10.0f;
            const auto centre = juce::Point<float> (columnX (i), card.getY() + thumbBottom - value * (thumbBottom - thumbTop));
            // Drawn into 96 x 96 centred on the position, the size the thumb picture was painted
            // at. In the on pass column 10 takes the red thumb and the rest take green.
            p.drawAt (on ? art.get (i == 10 ? "KSTR_CAB_SLIDER_RED.png" : "KSTR_CAB_SLIDER_GREEN.png") : black, juce::Rectangle<float> (96, 96).withCentre (centre));
            // The caption strip sits at 242, 10 below the lowest thumb position, and is 112 wide.
            const auto caption = juce::Rectangle<float> (columnX (i) - 56, card.getY() + 226, 112, 16);
            if (on)
                label (g, captions[i], caption, Face::medium, 18.0f, ink, juce::Justification::centred, 0.0f);
            if (on)
            {
                // Outline of the column's slider area, 48 x 224 starting at y 32.
                outlineControl (g, { columnX (i) - 24, card.getY() + 16, 48, 224 }, {});
                outlineControl (g, caption, {});
            }
        }
        if (on)
        {
            // The lit LED pictures cover the whole button rectangles, matching the layout ledOn
            // painted them in.
            p.drawAt (art.get ("CAB_EQLED_ON.png"), eqPower);
            p.drawAt (art.get ("CAB_BRASKLED_ON.png"), unmudPower);
            for (auto r : { card, eqPower, unmudPower, cab1Selector, rando, cab2Selector, cab1Vol, cab1Power, cab1Phase, cab1Delay,
                            cab2Vol, cab2Power, cab2Phase, cab2Delay, blend, roomSlider })
                outlineControl (g, r, {});
        }
        p.save (folder.getChildFile (on ? "cab_layout.png" : "cab.png"));
    }
}
} // namespace art
