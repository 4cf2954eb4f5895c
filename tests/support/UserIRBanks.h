#pragma once

#include "processor/KestrumAmpAudioProcessor.h"

namespace kestrum::test
{
// Installs a user bank of tiny impulse responses with these names (paths "/irs/<name>.wav").
inline void installNamedBank (KestrumAmpAudioProcessor& processor, const juce::StringArray& names)
{
    std::vector<AmpCore::UserIRBank::IR> irs;
    for (const auto& name : names)
    {
        AmpCore::UserIRBank::IR ir;
        ir.samples.setSize (1, 8);
        ir.samples.clear();
        ir.samples.setSample (0, 0, 1.0f);
        ir.name = name;
        ir.path = "/irs/" + name + ".wav";
        irs.push_back (std::move (ir));
    }
    processor.installUserIRBank (std::move (irs));
}
} // namespace kestrum::test
