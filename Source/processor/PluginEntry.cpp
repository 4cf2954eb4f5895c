#include "KestrumAmpAudioProcessor.h"

// JUCE's plug-in wrappers and the standalone holder create the processor through this.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KestrumAmpAudioProcessor();
}
