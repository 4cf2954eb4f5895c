#include "TunerEngine.h"

TunerEngine::TunerEngine (TunerSampleFifo* fifoToUse, TunerResultSlot* slot)
    : juce::Thread ("TunerEngine"), fifo (fifoToUse), resultSlot (slot)
{
}

TunerEngine::~TunerEngine()
{
    signalThreadShouldExit();
    notify();
    stopThread (1000);
}

void TunerEngine::prepare (double rate)
{
    sampleRate = rate;

    if (fifo != nullptr)
    {
        fifo->droppedSamples = 0;
        fifo->overflowEvents = 0;
    }
}

void TunerEngine::resetAnalysisState()
{
}

void TunerEngine::run()
{
    while (! threadShouldExit())
    {
        if (fifo != nullptr)
            fifo->readIndex.store (fifo->writeIndex.load());

        wait (10);
    }
}
