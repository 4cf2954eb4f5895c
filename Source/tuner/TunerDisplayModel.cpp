/*
 * Turns raw tuner readings into what the card shows. advance is called once per display tick. It
 * marks a reading stale when no note is present or the reading is too old. After a grace period it
 * enters the no-note state, where the needle decays and presence fades; otherwise it eases the
 * needle towards the compressed cents. updateLiveMix, updateNoteText and updateTexts then derive
 * the scale mix, the crossfaded note letter and the strings, in that order. Fast mode lengthens
 * the grace and fade times, shortens the note crossfade and speeds the needle.
 */
#include "TunerDisplayModel.h"

#include <cmath>

const juce::Colour TunerDisplayModel::colourScale { 0xff3399ff };
const juce::Colour TunerDisplayModel::colourInTune { 0xff00e676 };
const juce::Colour TunerDisplayModel::colourCentre { 0xffff4040 };
const juce::Colour TunerDisplayModel::colourInfo { 0xff669bbc };

float TunerDisplayModel::clamp01 (float v) noexcept
{
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
}

float TunerDisplayModel::smoothstep (float t) noexcept
{
    t = clamp01 (t);
    return t * t * (3.0f - 2.0f * t);
}

float TunerDisplayModel::compressCents (float x) noexcept
{
    // Beyond ±45 the value approaches ±50 without reaching it: 55 gives 45 + 50/15 ≈ 48.33.
    const auto a = std::abs (x);
    if (a <= 45.0f)
        return x;
    const auto over = a - 45.0f;
    return std::copysign (45.0f + 5.0f * over / (over + 5.0f), x);
}

void TunerDisplayModel::advance (TunerReading r, double now, bool fastMode)
{
    const auto graceSeconds = fastMode ? 0.32 : 0.25;
    const auto presenceFadeSeconds = fastMode ? 0.38 : 0.3;
    const auto smallRate = fastMode ? 0.1f : 0.07f;
    const auto largeRate = fastMode ? 0.18f : 0.12f;

    // A zero or negative timestamp is treated as now, so such readings are never stale by age.
    if (r.timestampSeconds <= 0.0)
        r.timestampSeconds = now;
    reading = r;

    stale = ! reading.notePresent || now - reading.timestampSeconds > staleAfterSeconds;
    if (! stale)
        lastLiveTime = now;

    // No-note starts only after staleness has lasted graceSeconds since the last live tick.
    const auto noNote = stale && now - lastLiveTime >= graceSeconds;
    if (noNote)
    {
        // The needle loses 7 % per tick towards zero.
        needleCents *= 0.93f;
        displayCents = needleCents;
        if (! noNoteFadeStarted)
        {
            noNoteFadeStart = now;
            // The fade starts from the current presence, or from 1 if presence is already 0.
            noNoteFadeFrom = presence <= 0.0f ? 1.0f : presence;
        }
        presence = (1.0f - smoothstep ((float) ((now - noNoteFadeStart) / presenceFadeSeconds))) * noNoteFadeFrom;
    }
    else
    {
        const auto x = compressCents (reading.cents);
        if (std::isfinite (x))
            needleCents += (x - needleCents) * (std::abs (x) < 4.0f ? smallRate : largeRate);
        displayCents = juce::jlimit (-50.0f, 50.0f, needleCents);
        presence = 1.0f;
    }

    if (! std::isfinite (displayCents))
        displayCents = 0.0f;
    if (! std::isfinite (needleCents))
        needleCents = displayCents;

    const auto changed = noNoteShown != noNote;
    // noNoteFadeStarted mirrors noNote, so the first no-note tick records the fade start and
    // leaving no-note resets it.
    noNoteShown = noNoteFadeStarted = noNote;

    updateLiveMix (changed, now);
    updateNoteText (now, fastMode);

    // Entering ±1 cent while live stamps inTuneSince; updateTexts uses that stamp to flash the
    // accent colour.
    if (! stale && std::abs (needleCents) <= 1.0f)
    {
        if (! inTune)
            inTuneSince = now;
        inTune = true;
    }
    else
    {
        inTune = false;
    }

    updateTexts (now);
}

void TunerDisplayModel::updateLiveMix (bool noNoteChanged, double now)
{
    if (noNoteChanged)
        liveFade = { liveMix, liveMix, noNoteShown ? 0.0f : 1.0f, now, noNoteShown ? 0.3 : 0.1, true };

    if (liveFade.running)
    {
        const auto t = (float) ((now - liveFade.start) / liveFade.duration);
        if (t >= 1.0f)
        {
            liveFade.running = false;
            liveFade.value = liveFade.to;
        }
        else
        {
            liveFade.value = liveFade.from + (liveFade.to - liveFade.from) * smoothstep (t);
        }
        liveMix = liveFade.value;
    }
    else
    {
        liveMix = noNoteShown ? 0.0f : 1.0f;
    }
}

void TunerDisplayModel::updateNoteText (double now, bool fastMode)
{
    const auto crossFadeSeconds = fastMode ? 0.1 : 0.13;

    // While stale but still within the grace period, neither the next text nor the brightness
    // changes, so the last note is held.
    if (! stale)
    {
        nextNoteText = tunerNoteLetter (reading.midiNote);
        targetBrightness = 1.0f;
    }
    else if (noNoteShown)
    {
        nextNoteText = "-";
        targetBrightness = 0.4f;
    }

    const auto t = (float) ((now - noteFadeStart) / crossFadeSeconds);
    // In state 0 the text is steady, in state 1 the old text fades out, and in state 2 the new one
    // fades in. Text and brightness swap at the bottom of the fade.
    switch (noteFadeState)
    {
        case 0:
            noteAlpha = 1.0f;
            if (nextNoteText != shownNoteText || ! juce::approximatelyEqual (targetBrightness, noteBrightness))
            {
                noteFadeState = 1;
                noteFadeStart = now;
            }
            break;
        case 1:
            noteAlpha = 1.0f - smoothstep (t);
            if (t >= 1.0f)
            {
                shownNoteText = nextNoteText;
                noteBrightness = targetBrightness;
                noteFadeState = 2;
                noteFadeStart = now;
            }
            break;
        default:
            noteAlpha = smoothstep (t);
            if (t >= 1.0f)
            {
                noteAlpha = 1.0f;
                noteFadeState = 0;
            }
            break;
    }
}

void TunerDisplayModel::updateTexts (double now)
{
    // The accent is green for 0.15 s after the needle enters tune.
    const auto flashing = inTuneSince > 0.0 && now - inTuneSince <= 0.15;
    const auto accent = flashing ? colourInTune : colourInfo;

    // During the grace period the texts and colour keep their previous values.
    if (! stale)
    {
        frequencyText = reading.frequency > 0.0f ? juce::String (juce::roundToInt (reading.frequency)) + " Hz" : juce::String();
        const auto cents = juce::roundToInt (displayCents);
        // Zero shows as "+0 Cents", because only negative values lack the plus sign.
        centsText = (cents >= 0 ? "+" : "") + juce::String (cents) + " Cents";
        textColour = accent;
    }
    else if (noNoteShown)
    {
        frequencyText = {};
        centsText = {};
        textColour = colourInfo;
    }
}
