#include "KestrumAmpAudioProcessor.h"

#include <cmath>

void KestrumAmpAudioProcessor::replaceTunerObjects (double newSampleRate)
{
    deleteTunerObjects();

    tunerFifoCapacity = (std::int32_t) std::nearbyint (0.45 * newSampleRate);
    tunerFifo = std::make_unique<TunerSampleFifo> (tunerFifoCapacity);
    tunerEngine = std::make_unique<TunerEngine> (tunerFifo.get(), &tunerResult);
    tunerEngine->prepare (newSampleRate);
    tunerEngine->fastMode = tunerFastModeSession.load();
}

void KestrumAmpAudioProcessor::deleteTunerObjects()
{
    if (tunerEngine != nullptr)
    {
        tunerEngine->signalThreadShouldExit();
        tunerEngine->notify();
        tunerEngine->stopThread (1000);
    }

    tunerActive = false;
    tunerEngine.reset();
    tunerFifo.reset();
}

void KestrumAmpAudioProcessor::pushTunerSamples (const float* samples, int numSamples) noexcept
{
    auto* fifo = tunerFifo.get();
    if (fifo == nullptr || numSamples <= 0)
        return;

    const int capacity = fifo->capacity;
    const int r = fifo->readIndex.load (std::memory_order_acquire);
    const int w = fifo->writeIndex.load (std::memory_order_relaxed);
    const int free = r - w + (w >= r ? capacity : 0);
    const int k = std::min (free - 1, numSamples);
    int d = 0, e = 0;

    if (k > 0)
    {
        d = std::min (k, capacity - w);
        std::copy (samples, samples + d, fifo->storage.begin() + w);
        e = std::min (k - d, r);
        std::copy (samples + d, samples + d + e, fifo->storage.begin());
    }

    fifo->writeIndex.store ((w + d + e) % capacity, std::memory_order_release);

    if (d + e < numSamples)
    {
        fifo->droppedSamples.fetch_add (numSamples - (d + e));
        fifo->overflowEvents.fetch_add (1);
    }
}

void KestrumAmpAudioProcessor::startTuner()
{
    if (tunerEngine == nullptr)
        return;

    if (tunerFifo != nullptr)
    {
        tunerFifo->droppedSamples = 0;
        tunerFifo->overflowEvents = 0;
    }

    if (tunerActive.load())
        return;

    tunerEngine->resetAnalysisState();
    if (! tunerEngine->isThreadRunning())
        tunerEngine->startThread();
    tunerActive = true;
}

void KestrumAmpAudioProcessor::stopTuner()
{
    if (tunerEngine == nullptr || ! tunerActive.load())
        return;

    tunerActive = false;
    tunerEngine->signalThreadShouldExit();
    tunerEngine->notify();
    tunerEngine->stopThread (1000);
}

void KestrumAmpAudioProcessor::setTunerReferenceHz (float hz)
{
    if (tunerEngine != nullptr)
        tunerEngine->referenceHz = juce::jlimit (390.0f, 470.0f, hz);
}

float KestrumAmpAudioProcessor::getTunerReferenceHz() const
{
    return tunerEngine != nullptr ? tunerEngine->referenceHz.load() : 440.0f;
}

void KestrumAmpAudioProcessor::setTunerFastMode (bool shouldBeFast)
{
    tunerFastModeSession = shouldBeFast;
    if (tunerEngine != nullptr)
        tunerEngine->fastMode = shouldBeFast;
}
