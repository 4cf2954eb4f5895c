#pragma once

#include "TunerResult.h"
#include "TunerSampleFifo.h"

#include <juce_core/juce_core.h>

#include <atomic>

// The pitch-detection thread; drains the sample queue and publishes readings.
class TunerEngine : public juce::Thread
{
public:
    TunerEngine (TunerSampleFifo* fifo, TunerResultSlot* slot);
    ~TunerEngine() override;

    void prepare (double sampleRate);
    void resetAnalysisState();
    void run() override;

    std::atomic<float> referenceHz { 440.0f };
    std::atomic<bool> fastMode { true };

private:
    TunerSampleFifo* fifo = nullptr;
    TunerResultSlot* resultSlot = nullptr;
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerEngine)
};
