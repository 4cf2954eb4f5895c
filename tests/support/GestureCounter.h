#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kestrum::test
{
// Begin and end counts of one parameter's change gestures, as a host sees them.
struct HostGestures : juce::AudioProcessorListener
{
    HostGestures (juce::AudioProcessor& p, juce::String watched) : processor (p), id (std::move (watched))
    {
        processor.addListener (this);
    }
    ~HostGestures() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        changes += matches (index);
        // A host recording in touch or latch mode drops or misplaces these.
        if (begun == ended)
            outsideGesture += matches (index);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begun += matches (index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ended += matches (index); }

    int matches (int index) const
    {
        auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]);
        return p != nullptr && p->paramID == id ? 1 : 0;
    }

    juce::AudioProcessor& processor;
    juce::String id;
    int begun = 0, ended = 0, changes = 0, outsideGesture = 0;
};
} // namespace kestrum::test
