#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <optional>

namespace kestrum::sound
{
// A preset file's text, read as the processor reads it; nullopt when it is not a preset.
struct PresetSource
{
    juce::String name;
    juce::MemoryBlock bytes;
};
std::optional<PresetSource> readPresetFile (const juce::File& file);
std::optional<PresetSource> embeddedFactoryPreset (const juce::String& name); // "Rockstar" or "Rockstar.orv"

// The parameter values a preset stores (id, real value); empty when the bytes are not a preset.
juce::NamedValueSet presetValues (const PresetSource& preset);

struct RenderSettings
{
    double sampleRate = 48000.0;
    int blockSize = 256;
    double tailSeconds = 0.0; // silence played after the input, for delays and reverbs to ring out
    bool rackBypassed = false; // the preset with its delay, reverb and chorus switched out
};

// Plays mono input through a fresh processor set to the preset, as a host would: prepared at the
// given rate and block size, the cabinets loaded and faded in before the input starts. Returns the
// stereo output; empty when the preset does not load.
juce::AudioBuffer<float> renderThroughPreset (const PresetSource& preset, const juce::AudioBuffer<float>& input,
                                              const RenderSettings& settings);

// The figures the tool prints for a preset.
struct PresetFigures
{
    double loudnessLufs;    // through the input (usually the test phrase)
    double peakDbfs;
    double thdPercent;      // a steady note at thdLevelDbfs, thdHz, with the rack switched out: a
                            // tone summed with its own echoes is a comb that moves the harmonics'
                            // balance without distorting
    double noiseOutDbfs;    // the output for input noise alone at noiseFloorDbfs
};
struct PresetMeasureSettings
{
    RenderSettings render;
    double thdLevelDbfs = -20.0;
    double thdHz = 196.0;
    double noiseFloorDbfs = -82.0;
};
PresetFigures measurePreset (const PresetSource& preset, const juce::AudioBuffer<float>& phrase,
                             const PresetMeasureSettings& settings);

// The same figures one at a time.
struct PhraseFigures
{
    double loudnessLufs, peakDbfs;
};
PhraseFigures measurePhrase (const PresetSource& preset, const juce::AudioBuffer<float>& phrase, const PresetMeasureSettings& settings);
double measureHarmonicDistortion (const PresetSource& preset, const PresetMeasureSettings& settings);
double measureNoiseOut (const PresetSource& preset, const PresetMeasureSettings& settings);

// WAV files through JUCE's own reader and writer.
std::optional<juce::AudioBuffer<float>> readWav (const juce::File& file, double& sampleRate);
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits);
} // namespace kestrum::sound
