#pragma once

#include "TunerReading.h"

#include <juce_graphics/juce_graphics.h>

// What the tuner overlay shows, advanced once per 16 ms tick from the latest reading: the needle
// with its soft compression past 45 cents, the live / grace / no-note states with their fades,
// the note letter's cross-fade, the short in-tune flash and the two texts. Times are seconds of
// the tuner's high-resolution clock, passed in so tests can drive it.
class TunerDisplayModel
{
public:
    static constexpr double staleAfterSeconds = 0.35;

    void advance (TunerReading reading, double now, bool fastMode);

    // Needle position in cents as steered towards the reading (beyond ±45 compressed).
    static float compressCents (float cents) noexcept;

    const TunerReading& current() const noexcept { return reading; }
    float getNeedleCents() const noexcept { return needleCents; }
    float getDisplayCents() const noexcept { return displayCents; }
    float getPresence() const noexcept { return presence; }
    bool isNoNoteShown() const noexcept { return noNoteShown; }
    bool isStale() const noexcept { return stale; }
    float getLiveMix() const noexcept { return liveMix; }
    bool isInTune() const noexcept { return inTune; }

    const juce::String& getShownNoteText() const noexcept { return shownNoteText; }
    float getNoteAlpha() const noexcept { return noteBrightness * noteAlpha; }

    const juce::String& getFrequencyText() const noexcept { return frequencyText; }
    const juce::String& getCentsText() const noexcept { return centsText; }
    juce::Colour getTextColour() const noexcept { return textColour; }

    static const juce::Colour colourScale, colourInTune, colourCentre, colourInfo;

private:
    struct Fade
    {
        float value = 0.0f, from = 0.0f, to = 0.0f;
        double start = 0.0, duration = 0.1;
        bool running = false;
    };

    static float smoothstep (float t) noexcept;
    static float clamp01 (float v) noexcept;

    void updateLiveMix (bool noNoteChanged, double now);
    void updateNoteText (double now, bool fastMode);
    void updateTexts (double now);

    TunerReading reading;
    bool stale = true;
    float needleCents = 0.0f, displayCents = 0.0f;
    double lastLiveTime = 0.0;
    bool inTune = false;
    double inTuneSince = -1.0;
    float presence = 0.0f;
    bool noNoteShown = true, noNoteFadeStarted = true;
    double noNoteFadeStart = 0.0;
    float noNoteFadeFrom = 1.0f;
    Fade liveFade;
    float liveMix = 0.0f;

    juce::String shownNoteText { "-" }, nextNoteText { "-" };
    float noteAlpha = 1.0f, noteBrightness = 0.35f, targetBrightness = 0.35f;
    int noteFadeState = 0; // 0 idle, 1 fading out, 2 fading in
    double noteFadeStart = 0.0;

    juce::String frequencyText, centsText;
    juce::Colour textColour = colourInfo;
};
