#pragma once

#include "processor/KestrumAmpAudioProcessor.h"

namespace kestrum::test
{
// A tiny impulse response (one unit sample) under that name and path.
inline AmpCore::UserIRBank::IR tinyIR (const juce::String& name, const juce::String& path)
{
    AmpCore::UserIRBank::IR ir;
    ir.samples.setSize (1, 8);
    ir.samples.clear();
    ir.samples.setSample (0, 0, 1.0f);
    ir.name = name;
    ir.path = path;
    return ir;
}

// Installs a user bank of tiny impulse responses with these names (paths "/irs/<name>.wav").
inline void installNamedBank (KestrumAmpAudioProcessor& processor, const juce::StringArray& names)
{
    std::vector<AmpCore::UserIRBank::IR> irs;
    for (const auto& name : names)
        irs.push_back (tinyIR (name, "/irs/" + name + ".wav"));
    processor.installUserIRBank (std::move (irs));
}
} // namespace kestrum::test
