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
    holdLength = (int) std::lround (0.02 * sampleRate);
    detectorCoeff = (float) std::exp (-1.0 / (0.01 * sampleRate));
    attackCoeff = (float) std::exp (-1.0 / (0.0001 * sampleRate));
}

void NoiseGate::setInitialThreshold (float thresholdDb) noexcept
{
    if (enableUsed)
        return;
    enableUsed = true;
    enableRamp.setCurrentAndTargetValue (isEnabledFor (thresholdDb) ? 1.0f : 0.0f);
}

void NoiseGate::process (float* data, int n, float g, bool crunch, double sampleRate) noexcept
{
    const bool enabled = isEnabledFor (g);
    enableRamp.setTargetValue (enabled ? 1.0f : 0.0f);

    if (! (enableRamp.isSmoothing() || enableRamp.getCurrentValue() > 1.0e-4f || enabled))
        return;

    const float release = (float) std::exp (-1.0 / ((crunch ? 0.025 : 0.050) * sampleRate));

    float openLevel = 0.0f;
    float closeLevel = 0.0f;
    if (enabled)
    {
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

    for (int i = 0; i < n; ++i)
    {
        const float x = data[i];
        detector = x * x * (1.0f - c) + c * detector;

        if (! enabled)
        {
            gainTarget = 1.0f;
            hold = 0;
            open = true;
            gateGain = (gateGain - 1.0f) * a + 1.0f;
        }
        else
        {
            if (! open && detector > openLevel)
            {
                open = true;
                gainTarget = 1.0f;
                hold = holdLength;
            }
            if (open)
            {
                if (detector >= closeLevel)
                    hold = holdLength;
                else if (hold <= 0)
                {
                    open = false;
                    gainTarget = 0.0f;
                }
                else
                    --hold;
            }
            const float k = gainTarget > gateGain ? a : release;
            gateGain = gainTarget + (gateGain - gainTarget) * k;
        }

        const float e = enableRamp.getNextValue();
        data[i] = x + e * (x * gateGain - x);
    }
}
} // namespace kestrum::amp
