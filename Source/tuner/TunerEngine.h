#pragma once

#include "TunerInputConditioner.h"
#include "TunerNoteTracker.h"
#include "TunerPitchDetector.h"
#include "TunerResultSlot.h"
#include "TunerSampleFifo.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <vector>

// The tuner's analysis thread: drains the sample queue the audio thread fills, estimates one
// pitch per frame over a sliding window, tracks the note and publishes one TunerResult per frame
// into the result slot.
class TunerEngine : public juce::Thread
{
public:
    TunerEngine (TunerSampleFifo* fifo, TunerResultSlot* resultSlot);
    ~TunerEngine() override;

    // Sizes the analysis for the input rate and zeroes the queue's counters. Only while stopped.
    void prepare (double sampleRate);

    // Clears the note lock, smoothing and level state so the next start begins afresh. Only
    // while stopped.
    void resetAnalysisState() noexcept;

    // Asks the thread to finish, wakes it and waits for it; false if it had to be killed.
    bool stop();

    // Analyses every complete frame the queue holds now, publishing each; returns the number of
    // frames. The thread calls it in a loop; called directly (thread not running) it is a
    // synchronous way to drive the analysis, and the observer sees every published record.
    int analyseQueuedSamples (const std::function<void (const TunerResult&)>& observer = {});

    // Pitch of A4 in Hz and the mode; written by the message thread, read once per frame.
    std::atomic<float> referenceHz { 440.0f };
    std::atomic<bool> fastMode { true };

    double getSampleRate() const noexcept { return sampleRate; }
    double getAnalysisRate() const noexcept { return conditioner.getAnalysisRate(); }
    int getWindowSize() const noexcept { return windowSize; }
    int getHopSize() const noexcept { return hopSize; }

    static constexpr int stopTimeoutMs = 1000;

private:
    void run() override;
    void analyseFrame (const std::function<void (const TunerResult&)>& observer);
    void publish (TunerResult result, const std::function<void (const TunerResult&)>& observer);
    void shiftWindow() noexcept;
    static double now() noexcept;

    TunerSampleFifo* const fifo;
    TunerResultSlot* const resultSlot;

    double sampleRate = 44100.0;
    int windowSize = 2048;
    int hopSize = 256;

    TunerInputConditioner conditioner;
    TunerPitchDetector detector;
    TunerNoteTracker tracker;

    // The sliding window in its four forms, each filled once per incoming sample.
    std::vector<float> rawWindow, conditionedWindow, lowPassedWindow, lowPassedFastWindow;
    int filledSamples = 0;

    std::vector<float> inputScratch, clipBuffer;
    int silenceSamples = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerEngine)
};
