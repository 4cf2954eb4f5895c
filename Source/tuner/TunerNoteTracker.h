#pragma once

#include "TunerResult.h"

#include <array>

// Turns the tuner's per-frame pitch estimates into a steady reading: acquires a note, holds it
// with hysteresis, switches only on confirmed evidence, follows slow drifts into the neighbouring
// note and smooths the cents. Every counter counts samples and grows by one hop per frame.
class TunerNoteTracker
{
public:
    // Sizes the smoothing and hold lengths for frames of hopSize samples at sampleRate, and
    // clears everything.
    void prepare (double sampleRate, int hopSize);

    // Clears the lock, smoothing and switching state before the analysis starts again. The cents
    // history and the no-detection time stay (the next lock resets the former).
    void resetForStart() noexcept;

    // One analysed frame: pitch f in Hz (0 = none), its confidence from 0 to 1 and the input level
    // from 0 to 1. Returns the record to publish; the caller stamps the time.
    TunerResult processFrame (float f, float confidence, float level, bool fastMode, float referenceHz) noexcept;

    // The input has been silent for this long (frames of silence publish no pitch at all).
    void applySilence (double silenceSeconds) noexcept;

    int getLockedNote() const noexcept { return lockedNote; }

private:
    struct FrameParameters
    {
        float presence, minimumLevel, hysteresisCents;
        double acquisitionTime, switchTime, driftEdgeTime, driftStableTime;
        float driftThresholdCents;
        double driftBlockTime, dampingTime;
        float quickCoef, slowCoef;
        int holdLength;
        double acquisitionCooldown, switchCooldown, driftCooldown;
    };

    FrameParameters parametersFor (bool fastMode, bool locked, float f) const noexcept;
    int samplesFor (double seconds) const noexcept;
    bool reached (int counter, double seconds) const noexcept;
    void clearSwitch() noexcept;
    void clearRings() noexcept;
    void lockOnto (int note, double cooldownSeconds, float centsOfNote) noexcept;
    void decreaseCounter (int& counter) const noexcept;

    TunerResult frameWithoutDetection (float confidence, float level, const FrameParameters&) noexcept;
    int nearestNote (float f, float referenceHz, float hysteresisCents) const noexcept;
    bool acquire (int note, float confidence, const FrameParameters&, float f, float referenceHz) noexcept;
    bool followSwitch (int note, float confidence, const FrameParameters&, float f, float referenceHz) noexcept;
    float continuousCents (float cents, bool justLocked) noexcept;
    void restartCentsHistory (float cents, bool smoothed) noexcept;
    float medianCents (float cents, float f) noexcept;
    bool smoothCents (float cents, float confidence, bool fastMode, const FrameParameters&) noexcept;
    void followDrift (float confidence, const FrameParameters&, float f, float referenceHz) noexcept;

    double sampleRate = 44100.0;
    int hopSize = 384;

    float quickCoefFast = 0, slowCoefFast = 0, quickCoefNormal = 0, slowCoefNormal = 0;

    int lockedNote = -1;
    int candidateNote = -1, candidateHistory = 0, candidateSamples = 0;
    int switchNote = -1, switchHistory = 0, switchSamples = 0;
    int cooldownSamples = 0, edgeSamples = 0, driftBlockSamples = 0, stableSamples = 0, dampSamples = 0;
    int noDetectSamples = 0;
    int holdSamplesNormal = 0, holdCountdown = 0;
    TunerResult lastResult;

    std::array<float, 5> centsRing {};
    int centsRingIndex = 0, centsRingCount = 0;
    std::array<float, 3> medianRing {};
    int medianRingIndex = 0, medianRingCount = 0;

    bool smoothInitialised = false;
    float smoothedCents = 0, displayCents = 0;
};
