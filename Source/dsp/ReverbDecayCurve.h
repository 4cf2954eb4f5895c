#pragma once

// The reverb core's decay model: the curve from a normalised decay amount to seconds, its
// inverse, the loop-length independent shape value and the two loop gains with their caps.
// Kept as free functions so the rack unit can aim a core at a wanted decay time.

// Decay time in seconds for a normalised amount (0..1): a power curve through
// (0, min), (0.5, mid) and (1, max).
float reverbDecaySeconds (float amount, float minSeconds, float midSeconds, float maxSeconds) noexcept;

// The inverse of reverbDecaySeconds: the amount that gives the wanted decay time.
float decayTimeToNormalised (float seconds, float minSeconds, float midSeconds, float maxSeconds) noexcept;

// A 0..1 value that follows the 60 dB pass count of a loop gain between 0.7 and 0.98;
// amounts 0, 0.5 and 1 give 0, 0.5 and 1.
float decayShape (float amount) noexcept;

struct ReverbLoopGains
{
    float high = 0.0f; // loop gain of the band above the crossover
    float low = 0.0f;  // loop gain of the band below it
};

struct ReverbLoopGainInputs
{
    float decaySeconds = 1.0f;   // from reverbDecaySeconds
    float shape = 0.5f;          // from decayShape
    float amount = 0.5f;         // normalised decay amount
    float loopSeconds = 0.05f;   // loop length
    float damping = 0.3f;
    float lowDecayRatio = 1.6f;
    float minFeedback = 0.0f;
    float maxFeedback = 0.85f;
};

// Loop gains for a wanted decay, clamped to the feedback range so the tank stays stable
// whatever the decay time asks for.
ReverbLoopGains reverbLoopGains (const ReverbLoopGainInputs&) noexcept;
