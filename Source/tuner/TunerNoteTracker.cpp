/*
 * Turns one pitch estimate per frame into a locked note and a smoothed cents reading. A frame
 * counts only if frequency, confidence and level pass the mode's thresholds; otherwise the last
 * result is held briefly, and after 0.2 s of misses the lock drops. Without a lock, a candidate
 * note must be confirmed for the acquisition time. With a lock, a different note must be confirmed
 * for the switch time outside the cool-down, or a bend held past the edge moves the lock by drift.
 * Cents pass through slip correction, median filtering and adaptive smoothing. Every counter is
 * kept in analysis samples and advances by one hop per frame.
 */
#include "TunerNoteTracker.h"

#include <algorithm>
#include <cmath>

namespace
{
float clamp01 (float v) noexcept { return std::min (1.0f, std::max (0.0f, v)); }

// Three of the last four frames set their bit.
bool isConfirmed (int history) noexcept
{
    // Bit patterns of the four-bit history with at least three bits set: 13 (1101) passes, 9
    // (1001) fails.
    return history == 7 || history == 11 || history == 13 || history == 14 || history == 15;
}

float medianOfThree (float a, float b, float c) noexcept
{
    // For example, (5, 1, 3): min(5, 1) = 1, then min(max(5, 1), 3) = 3, and max(1, 3) = 3.
    return std::max (std::min (a, b), std::min (std::max (a, b), c));
}

float centsTo (float f, int note, float referenceHz) noexcept
{
    // Note 69 sits at the reference. For example, with 440 Hz, note 57 is 220 Hz, and f = 222 Hz
    // gives 1200·log2(222/220) ≈ +15.7 cents.
    const auto noteHz = referenceHz * std::pow (2.0f, (float) (note - 69) / 12.0f);
    return 1200.0f * std::log2 (f / noteHz);
}
} // namespace

void TunerNoteTracker::prepare (double rate, int hop)
{
    sampleRate = rate > 0.0 ? rate : 44100.0;
    hopSize = std::max (1, hop);

    // One-pole decay per frame. With a 384-sample hop at 48 kHz (8 ms), tau 0.127 s gives
    // exp(-0.063) ≈ 0.939.
    const auto coefficient = [this] (float tau) { return std::exp (-((float) hopSize / (float) sampleRate) / tau); };
    quickCoefFast = coefficient (0.127f);
    slowCoefFast = coefficient (0.288f);
    quickCoefNormal = coefficient (0.14f);
    slowCoefNormal = coefficient (0.317f);
    holdSamplesNormal = samplesFor (0.055);

    resetForStart();
    // Beyond resetForStart, prepare also clears the cents ring, the shown cents and the miss
    // counter.
    centsRing = {};
    centsRingIndex = centsRingCount = 0;
    displayCents = 0.0f;
    noDetectSamples = 0;
}

void TunerNoteTracker::resetForStart() noexcept
{
    smoothInitialised = false;
    smoothedCents = 0.0f;
    holdCountdown = 0;
    lockedNote = -1;
    candidateNote = -1;
    candidateHistory = candidateSamples = 0;
    clearSwitch();
    cooldownSamples = edgeSamples = driftBlockSamples = stableSamples = dampSamples = 0;
    medianRing = {};
    medianRingIndex = medianRingCount = 0;
    lastResult = {};
}

int TunerNoteTracker::samplesFor (double seconds) const noexcept
{
    return (int) std::lround (sampleRate * seconds);
}

bool TunerNoteTracker::reached (int counter, double seconds) const noexcept
{
    // Compares a sample count with a duration at the analysis rate.
    return (double) counter / sampleRate >= seconds;
}

void TunerNoteTracker::clearSwitch() noexcept
{
    switchNote = -1;
    switchHistory = switchSamples = 0;
}

// Takes a new note: fresh smoothing and counters, and a cool-down before the next change.
void TunerNoteTracker::lockOnto (int note, double cooldownSeconds, float centsOfNote) noexcept
{
    lockedNote = note;
    clearSwitch();
    cooldownSamples = samplesFor (cooldownSeconds);
    edgeSamples = driftBlockSamples = stableSamples = dampSamples = 0;
    smoothInitialised = false;
    smoothedCents = 0.0f;
    clearRings();
    displayCents = centsOfNote;
}

void TunerNoteTracker::clearRings() noexcept
{
    centsRingIndex = centsRingCount = 0;
    medianRingIndex = medianRingCount = 0;
}

void TunerNoteTracker::decreaseCounter (int& counter) const noexcept
{
    // Counts down by one hop per frame and stops at zero.
    counter = std::max (0, counter - hopSize);
}

TunerNoteTracker::FrameParameters TunerNoteTracker::parametersFor (bool fastMode, bool locked, float f) const noexcept
{
    FrameParameters p {};
    p.minimumLevel = locked ? 0.05f : 0.09f;

    if (fastMode)
    {
        // Notes from 180 to 235 Hz get shorter acquisition, switch and drift times.
        const auto lowBand = f >= 180.0f && f < 235.0f;
        p.presence = locked ? 0.52f : 0.58f;
        p.hysteresisCents = 6.0f;
        p.acquisitionTime = lowBand ? 0.0328 : 0.04;
        p.switchTime = lowBand ? 0.0714 : 0.085;
        p.driftEdgeTime = lowBand ? 0.1408 : 0.16;
        p.driftStableTime = lowBand ? 0.063 : (f >= 235.0f ? 0.09 : 0.07);
        p.driftThresholdCents = 54.0f;
        p.driftBlockTime = 0.14;
        p.dampingTime = 0.0;
        p.quickCoef = quickCoefFast;
        p.slowCoef = slowCoefFast;
        p.holdLength = samplesFor (0.03);
        p.acquisitionCooldown = 0.06;
        p.switchCooldown = 0.06;
        p.driftCooldown = 0.075;
    }
    else
    {
        p.presence = locked ? 0.40f : 0.45f;
        p.hysteresisCents = 8.6f;
        p.acquisitionTime = 0.126;
        p.switchTime = 0.184;
        p.driftEdgeTime = 0.125;
        p.driftStableTime = 0.095;
        p.driftThresholdCents = 51.5f;
        p.driftBlockTime = 0.207;
        p.dampingTime = 0.115;
        p.quickCoef = quickCoefNormal;
        p.slowCoef = slowCoefNormal;
        p.holdLength = holdSamplesNormal;
        p.acquisitionCooldown = 0.12;
        p.switchCooldown = 0.16;
        p.driftCooldown = 0.12;
    }

    return p;
}

TunerResult TunerNoteTracker::frameWithoutDetection (float confidence, float level, const FrameParameters& p) noexcept
{
    TunerResult result;

    // A locked note is held for a short while, its confidence fading, so one missed frame does not
    // blank the display.
    if (lockedNote >= 0 && holdCountdown > 0)
    {
        decreaseCounter (holdCountdown);
        result = lastResult;
        result.notePresent = true;
        // Confidence fades linearly with the remaining hold. For example, a 1440-sample hold (0.03
        // s at 48 kHz) cut by one 384-sample hop leaves 1056, scaling confidence by about 0.73.
        result.confidence = p.holdLength > 0 ? clamp01 (lastResult.confidence * (float) holdCountdown / (float) p.holdLength) : 0.0f;
        result.level = level;
    }
    else
    {
        result.confidence = confidence;
        result.level = level;
    }

    // At 48 kHz with a 384-sample hop, the 0.2 s limit below is reached after 25 consecutive
    // misses.
    noDetectSamples += hopSize;
    edgeSamples = driftBlockSamples = stableSamples = dampSamples = 0;
    medianRingIndex = medianRingCount = 0;
    clearSwitch();

    // A long run of misses drops the lock altogether.
    if (reached (noDetectSamples, 0.2))
    {
        lockedNote = candidateNote = -1;
        centsRingCount = 0;
        holdCountdown = 0;
        lastResult = {};
        candidateHistory = candidateSamples = 0;
        cooldownSamples = 0;
        // Only the level survives a dropped lock.
        result = {};
        result.level = level;
    }

    return result;
}

int TunerNoteTracker::nearestNote (float f, float referenceHz, float hysteresisCents) const noexcept
{
    // Rounds to the nearest MIDI note; 440 Hz at a 440 Hz reference gives 69.
    auto note = std::clamp ((int) std::floor (12.0f * std::log2 (f / referenceHz) + 69.0f + 0.5f), 0, 127);
    auto deviation = centsTo (f, note, referenceHz);

    if (deviation <= -50.0f)
    {
        note -= 1;
        deviation += 100.0f;
    }

    if (deviation >= 50.0f)
        note += 1;

    note = std::clamp (note, 0, 127);

    // Stay on the locked note a little past the half-way point to its neighbour.
    if (lockedNote >= 0 && std::abs (note - lockedNote) == 1)
    {
        const auto fromLocked = centsTo (f, lockedNote, referenceHz);

        if ((note > lockedNote && fromLocked < 50.0f + hysteresisCents) || (note < lockedNote && fromLocked > -50.0f - hysteresisCents))
            note = lockedNote;
    }

    return note;
}

bool TunerNoteTracker::acquire (int note, float confidence, const FrameParameters& p, float f, float referenceHz) noexcept
{
    if (candidateNote != note)
    {
        candidateNote = note;
        candidateHistory = candidateSamples = 0;
    }

    // Shifts in one bit per frame, set when confidence clears presence by 0.05; masking keeps the
    // last four frames.
    candidateHistory = ((candidateHistory << 1) | (confidence > p.presence + 0.05f ? 1 : 0)) & 15;
    candidateSamples += hopSize;

    // For example, the fast mode's 0.04 s is 1920 samples at 48 kHz, which is five 384-sample
    // frames.
    if (! (isConfirmed (candidateHistory) && reached (candidateSamples, p.acquisitionTime)))
        return false;

    const auto acquired = candidateNote;
    candidateNote = -1;
    candidateHistory = candidateSamples = 0;
    lockOnto (acquired, p.acquisitionCooldown, centsTo (f, acquired, referenceHz));
    return true;
}

bool TunerNoteTracker::followSwitch (int note, float confidence, const FrameParameters& p, float f, float referenceHz) noexcept
{
    if (note == lockedNote)
    {
        clearSwitch();
        // Counts how long the lock has held unchanged; followDrift requires this.
        stableSamples += hopSize;
        return false;
    }

    // Another note must be confirmed for a while, outside the cool-down, before the lock moves.
    stableSamples = 0;

    if (switchNote != note)
    {
        switchNote = note;
        switchHistory = switchSamples = 0;
    }

    // A switch needs a stricter margin (0.075) than acquisition (0.05).
    switchHistory = ((switchHistory << 1) | (confidence > p.presence + 0.075f ? 1 : 0)) & 15;
    switchSamples += hopSize;

    if (! (isConfirmed (switchHistory) && reached (switchSamples, p.switchTime) && cooldownSamples == 0))
        return false;

    lockOnto (switchNote, p.switchCooldown, centsTo (f, switchNote, referenceHz));
    return true;
}

float TunerNoteTracker::continuousCents (float cents, bool justLocked) noexcept
{
    const auto hasHistory = centsRingCount > 0 || smoothInitialised;

    // A jump of more than 75 cents from the shown value is taken as a slip, and the ±100 or ±200
    // shift closest to the shown value is kept. For example, shown 10 with new cents 108 gives 8.
    // With no history the reference is the value itself, so it stays unchanged.
    if (justLocked || (hasHistory && std::abs (cents - displayCents) > 75.0f))
    {
        // Keep the reading continuous across an octave or neighbour slip of the estimate.
        const auto reference = hasHistory ? displayCents : cents;
        auto bestValue = cents;

        for (const auto candidate : { cents, cents - 200.0f, cents - 100.0f, cents + 100.0f, cents + 200.0f })
            if (std::abs (candidate - reference) < std::abs (bestValue - reference))
                bestValue = candidate;

        cents = bestValue;

        if (justLocked)
            restartCentsHistory (cents, false);
    }

    return cents;
}

void TunerNoteTracker::restartCentsHistory (float cents, bool smoothed) noexcept
{
    centsRing[0] = cents;
    centsRingIndex = 1;
    centsRingCount = 1;
    smoothInitialised = smoothed;
    smoothedCents = smoothed ? cents : 0.0f;
    displayCents = cents;
}

float TunerNoteTracker::medianCents (float cents, float f) noexcept
{
    centsRing[(size_t) centsRingIndex] = cents;
    centsRingIndex = (centsRingIndex + 1) % (int) centsRing.size();
    centsRingCount = std::min (centsRingCount + 1, (int) centsRing.size());

    // Adding 10 keeps the left operand of the modulo non-negative.
    const auto recent = [this] (int age) { return centsRing[(size_t) ((centsRingIndex - 1 - age + 10) % 5)]; };
    auto median = centsRingCount >= 3 ? medianOfThree (recent (0), recent (1), recent (2))
                : (centsRingCount == 2 ? std::max (recent (0), recent (1)) : recent (0));

    // The middle strings' estimates jitter most: a second median over the last three medians.
    if (f >= 235.0f && f <= 370.0f)
    {
        medianRing[(size_t) medianRingIndex] = median;
        medianRingIndex = (medianRingIndex + 1) % 3;
        medianRingCount = std::min (medianRingCount + 1, 3);

        if (medianRingCount == 3)
            median = medianOfThree (medianRing[0], medianRing[1], medianRing[2]);
    }
    else
    {
        // Leaving the band discards the second median's history.
        medianRingIndex = medianRingCount = 0;
    }

    return median;
}

bool TunerNoteTracker::smoothCents (float cents, float confidence, bool fastMode, const FrameParameters& p) noexcept
{
    // Adaptive smoothing: quick on big moves and confident frames, slow otherwise.
    const auto previous = displayCents;
    // A move of 12 cents or more counts as a full jump.
    auto jump = clamp01 (std::abs (cents - previous) / 12.0f);
    auto sureness = clamp01 ((confidence - p.presence) / (1.0f - p.presence));

    // In fast mode, notes 59 to 64 move at most 3.5 cents per frame once initialised, and weigh
    // sureness and jump less.
    if (fastMode && lockedNote >= 59 && lockedNote <= 64)
    {
        if (smoothInitialised)
            cents = previous + std::clamp (cents - previous, -3.5f, 3.5f);
        sureness *= 0.15f;
        jump *= 0.85f;
    }
    else
    {
        sureness *= 0.35f;
        jump *= 0.65f;
    }

    // Capped at 0.9, so the quick coefficient never fully replaces the slow one. For example,
    // sureness 0.175 plus jump 0.325 gives quickShare 0.45.
    const auto quickShare = clamp01 (sureness + jump) * 0.9f;
    const auto coefficient = (1.0f - quickShare) * p.slowCoef + quickShare * p.quickCoef;

    if (! smoothInitialised)
    {
        // Seeding makes the first smoothed value equal to the input.
        smoothedCents = cents;
        smoothInitialised = true;
    }

    smoothedCents = (1.0f - coefficient) * cents + coefficient * smoothedCents;

    auto shown = smoothedCents;
    const auto damped = ! fastMode && dampSamples > 0;

    // Just after a note change the normal mode holds the needle back.
    if (damped)
        shown = ((shown - previous) * 0.24f + previous) * (1.0f - 0.069f);

    displayCents = shown;
    return damped;
}

void TunerNoteTracker::followDrift (float confidence, const FrameParameters& p, float f, float referenceHz) noexcept
{
    // Counts how long a confident reading stays at or beyond ±49.5 cents.
    if (std::abs (displayCents) >= 49.5f && confidence > p.presence + 0.05f)
        edgeSamples += hopSize;
    else
        edgeSamples = 0;

    // A slow bend held past the edge moves the lock to the neighbour.
    if (! (cooldownSamples == 0 && driftBlockSamples == 0 && dampSamples == 0 && switchNote < 0
           && reached (stableSamples, p.driftStableTime) && reached (edgeSamples, p.driftEdgeTime)
           && std::abs (displayCents) >= p.driftThresholdCents))
        return;

    // Moves to the neighbour in the direction of the deviation. At note 0 or 127 the clamp leaves
    // the target unchanged, and nothing moves.
    const auto target = std::clamp (lockedNote + (displayCents > 0.0f ? 1 : -1), 0, 127);

    if (target != lockedNote)
    {
        lockedNote = target;
        clearSwitch();
        cooldownSamples = samplesFor (p.driftCooldown);
        driftBlockSamples = samplesFor (p.driftBlockTime);
        stableSamples = dampSamples = 0;
        clearRings();
        // Smoothed restart, so the smoother continues from the cents relative to the new note.
        restartCentsHistory (centsTo (f, lockedNote, referenceHz), true);
    }

    edgeSamples = 0;
}

TunerResult TunerNoteTracker::processFrame (float f, float confidence, float level, bool fastMode, float referenceHz) noexcept
{
    const auto p = parametersFor (fastMode, lockedNote >= 0, f);
    const auto detecting = f > 0.0f && confidence > p.presence && level >= p.minimumLevel;

    if (! detecting)
        return frameWithoutDetection (confidence, level, p);

    // A detecting frame ends any run of misses.
    noDetectSamples = 0;

    const auto note = nearestNote (f, referenceHz, p.hysteresisCents);
    bool justLocked = false;

    if (lockedNote < 0)
    {
        if (! acquire (note, confidence, p, f, referenceHz))
        {
            TunerResult pending;
            pending.confidence = confidence;
            pending.level = level;
            return pending;
        }

        justLocked = true;
    }

    // Runs after a fresh acquisition, so its cool-down already shrinks in this frame.
    decreaseCounter (cooldownSamples);
    decreaseCounter (driftBlockSamples);
    decreaseCounter (dampSamples);

    // Damping starts whenever the estimate's note differs from the lock; in fast mode the damping
    // time is zero.
    if (note != lockedNote)
        dampSamples = std::max (dampSamples, samplesFor (p.dampingTime));

    // followSwitch comes first in the expression so it runs on every frame regardless of
    // justLocked.
    justLocked = followSwitch (note, confidence, p, f, referenceHz) || justLocked;

    const auto cents = continuousCents (centsTo (f, lockedNote, referenceHz), justLocked);
    const auto damped = smoothCents (medianCents (cents, f), confidence, fastMode, p);
    followDrift (confidence, p, f, referenceHz);

    // While damped, the reported cents are held within ±35.
    const auto limit = damped ? 35.0f : 80.0f;

    TunerResult result;
    result.notePresent = true;
    result.frequencyHz = f;
    result.midiNote = lockedNote;
    result.cents = std::clamp (displayCents, -limit, limit);
    result.confidence = confidence;
    result.level = level;

    lastResult = result;
    // Every detecting frame refills the hold used by frameWithoutDetection.
    holdCountdown = p.holdLength;
    return result;
}

void TunerNoteTracker::applySilence (double silenceSeconds) noexcept
{
    // Below 0.25 s nothing changes. Up to 0.4 s the drift and switch state is cleared but the lock
    // is kept. From 0.4 s the lock and candidate are dropped as well.
    if (silenceSeconds < 0.25)
        return;

    edgeSamples = driftBlockSamples = stableSamples = dampSamples = 0;
    clearSwitch();

    if (silenceSeconds >= 0.4)
    {
        lockedNote = candidateNote = -1;
        centsRingCount = 0;
        noDetectSamples = 0;
        candidateHistory = candidateSamples = 0;
        cooldownSamples = 0;
    }
}
