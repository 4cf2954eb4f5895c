#pragma once

#include "CurveAntialiasing.h"
#include "PreampChannel.h"
#include "ToneRamps.h"
#include "TwiceAntialiasedCurve.h"

namespace kestrum::amp
{
// CLEAN channel: volume-dependent treble shelf, bright switch, two soft gain stages around a
// shelving tone stack, and the post-master voicing with the treble shelf.
class CleanPreamp
{
public:
    struct Settings
    {
        float gain1 = 5.0f, gain2 = 5.0f;
        bool bright = false;
    };


    void prepare (double sampleRate, int maxBlock);
    void buildFixedFilters (double sampleRate) noexcept;
    void invalidateToneCaches() noexcept;
    void clearFirstUse() noexcept { volumeShelfUsed = false; }
    void reset() noexcept;

    // Stage up to the volume 2 curve. volumeShelf is shared with CRUNCH.
    void processPreamp (float* data, int n, Biquad& volumeShelf, const Settings& s,
                        const ToneValues& tone, double sampleRate) noexcept;
    // processPreamp for two channels at once, their curves paired; each has its own shelf and tone.
    static void processPreampPair (CleanPreamp& a, CleanPreamp& b, const PreampChannel& inA,
                                   const PreampChannel& inB, int n, const Settings& s, double sampleRate) noexcept;
    // Post-master low shelf, 1.5 kHz peak, then the treble shelf.
    void processPostMaster (float* data, int n) noexcept;
    static void processPostMasterPair (CleanPreamp& a, CleanPreamp& b, float* dataA, float* dataB, int n) noexcept;

    static float bassDb (float b) noexcept { return 2.4f * b - 16.0f; }
    static float midDb (float m) noexcept { return 3.2f * m - 22.0f; }
    static float trebleDb (float t) noexcept { return 2.0f * t - 12.0f; }

private:
    // The parts before, between and after the two curves.
    // Both shelves and the pre-gain of one or two channels, each channel's shelves in one pass.
    template <size_t C>
    static void shelvesAndPreGain (const std::array<CleanPreamp*, C>& preamps, const std::array<float*, C>& data,
                                   const std::array<Biquad*, C>& volumeShelves, int n, const Settings& s) noexcept;
    // The mixes' targets for this block; true when the bright shelf runs.
    bool startShelves (const Settings& s) noexcept;
    void toneAndVolume (float* data, int n, const Settings& s, const ToneValues& tone, double sampleRate) noexcept;
    static void toneAndVolumePair (CleanPreamp& a, CleanPreamp& b, const PreampChannel& inA, const PreampChannel& inB,
                                   int n, const Settings& s, double sampleRate) noexcept;
    void intoVolumeCurve (float* data, int n, const Settings& s) noexcept;
    std::array<Biquad*, 2> toneSections() noexcept { return { &bass, &mid }; }
    std::array<Biquad*, 3> postMasterSections() noexcept { return { &postLowShelf, &postPeak, &treble }; }
    void updateToneFilters (const ToneValues& tone, double sampleRate) noexcept;

    Ramp volumeShelfMix, brightMix;
    bool volumeShelfUsed = false, brightResting = true;
    Biquad brightShelf;
    Gain preGain, volume2, plusOneDb;
    // Both curves clip gently enough for twice the rate.
    TwiceAntialiasedCurve preCurve, volumeCurve;
    Biquad bass, mid, treble;
    Biquad postLowShelf, postPeak;
    DesignCache cacheBass, cacheMid, cacheTreble;
};
} // namespace kestrum::amp
