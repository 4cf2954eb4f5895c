/*
 * Manages the tuner's sample fifo and analysis engine. replaceTunerObjects rebuilds both for a new
 * sample rate, sizing the fifo to 0.45 s of audio (48000 Hz gives 21600 samples). pushTunerSamples
 * feeds the fifo whenever one exists, and start and stop run the engine thread behind the
 * tunerActive flag. Fast mode lives in tunerFastModeSession, so it survives engine rebuilds.
 */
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
        tunerEngine->stop();

    tunerActive = false;
    // The engine is released before the fifo because it was built holding the fifo's raw pointer.
    tunerEngine.reset();
    tunerFifo.reset();
}

void KestrumAmpAudioProcessor::pushTunerSamples (const float* samples, int numSamples) noexcept
{
    if (auto* fifo = tunerFifo.get())
        fifo->push (samples, numSamples);
}

void KestrumAmpAudioProcessor::startTuner()
{
    if (tunerEngine == nullptr)
        return;

    // The fifo counters are reset on every start call, even when the tuner is already active.
    if (tunerFifo != nullptr)
        tunerFifo->resetCounters();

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
    tunerEngine->stop();
}

void KestrumAmpAudioProcessor::setTunerReferenceHz (float hz)
{
    if (tunerEngine != nullptr && std::isfinite (hz))
        tunerEngine->referenceHz = juce::jlimit (390.0f, 470.0f, hz);
}

float KestrumAmpAudioProcessor::getTunerReferenceHz() const
{
    return tunerEngine != nullptr ? tunerEngine->referenceHz.load() : 440.0f;
}

void KestrumAmpAudioProcessor::setTunerFastMode (bool shouldBeFast)
{
    // The session flag is set even with no engine, so the next replaceTunerObjects applies it.
    tunerFastModeSession = shouldBeFast;
    if (tunerEngine != nullptr)
        tunerEngine->fastMode = shouldBeFast;
}
