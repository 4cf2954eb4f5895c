/*
 * Moves each discrete or boolean parameter onto the normalised step of the value its tree holds,
 * and notifies the host only where the two differ.
 */
#include "DiscreteParameterSteps.h"

namespace kestrum::state
{
void putDiscreteParametersOnTheirSteps (juce::AudioProcessorValueTreeState& state)
{
    for (auto* parameter : state.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || ! (ranged->isDiscrete() || ranged->isBoolean()))
            continue;
        const auto* held = state.getRawParameterValue (ranged->paramID);
        // A parameter the tree does not know has no held value, so it is skipped.
        if (held == nullptr)
            continue;
        const auto step = ranged->convertTo0to1 (held->load());
        if (ranged->getValue() != step)
            ranged->setValueNotifyingHost (step);
    }
}
} // namespace kestrum::state
