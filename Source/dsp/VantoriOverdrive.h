#pragma once

#include "AmpDspHelpers.h"
#include "TwiceAntialiasedCurve.h"

namespace kestrum::amp
{
// Overdrive pedal: 250 Hz input cut, drive into a tanh clip, a 4 kHz low-pass, a tone low-pass
// whose frequency and resonance rise together, and a 2.3 kHz "bite" peak.
class VantoriOverdrive
{
public:
    struct Settings
    {
        float drive = 5.0f;
        float tone = 5.0f;
        float bite = 5.0f;
        float levelDb = 0.0f;
    };


    void prepare (double sampleRate, int maxBlock);
    void buildFixedFilters (double sampleRate) noexcept;
    void updateDesigns (double sampleRate, float tone, float bite) noexcept;
    void invalidateCaches() noexcept;
    void reset() noexcept;

    void process (float* data, int n, const Settings& s) noexcept;
    // process for two channels at once, their clips paired.
    static void processPair (VantoriOverdrive& a, VantoriOverdrive& b, float* dataA, float* dataB, int n,
                             const Settings& s) noexcept;

    static float toneFrequency (float tone) noexcept { return 400.0f + 3600.0f * (tone / 10.0f); }
    static float toneQ (float tone) noexcept { return 0.7f + 0.5f * (tone / 10.0f); }
    static float biteDb (float bite) noexcept { return 1.2f * bite; }

private:
    // The input cut, the drive gain and the presence peak ahead of the clip, for one chain or two
    // (b null for one) in one pass.
    static void driveIntoClip (VantoriOverdrive& a, VantoriOverdrive* b, float* dataA, float* dataB, int n,
                               const Settings& s) noexcept;
    void setGains (const Settings& s) noexcept;
    void shapeAfterClip (float* data, int n) noexcept;
    void levelAndTrim (float* data, int n) noexcept;
    std::array<Biquad*, 3> afterClipSections() noexcept { return { &fixedLowPass, &toneLowPass, &bitePeak }; }

    Biquad inputHighPass, presencePeak, fixedLowPass, toneLowPass, bitePeak;
    Gain drive, level, trim;
    TwiceAntialiasedCurve clip;
    DesignCache cacheHighPass, cacheToneFreq, cacheToneQ, cacheBite;
};
} // namespace kestrum::amp
