/*
 * Joins a BareProcessor with an AudioProcessorValueTreeState built from the static makeLayout().
 * The state adds its parameters to the processor when it is constructed, which happens before the
 * constructor body runs. The layout is fixed: eight parameters of mixed kinds, then eight EQ
 * bands, all with ID version 0.
 */
#pragma once

#include "BareProcessor.h"

namespace kestrum::test
{
// A processor with a handful of parameters shaped like the product's (float with a step, a
// skewed float, a continuous knob, an int index, a bool and a choice), for testing document
// helpers in isolation.
class SmallLayoutProcessor : public BareProcessor
{
public:
    // No undo manager is passed, so changes made through the state are not recorded for undo. The
    // tree's type is KestrumAmpParameters.
    SmallLayoutProcessor()
        : apvts (*this, nullptr, "KestrumAmpParameters", makeLayout())
    {
    }

    // Static, so it can run in the member initialiser before apvts exists, and a layout can be
    // built without a processor.
    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        using namespace juce;
        AudioProcessorValueTreeState::ParameterLayout layout;
        // With a 0.01 step, values snap to hundredths, e.g. 3.456 becomes 3.46.
        layout.add (std::make_unique<AudioParameterFloat> (ParameterID ("inputGain", 0), "Input", NormalisableRange<float> (-30.0f, 30.0f, 0.01f), 0.0f));
        layout.add (std::make_unique<AudioParameterFloat> (ParameterID ("ampCh1Bass", 0), "Bass", NormalisableRange<float> (0.0f, 10.0f), 5.0f));
        // A skew below 1 gives the low end more of the knob: the default 250 sits near 0.35
        // normalised, since ((250 - 20) / 1980) ^ 0.4891425 is about 0.35.
        layout.add (std::make_unique<AudioParameterFloat> (ParameterID ("delayRackTime", 0), "Time", NormalisableRange<float> (20.0f, 2000.0f, 1.0f, 0.4891425f), 250.0f));
        // Skew 0.3 works the same way: the default 9000 maps to (8000 / 19000) ^ 0.3, roughly
        // 0.77.
        layout.add (std::make_unique<AudioParameterFloat> (ParameterID ("cabEqLPF", 0), "LPF", NormalisableRange<float> (1000.0f, 20000.0f, 1.0f, 0.3f), 9000.0f));
        layout.add (std::make_unique<AudioParameterFloat> (ParameterID ("cab1Delay", 0), "Delay", NormalisableRange<float> (0.0f, 2.0f, 0.001f), 0.0f));
        layout.add (std::make_unique<AudioParameterInt> (ParameterID ("cab1Index", 0), "Cab 1", 1, 26, 1));
        layout.add (std::make_unique<AudioParameterBool> (ParameterID ("ampCh1HPF", 0), "HPF", true));
        // Default index 5 selects 1/4, the last of the six choices.
        layout.add (std::make_unique<AudioParameterChoice> (ParameterID ("delayRackDivision", 0), "Division",
                                                            StringArray { "1/1", "1/2D", "1/2", "1/2T", "1/4D", "1/4" }, 5));
        // Each band's ID doubles as its display name; the range is ±12 in steps of 0.1.
        for (auto* id : { "eq60", "eq125", "eq250", "eq500", "eq1k", "eq2k", "eq4k", "eq8k" })
            layout.add (std::make_unique<AudioParameterFloat> (ParameterID (id, 0), id, NormalisableRange<float> (-12.0f, 12.0f, 0.1f), 0.0f));
        return layout;
    }

    const juce::String getName() const override { return "Small"; }

    juce::AudioProcessorValueTreeState apvts;
};
} // namespace kestrum::test
