// Renders audio through a preset and measures it, or measures cabinet impulse responses.
//
//   KestrumRender --make-phrase <out.wav>
//   KestrumRender (--preset <file.orv> | --factory <name>) [--in <in.wav>] [--out <out.wav>]
//                 [--rate <hz>] [--block <samples>] [--tail <seconds>] [--measure]
//                 [--thd-level <dBFS>] [--thd-hz <hz>] [--noise-floor <dBFS>]
//   KestrumRender --ir <response.wav>... [--measure]
//
// The input's first channel is played into both inputs. Without --in the committed test phrase is
// used (tools/render/plucked-phrase.wav, or made on the fly when missing).
#include "PresetRender.h"
#include "SoundMeasures.h"
#include "TestPhrase.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <iostream>

using namespace kestrum::sound;

namespace
{
int usage()
{
    // Exit code 2 sets usage errors apart from read and render failures, which return 1.
    std::cerr << "usage: KestrumRender --make-phrase <out.wav>\n"
                 "       KestrumRender (--preset <file.orv> | --factory <name>) [--in <in.wav>] [--out <out.wav>]\n"
                 "                     [--rate <hz>] [--block <samples>] [--tail <seconds>] [--measure]\n"
                 "                     [--thd-level <dBFS>] [--thd-hz <hz>] [--noise-floor <dBFS>]\n"
                 "       KestrumRender --ir <response.wav>... [--measure]\n";
    return 2;
}

// Relative names resolve against the current working directory.
juce::File argFile (const juce::String& s) { return juce::File::getCurrentWorkingDirectory().getChildFile (s); }

// The first channel (a DI track is mono) at the render rate, through JUCE's Lagrange interpolator.
juce::AudioBuffer<float> toRate (const juce::AudioBuffer<float>& in, double from, double to)
{
    // Same rate: the first channel is only copied, with no interpolation.
    if (from == to)
    {
        juce::AudioBuffer<float> mono (1, in.getNumSamples());
        mono.copyFrom (0, 0, in, 0, 0, in.getNumSamples());
        return mono;
    }
    // A few input samples short of the end, so the interpolator never reads past it.
    const int n = std::max (0, (int) ((in.getNumSamples() - 4) * to / from));
    juce::AudioBuffer<float> out (1, n);
    juce::LagrangeInterpolator interpolator;
    // The ratio is input samples consumed per output sample, so 44.1 kHz to 48 kHz advances
    // 0.91875 samples a step.
    interpolator.process (from / to, in.getReadPointer (0), out.getWritePointer (0), n);
    return out;
}

int measureResponses (const juce::StringArray& files)
{
    // One row per response: the smoothed level near 8 kHz and the ripple in dB, and the low corner
    // in Hz.
    std::printf ("%-24s %10s %10s %10s\n", "response", "8k dB", "ripple dB", "low -3 Hz");
    for (const auto& name : files)
    {
        double rate = 0.0;
        const auto ir = readWav (argFile (name), rate);
        // The first unreadable file stops the run with exit code 1, after the rows already printed
        // for earlier files.
        if (! ir)
        {
            std::cerr << "cannot read " << name << "\n";
            return 1;
        }
        // Only each response's first channel is measured, at the file's own rate.
        const auto f = measureImpulseResponse (ir->getReadPointer (0), ir->getNumSamples(), rate);
        std::printf ("%-24s %10.1f %10.1f %10.0f\n", argFile (name).getFileNameWithoutExtension().toRawUTF8(),
                     f.level8kDb, f.rippleDb, f.lowCornerHz);
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // The argument after the option's first occurrence, or the fallback when the option is absent
    // or is the last argument.
    auto valueOf = [&] (const char* option, const juce::String& fallback = {})
    {
        const int i = args.indexOf (option);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };

    // Modes are checked in this order, so --make-phrase wins over --ir, and --ir over a preset
    // render.
    if (args.contains ("--make-phrase"))
    {
        const auto out = valueOf ("--make-phrase");
        if (out.isEmpty())
            return usage();
        // The phrase is made at --rate, 48 kHz by default, and written as 24-bit.
        const double rate = valueOf ("--rate", "48000").getDoubleValue();
        return writeWav (argFile (out), makePluckedPhrase (rate), rate, 24) ? 0 : 1;
    }

    if (args.contains ("--ir"))
    {
        juce::StringArray files;
        // Every argument after --ir up to the next one starting with "--" is a response file.
        for (int i = args.indexOf ("--ir") + 1; i < args.size() && ! args[i].startsWith ("--"); ++i)
            files.add (args[i]);
        return files.isEmpty() ? usage() : measureResponses (files);
    }

    std::optional<PresetSource> preset;
    // --preset wins when both it and --factory are given.
    if (args.contains ("--preset"))
        preset = readPresetFile (argFile (valueOf ("--preset")));
    else if (args.contains ("--factory"))
        preset = embeddedFactoryPreset (valueOf ("--factory"));
    else
        return usage();
    if (! preset)
    {
        std::cerr << "no such preset\n";
        return 1;
    }

    PresetMeasureSettings settings;
    settings.render.sampleRate = valueOf ("--rate", "48000").getDoubleValue();
    settings.render.blockSize = valueOf ("--block", "256").getIntValue();
    settings.render.tailSeconds = valueOf ("--tail", "0").getDoubleValue();
    settings.thdLevelDbfs = valueOf ("--thd-level", "-20").getDoubleValue();
    settings.thdHz = valueOf ("--thd-hz", "196").getDoubleValue();
    settings.noiseFloorDbfs = valueOf ("--noise-floor", "-82").getDoubleValue();
    // Non-numeric text parses as zero, so a bad --rate or --block ends in the usage message here.
    if (settings.render.sampleRate < 8000.0 || settings.render.blockSize < 1 || settings.render.blockSize > 8192)
        return usage();

    juce::AudioBuffer<float> input;
    double inputRate = settings.render.sampleRate;
    const auto inName = valueOf ("--in");
    // The committed phrase is read only when --in is absent.
    const auto committed = juce::File (KESTRUM_PHRASE_FILE);
    if (inName.isNotEmpty() || committed.existsAsFile())
    {
        // readWav replaces inputRate with the file's own rate, which toRate then converts from.
        auto read = readWav (inName.isNotEmpty() ? argFile (inName) : committed, inputRate);
        if (! read)
        {
            std::cerr << "cannot read the input\n";
            return 1;
        }
        input = std::move (*read);
    }
    else
    {
        // Made at the render rate, so toRate below only copies it.
        input = makePluckedPhrase (inputRate);
    }
    // From here the input is mono at the render rate, whatever its source.
    input = toRate (input, inputRate, settings.render.sampleRate);

    const auto out = valueOf ("--out");
    if (out.isNotEmpty())
    {
        // This render and those inside measurePreset are independent, each with its own processor.
        const auto rendered = renderThroughPreset (*preset, input, settings.render);
        // An empty render means the preset's values could not be parsed.
        if (rendered.getNumSamples() == 0 || ! writeWav (argFile (out), rendered, settings.render.sampleRate, 24))
        {
            std::cerr << "cannot render or write " << out << "\n";
            return 1;
        }
    }

    // With neither --out nor --measure the input is loaded and the run ends with 0.
    if (args.contains ("--measure"))
    {
        const auto f = measurePreset (*preset, input, settings);
        std::printf ("%-28s loudness %6.1f LUFS  peak %6.1f dBFS  THD %5.2f %% (%.0f dBFS, %.0f Hz, rack out)  noise out %6.1f dBFS (in %.0f dBFS)\n",
                     preset->name.toRawUTF8(), f.loudnessLufs, f.peakDbfs, f.thdPercent, settings.thdLevelDbfs,
                     settings.thdHz, f.noiseOutDbfs, settings.noiseFloorDbfs);
    }
    return 0;
}
