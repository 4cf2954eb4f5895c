/*
 * Draws and drives the tuner card. A 16 ms timer polls the fast-mode getter and advances the hover
 * and click-flash fades. It then steps TunerDisplayModel with the latest reading, copies its note,
 * frequency, cents and colours into the labels, and repaints. paint draws the card and the 51-bar
 * scale from the same model. The fades reach the mute and reference painters as component
 * properties that they read back. Clicking the title toggles fast mode through the setter. MUTE
 * reports its toggle state through onMuteChanged. The reference control reads and writes the pitch
 * through its own callbacks, clamped to 390–470 Hz.
 */
#include "TunerComponent.h"

#include "kit/EmbeddedFonts.h"
#include "kit/CardPainter.h"
#include "platform/PlatformClock.h"

#include <cmath>

namespace
{
const juce::Colour titleOn { 0xffe6e7e8 }, titleOff { 0xff669cbd };
const juce::Colour noteColour { 0xffe6e7e8 };
const juce::Colour referenceBlue { 0xff669cbd };
constexpr float minReferenceHz = 390.0f, maxReferenceHz = 470.0f, defaultReferenceHz = 440.0f;

float clamp01 (float v) noexcept
{
    // NaN and infinities map to 0 instead of reaching jlimit.
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
}

float smoothstep (float t) noexcept
{
    t = clamp01 (t);
    // Eases the clamped t: 0.5 gives 0.5, while 0.25 gives 0.0625 × 2.5 = 0.15625.
    return t * t * (3.0f - 2.0f * t);
}

float clampReference (float hz) noexcept
{
    // A non-finite pitch falls back to 440 Hz rather than to a range edge.
    return std::isfinite (hz) ? juce::jlimit (minReferenceHz, maxReferenceHz, hz) : defaultReferenceHz;
}

void drawFittedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Font font, juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (font);
    // The text is inset 10 px, kept to a single line and shrunk by drawFittedText if needed.
    g.drawFittedText (text, area.reduced (10), juce::Justification::centred, 1);
}
// The shared card with its shadows lifted a little, a fainter outline and rounder corners.
CardStyle makeTunerCardStyle()
{
    auto style = makeDefaultCardStyle();
    style.shadow1.offsetY = 15.0f;
    style.shadow2.offsetY = 4.0f;
    style.border = juce::Colours::white.withAlpha (0.18f);
    style.highlight = juce::Colours::white.withAlpha (0.08f);
    style.cornerRadius = 16.0f;
    return style;
}
} // namespace

//==============================================================================
TunerComponent::TunerComponent (std::function<Reading()> readingProvider, std::function<void()> closeCallback)
    : getReading (std::move (readingProvider)), onClose (std::move (closeCallback))
{
    // The component is not opaque, so whatever lies behind shows through around the rounded card
    // and its shadows.
    setOpaque (false);

    titleLabel.setText ("TUNER", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setFont (makeMontserratMediumFont (50.0f));
    titleLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (titleLabel);
    // fastMode starts true, so the title uses its on colour until callbacks are set.
    updateFastModeLabel();

    // With no provider the control reads 440, and values it sets are dropped.
    referenceControl.getValue = [this] { return getReferenceHz ? getReferenceHz() : defaultReferenceHz; };
    referenceControl.setValue = [this] (float hz) { if (setReferenceHz) setReferenceHz (hz); };
    addAndMakeVisible (referenceControl);

    noteLabel.setJustificationType (juce::Justification::centred);
    noteLabel.setFont (makeMontserratBoldFont (96.0f));
    noteLabel.setText ("-", juce::dontSendNotification);
    // The placeholder dash is dimmed to alpha 0x66 until the first tick sets the note colour.
    noteLabel.setColour (juce::Label::textColourId, noteColour.withAlpha ((juce::uint8) 0x66));
    noteLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (noteLabel);

    for (auto* label : { &frequencyLabel, &centsLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setFont (makeMontserratMediumFont (20.0f));
        label->setColour (juce::Label::textColourId, TunerDisplayModel::colourInfo);
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }

    closeButton.setWantsKeyboardFocus (false);
    closeButton.addListener (this);
    addAndMakeVisible (closeButton);

    muteButton.setWantsKeyboardFocus (false);
    muteButton.setLookAndFeel (&muteLookAndFeel);
    muteButton.setClickingTogglesState (true);
    // MUTE starts toggled on without notification, so onMuteChanged is not called during
    // construction.
    muteButton.setToggleState (true, juce::dontSendNotification);
    muteButton.addListener (this);
    addAndMakeVisible (muteButton);

    // A 16 ms period is about 60 ticks a second.
    startTimer (16);
}

TunerComponent::~TunerComponent()
{
    // The timer is stopped first, so no tick runs while the members are torn down.
    stopTimer();
    closeButton.removeListener (this);
    muteButton.removeListener (this);
    muteButton.setLookAndFeel (nullptr);
}

double TunerComponent::now() const
{
    // An injected clock takes precedence; otherwise ticks divided by ticks per second gives
    // seconds.
    if (clock)
        return clock();
    return (double) kestrum::platform::highResolutionTicks() / (double) kestrum::platform::highResolutionTicksPerSecond();
}

void TunerComponent::setFastModeCallbacks (std::function<bool()> getter, std::function<void (bool)> setter)
{
    getFastMode = std::move (getter);
    setFastMode = std::move (setter);
    // The local flag is synced at once, so the title colour is right before the first tick.
    if (getFastMode)
        fastMode = getFastMode();
    updateFastModeLabel();
}

void TunerComponent::updateFastModeLabel()
{
    titleLabel.setColour (juce::Label::textColourId, fastMode ? titleOn : titleOff);
}

//==============================================================================
void TunerComponent::resized()
{
    const auto w = getWidth();
    // Inside an 8 px margin, the bands stack top-down: title 40, note up to 160, frequency up to
    // 30, gap up to 128, cents up to 24. Each band is limited to what remains, so a short card
    // gets zero-height bands. For example, height 400 gives H 384, top 40, note 160, frequency 30,
    // rest 154, gap 128 and cents 24.
    const auto W = juce::jmax (0, w - 16), H = juce::jmax (0, getHeight() - 16);
    const auto top = juce::jmin (H, 40);
    const auto noteH = juce::jmin (H - top, 160);
    const auto freqH = juce::jmin (H - top - noteH, 30);
    const auto rest = H - top - noteH - freqH;
    const auto gap = juce::jmin (rest, 128);
    const auto centsH = juce::jmin (rest - gap, 24);

    // Title, reference and MUTE sit at fixed y 40, whatever the computed bands are.
    titleLabel.setBounds (18, 40, 192, 40);
    referenceControl.setBounds ((w - 96) / 2, 40, 96, 40);
    muteButton.setBounds (w - 128, 40, 96, 40);
    closeButton.setBounds (w - 36, 8, 28, 28);
    noteLabel.setBounds (8, 8 + top, W, noteH);
    // The frequency and cents labels are lifted 8 px into the band above.
    frequencyLabel.setBounds (8, top + noteH - 8, W, freqH);
    centsLabel.setBounds (8, top + noteH + freqH + gap - 8, W, centsH);
}

void TunerComponent::paint (juce::Graphics& g)
{
    paintCard (g, getLocalBounds().toFloat(), makeTunerCardStyle());

    // paint repeats the arithmetic from resized to find the gap band for the scale, so the two
    // must change together.
    const auto W = juce::jmax (0, getWidth() - 16), H = juce::jmax (0, getHeight() - 16);
    const auto top = juce::jmin (H, 40);
    const auto noteH = juce::jmin (H - top, 160);
    const auto freqH = juce::jmin (H - top - noteH, 30);
    const auto gap = juce::jmin (H - top - noteH - freqH, 128);
    // With H 384 the scale starts at y 8 + 40 + 160 + 30 − 10 = 228 and is 128 − 12 = 116 high.
    drawScale (g, { 28, 8 + top + noteH + freqH - 10, juce::jmax (0, W - 40), juce::jmax (0, gap - 12) });
}

void TunerComponent::drawScale (juce::Graphics& g, juce::Rectangle<int> area) const
{
    // Bar 25 of 0–50 is zero cents, and step divides the inner width into 50 intervals.
    constexpr int bars = 51, centreBar = 25;
    const auto top = (float) area.getY() + 6.0f;
    const auto bottom = (float) area.getBottom() - 6.0f;
    const auto left = (float) area.getX() + 20.0f;
    const auto step = juce::jmax (1.0f, ((float) area.getRight() - 20.0f) - left) / 50.0f;
    const auto height = juce::jmax (1.0f, bottom - top);

    auto bar = [&] (int i, float width, juce::Colour colour)
    {
        // Centres are floored and then offset by 0.5, so thin bars land on pixel centres.
        const auto centre = std::floor (left + (float) i * step) + 0.5f;
        g.setColour (colour);
        g.fillRoundedRectangle ({ centre - width * 0.5f, top, width, height }, juce::jmin (width * 0.5f, height * 0.5f));
    };

    const auto liveMix = clamp01 (display.getLiveMix());
    const auto idle = 1.0f - liveMix;
    const auto noNote = display.isNoNoteShown();
    // While a note is shown, the live layer stays at least 0.18, even early in the fade-in.
    const auto live = noNote ? liveMix : juce::jmax (liveMix, 0.18f);
    const auto baseWidth = juce::jmax (1.0f, 2.0f * barHalfWidth);

    if (idle > 0.0005f)
    {
        for (int i = 0; i < bars; ++i)
            bar (i, baseWidth, juce::Colour (0xffbabcbe).withAlpha (idle * 0.3f));
        bar (centreBar, 2.0f * 1.2f * barHalfWidth, TunerDisplayModel::colourCentre.withAlpha (idle));
    }

    if (live > 0.0005f)
    {
        for (int i = 0; i < bars; ++i)
            bar (i, baseWidth, TunerDisplayModel::colourScale.withAlpha (live * 0.05f));
        bar (centreBar, baseWidth, TunerDisplayModel::colourInTune.withAlpha (live * 0.05f));
    }

    const auto v = live * (noNote ? display.getPresence() : 1.0f);
    auto c = display.getNeedleCents();
    if (! std::isfinite (c))
        c = 0.0f;
    // p maps −50…+50 cents onto bars 0…50 at 2 cents per bar, so +10 cents gives p 30; q is the
    // nearest whole bar.
    const auto p = juce::jlimit (0.0f, 50.0f, (c + 50.0f) * 0.5f);
    const auto q = juce::jlimit (0, 50, (int) std::floor (p + 0.5f));
    // Closeness is 1 at 0 cents and 0 at ±4 cents; at 2 cents closeness is 0.5 and s is 0.5.
    const auto closeness = clamp01 (1.0f - std::abs (c) * 0.25f);
    const auto s = closeness * closeness * (3.0f - 2.0f * closeness);

    for (int i = 0; i < bars; ++i)
    {
        // This is a Gaussian over bars with a width of 0.65. G falls below 0.01 beyond about 1.97
        // bars from p, so only a few bars are drawn.
        const auto d = ((float) i - p) / 0.65f;
        const auto G = std::exp (-0.5f * d * d);
        if (G < 0.01f)
            continue;
        auto alpha = G * v;
        // The two bars next to the nearest one are halved, so the needle reads as a single peak.
        if (std::abs (i - q) == 1)
            alpha *= 0.5f;
        // Bars near the needle turn green as the pitch nears zero cents.
        const auto colour = TunerDisplayModel::colourScale.interpolatedWith (TunerDisplayModel::colourInTune, clamp01 (G * 1.25f * s));
        bar (i, juce::jmax (1.0f, 2.0f * barHalfWidth * (1.0f + 0.3f * G)), colour.withAlpha (clamp01 (alpha)));
    }

    // Within ±3 cents the centre bar and its two neighbours are drawn wider in green, with the
    // neighbours at a quarter of the centre's alpha.
    if (std::abs (c) <= 3.0f)
        for (int i = centreBar - 1; i <= centreBar + 1; ++i)
            bar (i, 2.0f * 1.2f * barHalfWidth, TunerDisplayModel::colourInTune.withAlpha (clamp01 (i == centreBar ? v : v * 0.25f)));
}

//==============================================================================
float TunerComponent::HoverFade::advance (bool target, double t)
{
    // A target change restarts the fade from the current value, so a reversal mid-fade carries on
    // from where it was.
    if (target != lastTarget)
    {
        lastTarget = target;
        from = value;
        start = t;
        running = true;
    }

    const auto goal = target ? 1.0f : 0.0f;
    // With no fade running the value snaps to the goal, so a first call with a false target
    // returns 0 at once.
    if (! running)
        return value = goal;

    // With the 0.15 s duration, 0.075 s in gives progress 0.5 and a value halfway from the start.
    const auto progress = (float) ((t - start) / duration);
    if (progress >= 1.0f)
    {
        running = false;
        return value = goal;
    }
    return value = from + (goal - from) * smoothstep (progress);
}

void TunerComponent::timerCallback()
{
    const auto t = now();

    if (getFastMode)
    {
        // The getter is polled every tick, so changes made elsewhere reach the title colour.
        const auto mode = getFastMode();
        if (mode != fastMode)
        {
            fastMode = mode;
            updateFastModeLabel();
        }
    }

    // Hover and flash amounts travel as button properties; MuteLNF reads them, falling back to the
    // highlight flag if absent.
    muteButton.getProperties().set ("orv_muteHoverMix", muteHoverFade.advance (muteButton.isMouseOver (true), t));
    if (muteFlash.running)
    {
        // The click flash decays from 1 to 0 over its 0.15 s duration.
        const auto progress = (float) ((t - muteFlash.start) / muteFlash.duration);
        muteFlash.value = progress >= 1.0f ? 0.0f : 1.0f - smoothstep (progress);
        muteFlash.running = progress < 1.0f;
    }
    muteButton.getProperties().set ("orv_muteClickFlashMix", muteFlash.value);
    referenceControl.getProperties().set ("orv_refHoverMix", refHoverFade.advance (referenceControl.isMouseOver (true), t));

    // Without a provider, the model is stepped with a default Reading.
    display.advance (getReading ? getReading() : Reading {}, t, fastMode);

    noteLabel.setText (display.getShownNoteText(), juce::dontSendNotification);
    noteLabel.setColour (juce::Label::textColourId, noteColour.withAlpha (clamp01 (display.getNoteAlpha())));
    for (auto* label : { &frequencyLabel, &centsLabel })
        label->setColour (juce::Label::textColourId, display.getTextColour());
    frequencyLabel.setText (display.getFrequencyText(), juce::dontSendNotification);
    centsLabel.setText (display.getCentsText(), juce::dontSendNotification);

    repaint();
}

//==============================================================================
void TunerComponent::mouseDown (const juce::MouseEvent& e)
{
    // Only a press whose position lies outside the component's bounds closes it.
    if (! getLocalBounds().contains (e.getEventRelativeTo (this).getPosition()) && onClose)
        onClose();
}

void TunerComponent::mouseUp (const juce::MouseEvent& e)
{
    // The title label ignores mouse clicks, so a release over its bounds arrives here and toggles
    // fast mode.
    if (! titleLabel.getBounds().contains (e.getEventRelativeTo (this).getPosition()))
        return;

    fastMode = ! fastMode;
    if (setFastMode)
        setFastMode (fastMode);
    updateFastModeLabel();
    titleLabel.repaint();
}

void TunerComponent::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
    {
        if (onClose)
            onClose();
        return;
    }

    if (button == &muteButton)
    {
        if (onMuteChanged)
            onMuteChanged (muteButton.getToggleState());
        // Each click restarts the flash at full strength, which the timer then decays.
        muteFlash.start = now();
        muteFlash.running = true;
        muteFlash.value = 1.0f;
        muteButton.repaint();
    }
}

//==============================================================================
void TunerComponent::MuteLNF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                    bool highlighted, bool down)
{
    const auto on = button.getToggleState();
    const auto base = on ? juce::Colour (0xffc1131f) : juce::Colour (0xff383838);
    const auto hover = on ? juce::Colour (0xffd6361f) : juce::Colour (0xff484848);
    const auto& props = button.getProperties();
    const auto mix = props.contains ("orv_muteHoverMix") ? (float) props["orv_muteHoverMix"] : (highlighted ? 1.0f : 0.0f);
    const auto area = button.getLocalBounds().toFloat();

    g.setColour (base.interpolatedWith (hover, clamp01 (mix)));
    g.fillRoundedRectangle (area, 12.0f);

    // While the button is held the flash is full, whatever the timed value is.
    const auto flash = juce::jmax (down ? 1.0f : 0.0f, (float) props.getWithDefault ("orv_muteClickFlashMix", 0.0f));
    if (flash > 0.0005f)
    {
        g.setColour (juce::Colour (0xff7a7a7a).withAlpha (clamp01 (flash * 0.3f)));
        g.fillRoundedRectangle (area, 12.0f);
    }
}

void TunerComponent::MuteLNF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    drawFittedText (g, button.getButtonText(), button.getLocalBounds(), makeMontserratMediumFont (18.0f), juce::Colours::white);
}

//==============================================================================
void TunerComponent::ReferenceControl::refreshFromGetter()
{
    if (getValue)
        value = clampReference (getValue());
}

void TunerComponent::ReferenceControl::commit (float newValue)
{
    // Every write is clamped before it reaches the setter and the shown value.
    value = clampReference (newValue);
    if (setValue)
        setValue (value);
    repaint();
}

void TunerComponent::ReferenceControl::mouseDown (const juce::MouseEvent& e)
{
    refreshFromGetter();
    dragging = true;
    dragStartY = e.getPosition().y;
    dragStartValue = value;
    repaint();
}

void TunerComponent::ReferenceControl::mouseDrag (const juce::MouseEvent& e)
{
    // The offset counts from the drag start at −0.125 Hz per pixel, rounded to whole hertz: 440
    // dragged up 24 px gives 443.
    commit (dragStartValue + (float) juce::roundToInt ((float) (e.getPosition().y - dragStartY) * -0.125f));
}

void TunerComponent::ReferenceControl::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    // The final value is committed again on release, so the setter sees the settled pitch.
    commit (value);
}

void TunerComponent::ReferenceControl::mouseDoubleClick (const juce::MouseEvent&)
{
    commit (defaultReferenceHz);
}

void TunerComponent::ReferenceControl::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Only the wheel direction counts; each event moves the pitch by exactly 1 Hz.
    if (wheel.deltaY > 0.0f)
        commit (value + 1.0f);
    else if (wheel.deltaY < 0.0f)
        commit (value - 1.0f);
}

bool TunerComponent::ReferenceControl::hitTest (int x, int y)
{
    // The whole rectangle accepts clicks.
    return x >= 0 && x < getWidth() && y >= 0 && y < getHeight();
}

void TunerComponent::ReferenceControl::paint (juce::Graphics& g)
{
    // While dragging, the getter is not consulted, so the shown value follows the drag.
    if (! dragging)
        refreshFromGetter();

    const auto& props = getProperties();
    const auto mix = props.contains ("orv_refHoverMix") ? (float) props["orv_refHoverMix"] : (isMouseOver() ? 1.0f : 0.0f);
    const auto area = getLocalBounds().toFloat();
    const auto text = "A: " + juce::String (juce::roundToInt (value)) + " Hz";

    if (dragging)
    {
        g.setColour (referenceBlue);
        g.fillRoundedRectangle (area, 12.0f);
        drawFittedText (g, text, getLocalBounds(), makeMontserratMediumFont (18.0f), juce::Colours::white);
        return;
    }

    if (mix > 0.0005f)
    {
        g.setColour (referenceBlue.withAlpha (clamp01 (mix) * 0.5f));
        g.fillRoundedRectangle (area, 12.0f);
    }
    drawFittedText (g, text, getLocalBounds(), makeMontserratMediumFont (18.0f), referenceBlue);
}
