/*
 * Reads preset bytes from a file or from the embedded factory set, turns them into parameter
 * values, and plays test audio through a fresh KestrumAmpAudioProcessor set to those values, then
 * measures the result. Each measure builds its own processor through renderThroughPreset, so the
 * phrase, distortion and noise figures come from separate renders that share no state.
 * presetValues must succeed before any audio plays: an empty value set makes the render return an
 * empty buffer.
 */
#include "PresetRender.h"

#include "SoundMeasures.h"
#include "presets/FactoryPresetInstaller.h"
#include "processor/KestrumAmpAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace kestrum::sound
{
std::optional<PresetSource> readPresetFile (const juce::File& file)
{
    // The name is taken before any check, but the whole source is dropped when the file is
    // missing, unreadable or empty.
    PresetSource p { file.getFileNameWithoutExtension(), {} };
    if (! file.existsAsFile() || ! file.loadFileAsData (p.bytes) || p.bytes.getSize() == 0)
        return std::nullopt;
    return p;
}

std::optional<PresetSource> embeddedFactoryPreset (const juce::String& name)
{
    // A bare name gets the suffix, so "Rockstar" is looked up as "Rockstar.orv" and returned with
    // the four suffix characters dropped again; each embedded file name must match exactly.
    const auto fileName = name.endsWithIgnoreCase (".orv") ? name : name + ".orv";
    for (const auto& f : kestrum::presets::listEmbeddedFilesWithSuffix (".orv"))
        if (f.sourceFileName == fileName)
            return PresetSource { fileName.dropLastCharacters (4), juce::MemoryBlock (f.data, (size_t) f.size) };
    return std::nullopt;
}

juce::NamedValueSet presetValues (const PresetSource& preset)
{
    juce::NamedValueSet values;
    // This processor only parses and sanitises; it is never prepared or given audio.
    KestrumAmpAudioProcessor processor;
    juce::ValueTree tree;
    if (! processor.parsePresetData (preset.bytes.getData(), (int) preset.bytes.getSize(), tree))
        return values;
    processor.sanitiseParamElements (tree);
    // Only PARAM children count, each id mapped to the real value the preset stores, not a
    // normalised one.
    for (const auto& child : tree)
        if (child.hasType ("PARAM"))
            values.set (child.getProperty ("id").toString(), child.getProperty ("value"));
    return values;
}

juce::AudioBuffer<float> renderThroughPreset (const PresetSource& preset, const juce::AudioBuffer<float>& input,
                                              const RenderSettings& settings)
{
    const auto values = presetValues (preset);
    if (values.isEmpty())
        return {};

    KestrumAmpAudioProcessor processor;
    // Ids the processor does not know are skipped; known ones arrive in real units and are
    // converted to the parameter's own 0..1 range.
    for (const auto& v : values)
        if (auto* p = processor.apvts.getParameter (v.name.toString()))
            p->setValueNotifyingHost (p->convertTo0to1 ((float) v.value));
    // Applied after the preset's values, so the preset cannot switch the rack back on.
    if (settings.rackBypassed)
        if (auto* p = processor.apvts.getParameter ("tabBypassSfx"))
            p->setValueNotifyingHost (1.0f);

    const int block = settings.blockSize;
    processor.setPlayConfigDetails (2, 2, settings.sampleRate, block);
    processor.prepareToPlay (settings.sampleRate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    // Let the cabinets load and fade in, as they do before a player's first note.
    for (int done = 0; done < (int) (0.5 * settings.sampleRate); done += block)
    {
        // Each pass services the editor timer work and plays one silent block; at 48 kHz with
        // 256-sample blocks that is 94 blocks, 24064 samples.
        processor.serviceFromEditorTimer();
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    const int inputLength = input.getNumSamples();
    // The input plus tailSeconds of silence, so delays and reverbs can ring out.
    const int total = inputLength + (int) (settings.tailSeconds * settings.sampleRate);
    juce::AudioBuffer<float> out (2, total);
    for (int start = 0; start < total; start += block)
    {
        const int n = std::min (block, total - start);
        // The last block may be shorter; resizing with avoidReallocating keeps the storage, and
        // the samples are overwritten below.
        buffer.setSize (2, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            // Only the input's first channel is read, and the same sample feeds both processor
            // inputs.
            const float x = start + i < inputLength ? input.getSample (0, start + i) : 0.0f;
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        processor.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, start, buffer, c, 0, n);
    }
    processor.releaseResources();
    return out;
}

PhraseFigures measurePhrase (const PresetSource& preset, const juce::AudioBuffer<float>& phrase, const PresetMeasureSettings& s)
{
    const auto out = renderThroughPreset (preset, phrase, s.render);
    return { integratedLoudness (out, s.render.sampleRate), peakDbfs (out) };
}

double measureHarmonicDistortion (const PresetSource& preset, const PresetMeasureSettings& s)
{
    // A steady note, measured once the amp and the compressor have settled.
    auto dryRack = s.render;
    // A copy, so the caller's settings keep the rack as given.
    dryRack.rackBypassed = true;
    const double rate = s.render.sampleRate;
    const auto out = renderThroughPreset (preset, sineTone (s.thdLevelDbfs, s.thdHz, 2.0, rate), dryRack);
    // The window is the last 32768 samples of the render; for a two-second tone at 48 kHz with no
    // tail it starts at sample 63232, well past the 50 ms fade-in.
    return harmonicDistortionPercent (out, out.getNumSamples() - (1 << 15), s.thdHz, rate);
}

double measureNoiseOut (const PresetSource& preset, const PresetMeasureSettings& s)
{
    // Noise alone: the gate, if any, has closed and the rack's tails have died by the last second.
    const double rate = s.render.sampleRate;
    const auto out = renderThroughPreset (preset, whiteNoise (s.noiseFloorDbfs, 3.0, rate), s.render);
    // RMS over the final second of the render, which includes any tail set in the render settings.
    return rmsDbfs (out, out.getNumSamples() - (int) rate, (int) rate);
}

PresetFigures measurePreset (const PresetSource& preset, const juce::AudioBuffer<float>& phrase, const PresetMeasureSettings& s)
{
    const auto p = measurePhrase (preset, phrase, s);
    return { p.loudnessLufs, p.peakDbfs, measureHarmonicDistortion (preset, s), measureNoiseOut (preset, s) };
}

std::optional<juce::AudioBuffer<float>> readWav (const juce::File& file, double& sampleRate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    // The reader takes the stream and deletes it itself if opening fails; files with no samples or
    // over 2^28 samples are refused.
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > (1 << 28))
        return std::nullopt;
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read (&audio, 0, audio.getNumSamples(), 0, true, true))
        return std::nullopt;
    // Written only after a successful read, so on failure the caller's rate is left as it was.
    sampleRate = reader->sampleRate;
    return audio;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    // JUCE's file output stream appends to an existing file, so an old file is deleted first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned) audio.getNumChannels(), bits, {}, 0));
    // When no writer is made, the stream is still held here and freed on return.
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}
} // namespace kestrum::sound
