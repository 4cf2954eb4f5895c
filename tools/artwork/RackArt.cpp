// The sfx page: a rack of three units (TRELL delay, KORR reverb, VESK chorus) with their knobs,
// lit power switches, the delay's sync button and slide switches, and the chorus routing button.
#include "Pages.h"

namespace art
{
namespace
{
// The page is 992 x 576, and every rack knob picture is 64 units square, the size Knob::bounds
// returns.
constexpr float pageW = 992.0f, pageH = 576.0f, rackKnob = 64.0f;
constexpr float defaultHalfArc = juce::MathConstants<float>::pi * 0.8f; // JUCE's default rotary range
// TIME uses this narrower range for both its printed scale and its preview angles; every other
// knob keeps the default.
constexpr float timeHalfArc = juce::MathConstants<float>::pi * 0.75f;   // the delay time knob's own range

// A knob given by its top-left corner. bounds builds the 64-unit square from that corner, and
// halfArc sets both the scale drawn around the knob and the angles the preview turns it to.
struct Knob
{
    const char* name;
    float x, y;
    float halfArc = defaultHalfArc;
    juce::Rectangle<float> bounds() const { return { x, y, rackKnob, rackKnob }; }
};

// One rack unit. face is its panel rectangle, metal the brushed-metal colour, ink the printing,
// hue the colour of its lit parts and kindInk the colour of the kind label. knobFile names the
// knob picture the preview uses for all of the unit's knobs.
struct Unit
{
    const char* name;
    const char* kind;
    juce::Rectangle<float> face;
    juce::Colour metal, ink, hue, kindInk;
    std::vector<Knob> knobs;
    const char* knobFile;
};

// Built once on the first call. Its order is relied on: index 0 is taken as the delay, 1 as the
// reverb and 2 as the chorus. The faces stack at y 44, 204 and 364, each 152 high with 8-unit
// gaps, and span x 16 to 976 between the rails.
const std::vector<Unit>& units()
{
    static const std::vector<Unit> list {
        { "TRELL", "DELAY", { 16, 44, 960, 152 }, juce::Colour (0xff2b2b2b), colours::cream, colours::accent, colours::accent,
          { { "TIME", 400, 96, timeHalfArc }, { "FEEDBACK", 480, 96 }, { "DEPTH", 608, 96 }, { "MIX", 736, 96 }, { "LEVEL", 816, 96 } },
          "KSTR_RACK_DLY_KNOB.png" },
        { "KORR", "REVERB", { 16, 204, 960, 152 }, juce::Colour (0xff1c2431), colours::cream, juce::Colour (0xff5cc8ff), juce::Colour (0xff5cc8ff),
          { { "PRE-DELAY", 280, 256 }, { "DECAY", 376, 256 }, { "TAIL", 472, 256 }, { "LOW CUT", 568, 256 }, { "HIGH CUT", 664, 256 }, { "MIX", 760, 256 } },
          "KSTR_RACK_REV_KNOB.png" },
        { "VESK", "CHORUS", { 16, 364, 960, 152 }, juce::Colour (0xffd6d0c2), juce::Colour (0xff181818), colours::eqGreen, juce::Colour (0xff17693f),
          { { "RATE", 360, 416 }, { "DEPTH", 488, 416 }, { "MIX", 616, 416 } },
          "KSTR_RACK_CHO_KNOB.png" },
    };
    return list;
}

// Switch rectangles in page coordinates. Each is used three ways: for its default state in the
// background, as the size of its other-state picture, and as its place in the preview.
const juce::Rectangle<float> delayPower { 888, 96, 64, 64 }, syncButton { 312, 87, 80, 80 }, modMode { 560, 96, 32, 64 },
    stereoMode { 688, 96, 32, 64 }, reverbPower { 848, 225, 96, 112 }, chorusPower { 792, 416, 64, 64 }, prePost { 704, 416, 64, 64 };

// A square key with an LED above its word; lit lights both.
void keyButton (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& word, juce::Colour hue, bool lit)
{
    // The body is inset by 10% of the width on each side, so an 80-unit sync button gets a 64-unit
    // body. The LED sits 32% of the way down with a radius of 5.76.
    const auto body = r.reduced (r.getWidth() * 0.1f);
    g.setColour (juce::Colour (0xff0a0a0a));
    g.fillRoundedRectangle (body.expanded (2.0f), 10.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3c3c3c), 0, body.getY(), juce::Colour (0xff242424), 0, body.getBottom(), false));
    g.fillRoundedRectangle (body, 8.0f);
    bevelOutline (g, body, 8.0f, 0.12f, 0.6f);
    const juce::Point<float> led (body.getCentreX(), body.getY() + body.getHeight() * 0.32f);
    const float ledR = body.getWidth() * 0.09f;
    if (lit)
    {
        // The clip keeps whatever the lit lens paints inside the key's body. The state is restored
        // afterwards so the label is not clipped.
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (body.toNearestInt());
        ledLens (g, led, ledR, hue, true);
    }
    else
    {
        ledLens (g, led, ledR, hue, false);
    }
    // The word sits in the band from 52% to 88% of the body's height. Its size is 20% of the body
    // width but at most 11, so the 64-unit sync body uses 11 and the 51.2-unit pre/post body uses
    // 10.24.
    label (g, word, body.withTrimmedTop (body.getHeight() * 0.52f).withTrimmedBottom (body.getHeight() * 0.12f), Face::bold,
           juce::jmin (11.0f, body.getWidth() * 0.2f), lit ? colours::cream : colours::dimText, juce::Justification::centred, 0.1f);
}

// A vertical two-way slide switch; the lever sits up or down.
void slideSwitch (juce::Graphics& g, juce::Rectangle<float> r, bool up)
{
    g.setColour (juce::Colour (0xff0c0c0c));
    g.fillRoundedRectangle (r.reduced (4.0f, 2.0f), 6.0f);
    bevelOutline (g, r.reduced (4.0f, 2.0f), 6.0f, 0.15f, 0.8f);
    // The lever is 12 units narrower than the switch and 42% of its height, centred 29% from the
    // top when up or from the bottom when down. On a 32 x 64 switch that gives a 20 x 26.88 lever
    // centred 18.56 or 45.44 units down.
    const auto lever = juce::Rectangle<float> (r.getWidth() - 12.0f, r.getHeight() * 0.42f)
                           .withCentre ({ r.getCentreX(), up ? r.getY() + r.getHeight() * 0.29f : r.getBottom() - r.getHeight() * 0.29f });
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe8e8e4), 0, lever.getY(), juce::Colour (0xff7a7a76), 0, lever.getBottom(), false));
    g.fillRoundedRectangle (lever, 3.0f);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    for (float dy : { -4.0f, 0.0f, 4.0f })
        g.fillRect (lever.getX() + 3, lever.getCentreY() + dy - 0.5f, lever.getWidth() - 6, 1.0f);
}

// A round power key with a ring of light.
void powerKey (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour hue, bool lit)
{
    const auto c = r.getCentre();
    // The radius is 36% of the width, 23.04 for a 64-unit key. The dark surround is 2.2 radii
    // across, the ring 2.0 and the cap 1.7, so the ring shows as a band between them.
    const float radius = r.getWidth() * 0.36f;
    if (lit)
    {
        // The glow fades from 60% alpha at the centre to none at half the width, so it reaches its
        // edge exactly at the rectangle's inscribed circle.
        juce::ColourGradient glow (hue.withAlpha (0.6f), c.x, c.y, hue.withAlpha (0.0f), c.x + r.getWidth() * 0.5f, c.y, true);
        g.setGradientFill (glow);
        g.fillEllipse (r);
    }
    g.setColour (juce::Colour (0xff080808));
    g.fillEllipse (juce::Rectangle<float> (radius * 2.2f, radius * 2.2f).withCentre (c));
    g.setColour (lit ? hue : hue.withMultipliedBrightness (0.25f));
    g.drawEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (c), 2.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4a4a), c.x, c.y - radius, juce::Colour (0xff1e1e1e), c.x, c.y + radius, false));
    g.fillEllipse (juce::Rectangle<float> (radius * 1.7f, radius * 1.7f).withCentre (c));
    // Power symbol.
    juce::Path sym;
    const float s = radius * 0.45f;
    // The arc leaves a 1.2-radian gap around angle zero, and the stem, running from 1.2s above
    // centre to 0.1s above it, sits in that gap to form the power symbol.
    sym.addCentredArc (c.x, c.y + s * 0.1f, s, s, 0.0f, 0.6f, juce::MathConstants<float>::twoPi - 0.6f, true);
    sym.startNewSubPath (c.x, c.y - s * 1.2f);
    sym.lineTo (c.x, c.y - s * 0.1f);
    g.setColour (lit ? hue.interpolatedWith (juce::Colours::white, 0.5f) : colours::dimText);
    g.strokePath (sym, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// The reverb's tall rocker with its lamp.
void reverbRocker (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour hue, bool lit)
{
    // For the 96 x 112 reverb switch the body is 76 x 100. The lamp sits 20 units below the body's
    // top, and the 48 x 56 rocker is centred 36 units above its bottom.
    const auto body = r.reduced (10.0f, 6.0f);
    g.setColour (juce::Colour (0xff0a0a0a));
    g.fillRoundedRectangle (body, 10.0f);
    bevelOutline (g, body, 10.0f, 0.12f, 0.8f);
    const juce::Point<float> lamp (body.getCentreX(), body.getY() + 20.0f);
    ledBezel (g, lamp, 8.0f);
    ledLens (g, lamp, 8.0f, hue, lit);
    const auto rocker = juce::Rectangle<float> (body.getWidth() - 28.0f, 56.0f).withCentre ({ body.getCentreX(), body.getBottom() - 36.0f });
    auto top = rocker.withHeight (rocker.getHeight() * 0.5f), bottom = rocker.withTrimmedTop (rocker.getHeight() * 0.5f);
    // pressed and raised are references to the two halves. When lit, the top (ON) half is pressed
    // and the bottom raised; when unlit, the reverse. The pressed half is drawn flat, darker and
    // 1.5 units smaller.
    auto& pressed = lit ? top : bottom;
    auto& raised = lit ? bottom : top;
    g.setColour (juce::Colour (0xff000000));
    g.fillRoundedRectangle (rocker.expanded (2.0f), 5.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3e3e3e), 0, raised.getY(), juce::Colour (0xff242424), 0, raised.getBottom(), false));
    g.fillRoundedRectangle (raised, 4.0f);
    g.setColour (juce::Colour (0xff161616));
    g.fillRoundedRectangle (pressed.reduced (1.5f), 4.0f);
    // The label on the pressed-in side is highlighted: ON takes a lightened hue when lit, and OFF
    // is cream when unlit.
    label (g, "ON", top, Face::bold, 10.0f, lit ? hue.interpolatedWith (juce::Colours::white, 0.3f) : colours::dimText);
    label (g, "OFF", bottom, Face::bold, 9.0f, lit ? colours::dimText : colours::cream);
}

// Paints one unit's panel: shadow, brushed metal with a per-unit seed, bevel, ear screws and
// dividers, name and kind at the left, then each knob's scale and label. The knobs and switches
// themselves are drawn elsewhere.
void unitFace (juce::Graphics& g, const Unit& u, juce::uint32 seed)
{
    juce::Path shape;
    shape.addRoundedRectangle (u.face, 4.0f);
    shadow (g, shape, juce::Colours::black.withAlpha (0.8f), 8.0f, { 0, 3 });
    fillWithTexture (g, shape, brushedMetalTexture (u.face, u.metal, seed, 0.08f), u.face);
    bevelOutline (g, u.face, 4.0f, 0.18f, 0.8f);
    // Rack ears with their screws.
    for (float x : { u.face.getX() + 14.0f, u.face.getRight() - 14.0f })
        for (float y : { u.face.getY() + 16.0f, u.face.getBottom() - 16.0f })
            screw (g, { x, y }, 5.0f, x * 0.05f + y * 0.01f);
    g.setColour (juce::Colours::black.withAlpha (0.25f));
    g.fillRect (u.face.getX() + 30.0f, u.face.getY() + 6.0f, 1.0f, u.face.getHeight() - 12.0f);
    g.fillRect (u.face.getRight() - 31.0f, u.face.getY() + 6.0f, 1.0f, u.face.getHeight() - 12.0f);

    // The name starts 44 units in, past the left ear. The kind line is 42 units lower and 2 units
    // further right.
    const juce::Rectangle<float> nameArea (u.face.getX() + 44.0f, u.face.getY() + 36.0f, 200.0f, 44.0f);
    label (g, u.name, nameArea, Face::jost, 36.0f, u.ink, juce::Justification::centredLeft, 0.14f);
    label (g, u.kind, nameArea.translated (2, 42).withHeight (14), Face::bold, 10.0f, u.kindInk, juce::Justification::centredLeft, 0.5f);

    for (auto& k : u.knobs)
    {
        const auto b = k.bounds();
        // The scale dots at radius 29 to 32 sit just inside the knob's 32-unit half-size, and the
        // name is printed 3 units below the knob.
        knobScale (g, b.getCentre(), 29.0f, 32.0f, k.halfArc, 11, u.ink.withAlpha (0.75f), 1.0f);
        label (g, k.name, { b.getCentreX() - 44, b.getBottom() + 3, 88, 12 }, Face::bold, 9.0f, u.ink, juce::Justification::centred, 0.1f);
    }
}

void drawBackground (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff101010));
    // Rack rails with their square holes.
    for (float x : { 0.0f, pageW - 16.0f })
    {
        // Two 16-unit rails at x 0 and 976. The 6-unit holes sit 5 units in, which centres them,
        // and repeat every 16 units from y 10. The texture seed adds x, giving 101 and 1077.
        const juce::Rectangle<float> rail (x, 0, 16, pageH);
        juce::Path p;
        p.addRectangle (rail);
        fillWithTexture (g, p, brushedMetalTexture (rail, juce::Colour (0xff3a3a3a), 101 + (juce::uint32) x, 0.1f), rail);
        g.setColour (juce::Colour (0xff050505));
        for (float y = 10.0f; y < pageH; y += 16.0f)
            g.fillRect (x + 5.0f, y, 6.0f, 6.0f);
    }
    // Seeds 111, 112 and 113 give each face its own texture.
    juce::uint32 seed = 111;
    for (auto& u : units())
        unitFace (g, u, seed++);

    const auto& delay = units()[0];
    // Every switch is painted in one state here: sync unlit, both slide levers down, power keys
    // and rocker unlit, and pre/post showing PRE. The pictures made by drawRackArt show the other
    // state.
    keyButton (g, syncButton, "SYNC", delay.hue, false);
    slideSwitch (g, modMode, false);
    slideSwitch (g, stereoMode, false);
    powerKey (g, delayPower, delay.hue, false);
    // Small centred captions, placed 3 units below or 14 units above a control's rectangle.
    auto small = [&] (const juce::String& t, juce::Rectangle<float> r, juce::Colour c) { label (g, t, r, Face::bold, 8.5f, c, juce::Justification::centred, 0.1f); };
    // The upper caption sits at the lever's up position and the lower one at its down position.
    small ("CHORUS", { modMode.getCentreX() - 30, modMode.getY() - 14, 60, 12 }, delay.ink);
    small ("VIBRATO", { modMode.getCentreX() - 30, modMode.getBottom() + 3, 60, 12 }, delay.ink);
    small ("STEREO", { stereoMode.getCentreX() - 30, stereoMode.getY() - 14, 60, 12 }, delay.ink);
    small ("MONO", { stereoMode.getCentreX() - 30, stereoMode.getBottom() + 3, 60, 12 }, delay.ink);
    small ("POWER", { delayPower.getCentreX() - 30, delayPower.getBottom() + 3, 60, 12 }, delay.ink);

    const auto& reverb = units()[1];
    reverbRocker (g, reverbPower, reverb.hue, false);
    small ("POWER", { reverbPower.getCentreX() - 30, reverbPower.getBottom() + 1, 60, 12 }, reverb.ink);

    const auto& chorus = units()[2];
    keyButton (g, prePost, "PRE", chorus.hue, false);
    powerKey (g, chorusPower, chorus.hue, false);
    small ("PRE / POST", { prePost.getCentreX() - 40, prePost.getBottom() + 3, 80, 12 }, chorus.ink);
    small ("POWER", { chorusPower.getCentreX() - 30, chorusPower.getBottom() + 3, 60, 12 }, chorus.ink);
}

// Makes an image the size of r and passes the painter r moved to the origin, so each control
// painter draws within its own picture.
juce::Image picture (juce::Rectangle<float> r, const std::function<void (juce::Graphics&, juce::Rectangle<float>)>& painter)
{
    return paint (r.getWidth(), r.getHeight(), false, [&] (juce::Graphics& g) { painter (g, r.withZeroOrigin()); });
}
} // namespace

// Adds the rack background, one knob picture per unit and the other-state picture for each switch.
// Each switch picture is sized to its switch rectangle, so it exactly covers the background's
// drawing when placed there.
void drawRackArt (Output& out)
{
    const auto& delay = units()[0];
    const auto& reverb = units()[1];
    const auto& chorus = units()[2];
    out.add ("KSTR_RACK_BG.png", paint (pageW, pageH, true, drawBackground));
    out.add ("KSTR_RACK_DLY_KNOB.png", knob (rackKnob, { juce::Colour (0xff151515), juce::Colour (0xff2c2c2c), juce::Colour (0xff0a0a0a), colours::accent, 0.64f, 0.84f, false, true }));
    out.add ("KSTR_RACK_DLY_SWITCH_ON.png", picture (delayPower, [&] (juce::Graphics& g, juce::Rectangle<float> r) { powerKey (g, r, delay.hue, true); }));
    out.add ("KSTR_DLY_SYNC.png", picture (syncButton, [&] (juce::Graphics& g, juce::Rectangle<float> r) { keyButton (g, r, "SYNC", delay.hue, true); }));
    // Both slide pictures show the lever up, the opposite of the background's down position.
    out.add ("KSTR_DLY_MS.png", picture (stereoMode, [] (juce::Graphics& g, juce::Rectangle<float> r) { slideSwitch (g, r, true); }));
    out.add ("KSTR_DLY_CHO.png", picture (modMode, [] (juce::Graphics& g, juce::Rectangle<float> r) { slideSwitch (g, r, true); }));
    out.add ("KSTR_RACK_REV_KNOB.png", knob (rackKnob, { juce::Colour (0xff1a1a1a), juce::Colour (0xffc4c7cc), juce::Colour (0xff44484e), juce::Colour (0xff101010), 0.62f, 0.84f, false, true }));
    out.add ("KSTR_RACK_REV_SWITCH_ON.png", picture (reverbPower, [&] (juce::Graphics& g, juce::Rectangle<float> r) { reverbRocker (g, r, reverb.hue, true); }));
    out.add ("KSTR_RACK_CHO_KNOB.png", knob (rackKnob, { juce::Colour (0xff181818), juce::Colour (0xff222222), juce::Colour (0xff050505), colours::cream, 0.62f, 0.84f, false, true }));
    // The chorus routing key has both states as pictures: POST lit and PRE unlit, the latter
    // matching the background.
    out.add ("KSTR_RACK_CHO_LED_ON.png", picture (prePost, [&] (juce::Graphics& g, juce::Rectangle<float> r) { keyButton (g, r, "POST", chorus.hue, true); }));
    out.add ("KSTR_RACK_CHO_LED_OFF.png", picture (prePost, [&] (juce::Graphics& g, juce::Rectangle<float> r) { keyButton (g, r, "PRE", chorus.hue, false); }));
    out.add ("LED_RACK_CHO_SWITCH_ON.png", picture (chorusPower, [&] (juce::Graphics& g, juce::Rectangle<float> r) { powerKey (g, r, chorus.hue, true); }));
}

// Writes rack.png and rack_layout.png. The plain pass turns the knobs and shows the mod switch up
// with PRE. The layout pass lights every power switch and the sync key, puts the stereo switch up
// with POST lit, and outlines every knob and switch.
void previewRack (const Output& art, const juce::File& folder)
{
    for (const bool on : { false, true })
    {
        PagePreview p (art, art.get ("KSTR_RACK_BG.png"), on);
        for (auto& u : units())
        {
            int i = 0;
            for (auto& k : u.knobs)
            {
                // i restarts for each unit, so t cycles 0, 0.25, 0.5, 0.75 and 1 within it. The
                // angle -halfArc + 2 × halfArc × t runs from one end of the knob's range to the
                // other, and KORR's sixth knob, MIX, wraps back to the minimum.
                const float t = (float) (i++ % 5) / 4.0f; // min, quarter, middle, three quarters, max
                p.drawAt (art.get (u.knobFile), k.bounds(), -k.halfArc + 2.0f * k.halfArc * t);
                if (on)
                    outlineControl (*p.g, k.bounds(), {});
            }
        }
        // ImageToggleButton pictures cover their switch, centred.
        auto place = [&] (const char* file, juce::Rectangle<float> r) {
            const auto img = art.get (file);
            p.drawAt (img, r);
        };
        if (on)
        {
            place ("KSTR_RACK_DLY_SWITCH_ON.png", delayPower);
            place ("KSTR_DLY_SYNC.png", syncButton);
            place ("KSTR_DLY_MS.png", stereoMode);
            place ("KSTR_RACK_REV_SWITCH_ON.png", reverbPower);
            place ("LED_RACK_CHO_SWITCH_ON.png", chorusPower);
            place ("KSTR_RACK_CHO_LED_ON.png", prePost);
            // The outlines are drawn after the pictures so they stay visible on top.
            for (auto r : { delayPower, syncButton, modMode, stereoMode, reverbPower, chorusPower, prePost })
                outlineControl (*p.g, r, {});
        }
        else
        {
            place ("KSTR_DLY_CHO.png", modMode);
            place ("KSTR_RACK_CHO_LED_OFF.png", prePost);
        }
        p.save (folder.getChildFile (on ? "rack_layout.png" : "rack.png"));
    }
}
} // namespace art
