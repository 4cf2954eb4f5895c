#pragma once

// A real processor, headless, with helpers to isolate amp-chain stages and render mono signals.

#include "processor/KestrumAmpAudioProcessor.h"

#include <functional>
#include <memory>
#include <vector>

namespace kestrum::test::amp
{
class AmpRig
{
public:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    AmpRig() : processor (std::make_unique<KestrumAmpAudioProcessor>())
    {
        processor->setPlayConfigDetails (2, 2, rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
        set ("cabEqBypass", 1.0f);
        set ("unmudOn", 0.0f);
    }

    ~AmpRig() { processor->releaseResources(); }

    void set (const juce::String& id, float value)
    {
        auto* p = processor->apvts.getParameter (id);
        jassert (p != nullptr);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // Amp bypassed and both cabinets off: the output is the input stages, gate and pedals.
    void isolateInputAndPedals()
    {
        set ("tabBypassAmp", 1.0f);
        set ("cab1On", 0.0f);
        set ("cab2On", 0.0f);
    }

    // Amp running, both cabinets off, no room, no sag.
    void isolateAmp()
    {
        set ("tabBypassAmp", 0.0f);
        set ("cab1On", 0.0f);
        set ("cab2On", 0.0f);
        set ("shortRoomMix", 0.0f);
        set ("ampCh1SagOn", 0.0f);
        set ("ampCh2SagOn", 0.0f);
    }

    // Renders the input on the left channel (the right one silent) and returns the left output;
    // beforeBlock runs before each block with the block's start sample.
    std::vector<float> render (const std::vector<float>& input, const std::function<void (int)>& beforeBlock = {})
    {
        std::vector<float> out (input.size());
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (size_t start = 0; start < input.size(); start += blockSize)
        {
            const int n = (int) std::min ((size_t) blockSize, input.size() - start);
            if (beforeBlock)
                beforeBlock ((int) start);
            buffer.setSize (2, n, false, false, true);
            buffer.clear();
            buffer.copyFrom (0, 0, input.data() + start, n);
            processor->processBlock (buffer, midi);
            std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.begin() + (long) start);
        }
        return out;
    }

    KestrumAmpAudioProcessor& get() { return *processor; }

private:
    std::unique_ptr<KestrumAmpAudioProcessor> processor;
};

inline int ms (double milliseconds) { return (int) std::lround (milliseconds * AmpRig::rate / 1000.0); }
} // namespace kestrum::test::amp
