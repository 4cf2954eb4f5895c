#include "VantoriOverdrive.h"

#include "AntialiasedCurvePair.h"

namespace kestrum::amp
{
namespace
{
constexpr means::Tanh clipMean { 2.0f };
} // namespace

void VantoriOverdrive::prepare (double sampleRate, int maxBlock)
{
    prepareGain (drive, sampleRate, maxBlock, 0.023);
    prepareGain (level, sampleRate, maxBlock, 0.023);
    prepareGain (trim, sampleRate, maxBlock, 0.023);
    trim.setGainLinear (dbToGain (-10.0f));
    clip.prepare (maxBlock);
    for (auto* f : { &inputHighPass, &presencePeak, &fixedLowPass, &toneLowPass, &bitePeak })
        f->reset();
    buildFixedFilters (sampleRate);
    invalidateCaches();
}

void VantoriOverdrive::buildFixedFilters (double sampleRate) noexcept
{
    presencePeak.setPeak (sampleRate, 1200.0f, 0.8f, powerOfTen (0.075));
    fixedLowPass.setLowPass (sampleRate, 4000.0f, 0.7f);
}

void VantoriOverdrive::invalidateCaches() noexcept
{
    cacheHighPass.invalidate();
    cacheToneFreq.invalidate();
    cacheToneQ.invalidate();
    cacheBite.invalidate();
}

void VantoriOverdrive::updateDesigns (double sampleRate, float tone, float bite) noexcept
{
    if (cacheHighPass.update (250.0f))
        inputHighPass.setHighPass (sampleRate, 250.0f, 0.7f);

    const float f = toneFrequency (tone);
    const float q = toneQ (tone);
    if (cacheToneFreq.needsUpdate (f) || cacheToneQ.needsUpdate (q))
    {
        cacheToneFreq.update (f);
        cacheToneQ.update (q);
        toneLowPass.setLowPass (sampleRate, f, q);
    }

    const float b = biteDb (bite);
    if (cacheBite.update (b))
        bitePeak.setPeak (sampleRate, 2300.0f, 0.7f, dbToGain (b));
}

void VantoriOverdrive::reset() noexcept
{
    for (auto* f : { &inputHighPass, &presencePeak, &fixedLowPass, &toneLowPass, &bitePeak })
        f->reset();
    drive.reset();
    level.reset();
    trim.reset();
    clip.reset();
}

void VantoriOverdrive::process (float* data, int n, const Settings& s) noexcept
{
    driveIntoClip (data, n, s);
    clip.processMean (data, n, clipMean);
    shapeAfterClip (data, n);
}

void VantoriOverdrive::processPair (VantoriOverdrive& a, VantoriOverdrive& b, float* dataA, float* dataB, int n,
                                    const Settings& s) noexcept
{
    a.driveIntoClip (dataA, n, s);
    b.driveIntoClip (dataB, n, s);
    AntialiasedCurvePair::processMean (a.clip, b.clip, dataA, dataB, n, clipMean);
    Biquad::processCascadePair (a.afterClipSections(), dataA, b.afterClipSections(), dataB, n);
    a.levelAndTrim (dataA, n);
    b.levelAndTrim (dataB, n);
}

void VantoriOverdrive::driveIntoClip (float* data, int n, const Settings& s) noexcept
{
    drive.setGainLinear (dbToGain (2.5f * s.drive + 5.0f));
    level.setGainLinear (dbToGain (s.levelDb));

    inputHighPass.process (data, n);
    applyGain (drive, data, n);
    presencePeak.process (data, n);
}

void VantoriOverdrive::shapeAfterClip (float* data, int n) noexcept
{
    Biquad::processCascade (afterClipSections(), data, n);
    levelAndTrim (data, n);
}

void VantoriOverdrive::levelAndTrim (float* data, int n) noexcept
{
    applyGain (level, data, n);
    applyGain (trim, data, n);
}
} // namespace kestrum::amp
