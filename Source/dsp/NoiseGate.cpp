/*
 * Gates the signal on a one-pole power detector, with hysteresis between an open level and a close
 * level 6 dB lower, plus a hold. A gain follows the open or closed target, with a fast attack and
 * a slower release. The result is crossfaded with the dry signal by an enable ramp, so switching
 * the gate on or off glides. prepare calls reset before setTimeConstants because reset zeroes the
 * coefficients.
 */
#include "NoiseGate.h"

namespace kestrum::amp
{
void NoiseGate::prepare (double sampleRate)
{
    enableRamp.reset (sampleRate, 0.023);
    reset();
    setTimeConstants (sampleRate);
}

void NoiseGate::reset() noexcept
{
    detector = 0.0f;
    gateGain = 1.0f;
    gainTarget = 1.0f;
    hold = 0;
    open = true;
    detectorCoeff = 0.0f;
    attackCoeff = 0.0f;
}

void NoiseGate::setTimeConstants (double sampleRate) noexcept
{
    // At 48 kHz the hold is 960 samples, the detector time constant 10 ms and the attack 0.1 ms.
    holdLength = (int) std::lround (0.02 * sampleRate);
    detectorCoeff = (float) std::exp (-1.0 / (0.01 * sampleRate));
    attackCoeff = (float) std::exp (-1.0 / (0.0001 * sampleRate));
}

void NoiseGate::setInitialThreshold (float thresholdDb) noexcept
{
    // Only the first call snaps the ramp; clearFirstUse re-arms it.
    if (enableUsed)
        return;
    enableUsed = true;
    enableRamp.setCurrentAndTargetValue (isEnabledFor (thresholdDb) ? 1.0f : 0.0f);
}

void NoiseGate::process (float* data, int n, float g, bool crunch, double sampleRate) noexcept
{
    const bool enabled = isEnabledFor (g);
    enableRamp.setTargetValue (enabled ? 1.0f : 0.0f);

    // Skips the block when the gate is disabled and the ramp has settled at or near zero.
    if (! (enableRamp.isSmoothing() || enableRamp.getCurrentValue() > 1.0e-4f || enabled))
        return;

    const float release = (float) std::exp (-1.0 / ((crunch ? 0.025 : 0.050) * sampleRate));

    float openLevel = 0.0f;
    float closeLevel = 0.0f;
    if (enabled)
    {
        // For g = -40 this gives t = -60 dB, so openLevel is 1e-6 in power and the close point is
        // -66 dB. When t is -100, openLevel stays 0 and any signal opens the gate.
        const float t = juce::jlimit (-100.0f, 0.0f, -100.0f - g);
        if (t > -100.0f)
        {
            const float a = powerOfTen (t / 20.0);
            openLevel = a * a;
        }
        if (t - 6.0f > -100.0f)
        {
            const float a = powerOfTen ((t - 6.0f) / 20.0);
            closeLevel = a * a;
        }
    }

    const float c = detectorCoeff;
    const float a = attackCoeff;

    // Local copies keep the state in registers through the loop.
    float level = detector, gain = gateGain, target = gainTarget;
    int holdLeft = hold;
    bool isOpen = open;
    const int holdFor = holdLength;

    const auto run = [&] (auto nextEnable)
    {
        for (int i = 0; i < n; ++i)
        {
            const float x = data[i];
            level = x * x * (1.0f - c) + c * level;

            if (! enabled)
            {
                target = 1.0f;
                holdLeft = 0;
                isOpen = true;
                // While disabled, the gain rises back to 1 at the attack rate.
                gain = (gain - 1.0f) * a + 1.0f;
            }
            else
            {
                if (! isOpen && level > openLevel)
                {
                    isOpen = true;
                    target = 1.0f;
                    holdLeft = holdFor;
                }
                if (isOpen)
                {
                    if (level >= closeLevel)
                        holdLeft = holdFor;
                    else if (holdLeft <= 0)
                    {
                        isOpen = false;
                        target = 0.0f;
                    }
                    else
                        --holdLeft;
                }
                // A rising gain uses the attack coefficient and a falling gain uses the release.
                const float k = target > gain ? a : release;
                gain = target + (gain - target) * k;
            }

            const float e = nextEnable();
            // With e = 0.5 and gain 0, the output is 0.5x.
            data[i] = x + e * (x * gain - x);
        }
    };

    if (enableRamp.isSmoothing())
        run ([this] { return enableRamp.getNextValue(); });
    else
        run ([e = enableRamp.getTargetValue()] { return e; });

    detector = level;
    gateGain = gain;
    gainTarget = target;
    hold = holdLeft;
    open = isOpen;
}
} // namespace kestrum::amp
