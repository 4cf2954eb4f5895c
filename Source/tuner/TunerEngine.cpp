/*
 * Runs the tuner's analysis loop. Samples popped from the queue pass through the conditioner one
 * at a time into four parallel sliding windows. Each time the windows are full, one frame is
 * analysed, one TunerResult is published and the windows slide forward by one hop. prepare must
 * run before the thread starts, because it sizes the windows and analyseQueuedSamples does nothing
 * while they are empty. Each frame either reports silence or runs the mode's pitch detector and
 * feeds the estimate to the note tracker, whose state persists from frame to frame.
 */
#include "TunerEngine.h"

#include "platform/PlatformClock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int baseWindowSize = 2560;
constexpr int baseHopSize = 384;
constexpr double baseAnalysisRate = 48000.0;
// Serves both as the silence gate and as the floor of the 0..1 level scale computed in
// analyseFrame.
constexpr float silenceThresholdDb = -69.0f;
constexpr int idleWaitMs = 2;
} // namespace

TunerEngine::TunerEngine (TunerSampleFifo* fifoToRead, TunerResultSlot* slotToWrite)
    : juce::Thread ("TunerEngine"),
      fifo (fifoToRead),
      resultSlot (slotToWrite)
{
}

TunerEngine::~TunerEngine()
{
    stop();
}

bool TunerEngine::stop()
{
    signalThreadShouldExit();
    // Wakes the idle wait in run, so the thread sees the exit flag without sleeping out
    // idleWaitMs.
    notify();
    return stopThread (stopTimeoutMs);
}

void TunerEngine::prepare (double newSampleRate)
{
    jassert (! isThreadRunning());

    // A non-positive rate falls back to 44.1 kHz, so the filter designs and window sizes stay
    // valid.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    conditioner.prepare (sampleRate);

    // Above 48 kHz of analysis rate the window keeps its length in time, so the lowest string
    // still fits twice.
    const auto analysisRate = conditioner.getAnalysisRate();
    // The scale never drops below 1. For example, an 80 kHz input is not decimated (factor 1), so
    // scale is 80000/48000 ≈ 1.667, giving a window of 4267 and a hop of 640.
    const auto scale = std::max (1.0, analysisRate / baseAnalysisRate);
    windowSize = (int) std::lround (baseWindowSize * scale);
    hopSize = (int) std::lround (baseHopSize * scale);

    detector.prepare (windowSize);
    tracker.prepare (analysisRate, hopSize);

    for (auto* window : { &rawWindow, &conditionedWindow, &lowPassedWindow, &lowPassedFastWindow })
        window->assign ((size_t) windowSize, 0.0f);

    filledSamples = 0;
    silenceSamples = 0;
    clipBuffer.assign ((size_t) windowSize, 0.0f);
    // Holds the input for one whole window before decimation, which bounds each pop in
    // analyseQueuedSamples.
    inputScratch.assign ((size_t) std::max (1, windowSize * conditioner.getDecimationFactor()), 0.0f);

    if (fifo != nullptr)
        fifo->resetCounters();
}

void TunerEngine::resetAnalysisState() noexcept
{
    jassert (! isThreadRunning());
    silenceSamples = 0;
    tracker.resetForStart();
}

void TunerEngine::run()
{
    while (! threadShouldExit())
    {
        analyseQueuedSamples();

        // The queue is drained; a stop request wakes this wait at once.
        if (! threadShouldExit())
            wait (idleWaitMs);
    }
}

int TunerEngine::analyseQueuedSamples (const std::function<void (const TunerResult&)>& observer)
{
    // Nothing to analyse until prepare has sized the windows.
    if (fifo == nullptr || rawWindow.empty())
        return 0;

    juce::ScopedNoDenormals noDenormals;
    int frames = 0;

    while (! threadShouldExit())
    {
        // Take only what completes the next frame, so a stop between frames loses nothing.
        const auto wanted = std::min (conditioner.inputSamplesFor (windowSize - filledSamples), (int) inputScratch.size());
        const auto got = fifo->pop (inputScratch.data(), wanted);

        // An empty queue ends the call; a partly filled window is kept for the next call.
        if (got <= 0)
            break;

        TunerInputConditioner::Output out {};
        for (int i = 0; i < got; ++i)
        {
            // False while the decimator is still collecting input samples for the next analysis
            // sample.
            if (! conditioner.process (inputScratch[(size_t) i], out))
                continue;

            const auto index = (size_t) filledSamples++;
            rawWindow[index] = out.raw;
            conditionedWindow[index] = out.conditioned;
            lowPassedWindow[index] = out.lowPassed;
            lowPassedFastWindow[index] = out.lowPassedFast;
        }

        if (filledSamples >= windowSize)
        {
            analyseFrame (observer);
            ++frames;
        }
    }

    return frames;
}

void TunerEngine::analyseFrame (const std::function<void (const TunerResult&)>& observer)
{
    const auto analysisRate = conditioner.getAnalysisRate();

    const auto rms = TunerPitchDetector::computeRms (rawWindow.data(), windowSize);
    const auto levelDb = 20.0f * std::log10 (std::max (1.0e-7f, rms));
    // Each quiet frame stands for one hop of new input; any louder frame resets the count.
    silenceSamples = levelDb < silenceThresholdDb ? silenceSamples + hopSize : 0;
    // Maps -69 dB to 0, -34.5 dB to 0.5, and 0 dB or above to 1.
    const auto level = (std::clamp (levelDb, silenceThresholdDb, 0.0f) - silenceThresholdDb) / -silenceThresholdDb;

    const auto silenceSeconds = silenceSamples / analysisRate;
    // At 48 kHz with a 384-sample hop, this takes 32 consecutive quiet frames (12288 samples,
    // 0.256 s). The tracker then skips processFrame and an empty result is published.
    if (silenceSeconds >= 0.25)
    {
        tracker.applySilence (silenceSeconds);
        publish ({}, observer);
        shiftWindow();
        return;
    }

    // Relaxed loads, read once per frame, so a mode or reference change takes effect at the next
    // frame boundary.
    const auto fast = fastMode.load (std::memory_order_relaxed);
    const auto reference = referenceHz.load (std::memory_order_relaxed);
    const auto rate = (float) analysisRate;

    PitchEstimate estimate;

    if (fast)
    {
        // Centre clipping works in place, so it runs on a copy; the window must stay intact for
        // the next overlapping frame.
        std::copy (lowPassedFastWindow.begin(), lowPassedFastWindow.end(), clipBuffer.begin());
        TunerPitchDetector::centreClipFast (clipBuffer.data(), windowSize);
        estimate = detector.detectPitchYin (clipBuffer.data(), windowSize, rate, 2200.0f, true, true);

        // In this band the estimate is cross-checked against the spectrum of the conditioned, not
        // low-passed, window, and one of the two is chosen.
        if (estimate.frequency >= 190.0f && estimate.frequency <= 430.0f)
        {
            const auto spectral = detector.checkSpectrumOctave (conditionedWindow.data(), windowSize, rate, 2600.0f, 620.0f, 700.0f);
            estimate = TunerPitchDetector::chooseFastModeEstimate (estimate, spectral);
        }
    }
    else
    {
        std::copy (lowPassedWindow.begin(), lowPassedWindow.end(), clipBuffer.begin());
        TunerPitchDetector::centreClip (clipBuffer.data(), windowSize);
        estimate = detector.detectPitchYin (clipBuffer.data(), windowSize, rate, 3000.0f, false, false);
    }

    publish (tracker.processFrame (estimate.frequency, estimate.confidence, level, fast, reference), observer);
    shiftWindow();
}

void TunerEngine::publish (TunerResult result, const std::function<void (const TunerResult&)>& observer)
{
    // Timestamp is taken at publish time, in seconds of the platform high-resolution clock.
    result.timestampSeconds = now();

    if (resultSlot != nullptr)
        resultSlot->publish (result);

    if (observer)
        observer (result);
}

void TunerEngine::shiftWindow() noexcept
{
    // With no overlap left, the next frame starts from an empty window.
    if (hopSize >= windowSize)
    {
        filledSamples = 0;
        return;
    }

    const auto keep = (size_t) (windowSize - hopSize);
    // Source and destination overlap, hence memmove.
    for (auto* window : { &rawWindow, &conditionedWindow, &lowPassedWindow, &lowPassedFastWindow })
        std::memmove (window->data(), window->data() + hopSize, keep * sizeof (float));

    filledSamples = (int) keep;
}

double TunerEngine::now() noexcept
{
    return (double) kestrum::platform::highResolutionTicks() / (double) kestrum::platform::highResolutionTicksPerSecond();
}
