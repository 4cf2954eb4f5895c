#include "NoiseGate.h"

#include <tuple>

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

bool NoiseGate::begin (Pass& p, float g, bool crunch, double sampleRate) noexcept
{
    const bool enabled = isEnabledFor (g);
    enableRamp.setTargetValue (enabled ? 1.0f : 0.0f);

    if (! (enableRamp.isSmoothing() || enableRamp.getCurrentValue() > 1.0e-4f || enabled))
        return false;

    p.enabled = enabled;
    p.release = (float) std::exp (-1.0 / ((crunch ? 0.025 : 0.050) * sampleRate));
    p.openLevel = 0.0f;
    p.closeLevel = 0.0f;
    if (enabled)
    {
        const float t = juce::jlimit (-100.0f, 0.0f, -100.0f - g);
        if (t > -100.0f)
        {
            const float a = powerOfTen (t / 20.0);
            p.openLevel = a * a;
        }
        if (t - 6.0f > -100.0f)
        {
            const float a = powerOfTen ((t - 6.0f) / 20.0);
            p.closeLevel = a * a;
        }
    }

    p.c = detectorCoeff;
    p.a = attackCoeff;
    p.level = detector;
    p.gain = gateGain;
    p.target = gainTarget;
    p.holdLeft = hold;
    p.isOpen = open;
    p.holdFor = holdLength;
    return true;
}

inline float NoiseGate::Pass::step (float x, float e) noexcept
{
    level = x * x * (1.0f - c) + c * level;

    if (! enabled)
    {
        target = 1.0f;
        holdLeft = 0;
        isOpen = true;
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
        const float k = target > gain ? a : release;
        gain = target + (gain - target) * k;
    }

    return x + e * (x * gain - x);
}

void NoiseGate::run (Pass& pass, float* data, int n) noexcept
{
    // A copy no pointer has seen, so the stores to data cannot be taken for stores to it.
    auto p = pass;

    if (enableRamp.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
            data[i] = p.step (data[i], enableRamp.getNextValue());
    }
    else
    {
        const float enable = enableRamp.getTargetValue();
        for (int i = 0; i < n; ++i)
            data[i] = p.step (data[i], enable);
    }

    pass = p;
}

void NoiseGate::finish (const Pass& p) noexcept
{
    detector = p.level;
    gateGain = p.gain;
    gainTarget = p.target;
    hold = p.holdLeft;
    open = p.isOpen;
}

void NoiseGate::process (float* data, int n, float g, bool crunch, double sampleRate) noexcept
{
    Pass p;
    if (! begin (p, g, crunch, sampleRate))
        return;

    run (p, data, n);
    finish (p);
}

void NoiseGate::processPair (NoiseGate& left, float* dataL, NoiseGate& right, float* dataR, int n, float g, bool crunchL,
                             bool crunchR, double rateL, double rateR) noexcept
{
    Pass l, r;
    const bool runL = left.begin (l, g, crunchL, rateL);
    const bool runR = right.begin (r, g, crunchR, rateR);

    // Both gates in one loop: each one's recursions, not the arithmetic, set the pace.
    if (runL && runR && ! left.enableRamp.isSmoothing() && ! right.enableRamp.isSmoothing())
    {
        const float enableL = left.enableRamp.getTargetValue(), enableR = right.enableRamp.getTargetValue();
        auto pl = l, pr = r;
        for (int i = 0; i < n; ++i)
        {
            dataL[i] = pl.step (dataL[i], enableL);
            dataR[i] = pr.step (dataR[i], enableR);
        }
        left.finish (pl);
        right.finish (pr);
        return;
    }

    for (auto [gate, pass, data, active] : { std::tuple { &left, &l, dataL, runL }, std::tuple { &right, &r, dataR, runR } })
    {
        if (active)
        {
            gate->run (*pass, data, n);
            gate->finish (*pass);
        }
    }
}
} // namespace kestrum::amp
