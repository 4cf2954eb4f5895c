/*
 * Checks how the amp processor hands audio to its tuner: prepareToPlay creates a sample queue and
 * an engine, releaseResources destroys them, and processBlock feeds the queue only while
 * tunerActive is set. The helpers prepare the processor for stereo 512-sample blocks and set the
 * input gain through the parameter tree, so processBlock sees it. Some tests set tunerActive
 * directly instead of calling startTuner. No engine thread then drains the queue, so its contents,
 * or one analysis pass, can be checked on the test thread.
 */
#include "TunerSignals.h"
#include "processor/KestrumAmpAudioProcessor.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

using namespace kestrum;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

void prepare (KestrumAmpAudioProcessor& p, double sampleRate = rate)
{
    p.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
}

void setInputGainDb (KestrumAmpAudioProcessor& p, float db)
{
    auto* param = p.apvts.getParameter ("inputGain");
    // setValueNotifyingHost takes a normalised 0..1 value, so the dB figure goes through the
    // parameter's own range first.
    param->setValueNotifyingHost (param->convertTo0to1 (db));
}

// Runs the signal through processBlock as the host would, in stereo blocks.
void process (KestrumAmpAudioProcessor& p, const std::vector<float>& signal)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // Only whole blocks are processed: a 2100-sample signal feeds four blocks (2048 samples) and
    // drops the last 52. Both channels get the same samples.
    for (size_t pos = 0; pos + blockSize <= signal.size(); pos += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, signal.data() + pos, blockSize);
        p.processBlock (buffer, midi);
    }
}
} // namespace

TEST (TunerHandOff, ControlsBeforePrepareDoNothing)
{
    KestrumAmpAudioProcessor p;
    EXPECT_EQ (p.tunerEngine, nullptr);
    EXPECT_EQ (p.tunerFifo, nullptr);

    // With no engine yet, the setter has no effect and the getter still reports 440.
    p.setTunerReferenceHz (450.0f);
    EXPECT_EQ (p.getTunerReferenceHz(), 440.0f);

    p.startTuner();
    EXPECT_FALSE (p.tunerActive.load());
    p.stopTuner();

    // The flag set here is handed to the engine that prepare creates, as the check on fastMode
    // after prepare shows.
    p.setTunerFastMode (false); // only the session flag is kept
    EXPECT_FALSE (p.tunerFastModeSession.load());

    prepare (p);
    ASSERT_NE (p.tunerEngine, nullptr);
    EXPECT_FALSE (p.tunerEngine->fastMode.load());
    EXPECT_EQ (p.getTunerReferenceHz(), 440.0f);
    EXPECT_FALSE (p.tunerEngine->isThreadRunning());
}

TEST (TunerHandOff, QueueCapacityFollowsTheSampleRate)
{
    struct Case { double rate; int capacity; };
    // Capacity is 0.45 s of audio: 44100 × 0.45 = 19845 and 48000 × 0.45 = 21600.
    for (const auto c : { Case { 44100.0, 19845 }, Case { 48000.0, 21600 } })
    {
        KestrumAmpAudioProcessor p;
        prepare (p, c.rate);
        ASSERT_NE (p.tunerFifo, nullptr);
        EXPECT_EQ (p.tunerFifo->getCapacity(), c.capacity) << c.rate;
        EXPECT_EQ (p.tunerEngine->getSampleRate(), c.rate);
    }
}

TEST (TunerHandOff, ReferencePitchIsClampedTo390To470)
{
    KestrumAmpAudioProcessor p;
    prepare (p);

    struct Case { float in, out; };
    for (const auto c : { Case { 500.0f, 470.0f }, Case { 300.0f, 390.0f }, Case { 432.0f, 432.0f },
                          Case { 470.0f, 470.0f }, Case { 390.0f, 390.0f } })
    {
        p.setTunerReferenceHz (c.in);
        EXPECT_EQ (p.getTunerReferenceHz(), c.out) << c.in;
    }

    // NaN fails every comparison; the test expects it to end on the lower bound, 390.
    p.setTunerReferenceHz (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (p.getTunerReferenceHz(), 390.0f);

    // A new engine starts at 440 again; the fast-mode flag carries over.
    p.setTunerFastMode (false);
    prepare (p);
    EXPECT_EQ (p.getTunerReferenceHz(), 440.0f);
    EXPECT_FALSE (p.tunerEngine->fastMode.load());
}

TEST (TunerHandOff, StartAndStopTwice)
{
    KestrumAmpAudioProcessor p;
    prepare (p);

    p.stopTuner(); // without a start: nothing
    EXPECT_FALSE (p.tunerActive.load());

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        p.startTuner();
        EXPECT_TRUE (p.tunerActive.load());
        EXPECT_TRUE (p.tunerEngine->isThreadRunning());

        // A second start only clears the queue's counters.
        const auto block = std::vector<float> ((size_t) p.tunerFifo->getCapacity() * 2, 0.0f);
        p.tunerFifo->push (block.data(), (int) block.size());
        ASSERT_GT (p.tunerFifo->getDroppedSamples(), 0);
        p.startTuner();
        EXPECT_EQ (p.tunerFifo->getDroppedSamples(), 0);
        EXPECT_EQ (p.tunerFifo->getOverflowEvents(), 0);
        EXPECT_TRUE (p.tunerEngine->isThreadRunning());

        p.stopTuner();
        EXPECT_FALSE (p.tunerActive.load());
        EXPECT_FALSE (p.tunerEngine->isThreadRunning());
        p.stopTuner();
    }
}

TEST (TunerHandOff, PrepareAndReleaseStopARunningTuner)
{
    KestrumAmpAudioProcessor p;
    prepare (p);
    p.startTuner();
    ASSERT_TRUE (p.tunerEngine->isThreadRunning());

    // Preparing again at a new rate stops the thread, clears tunerActive and rebuilds the queue:
    // 96000 × 0.45 = 43200.
    prepare (p, 96000.0);
    EXPECT_FALSE (p.tunerActive.load());
    ASSERT_NE (p.tunerEngine, nullptr);
    EXPECT_FALSE (p.tunerEngine->isThreadRunning());
    EXPECT_EQ (p.tunerFifo->getCapacity(), 43200);

    p.startTuner();
    p.releaseResources();
    EXPECT_FALSE (p.tunerActive.load());
    EXPECT_EQ (p.tunerEngine, nullptr);
    EXPECT_EQ (p.tunerFifo, nullptr);

    prepare (p);
    // The tuner is left running so the processor is destroyed with a live thread.
    p.startTuner(); // the destructor stops it
}

TEST (TunerHandOff, AudioThreadFeedsChannelZeroTimesInputGainWhileActive)
{
    KestrumAmpAudioProcessor p;
    prepare (p);
    setInputGainDb (p, 6.0f);

    // 4 × 512 / 48000 s of a 110 Hz sine at amplitude 0.25, four whole blocks' worth.
    const auto tone = test::makeSine (110.0, rate, (double) (4 * blockSize) / rate, 0.25f);

    process (p, tone);
    EXPECT_EQ (p.tunerFifo->getNumReady(), 0); // inactive: nothing queued

    // Active without the thread, so the queue can be inspected.
    p.tunerActive = true;
    process (p, tone);
    // The ready count equals the tone's length, not twice it, so only one channel of each block is
    // queued.
    ASSERT_EQ (p.tunerFifo->getNumReady(), (int) tone.size());

    std::vector<float> queued (tone.size());
    p.tunerFifo->pop (queued.data(), (int) queued.size());
    // +6 dB is a gain of about 1.995, applied to each queued sample.
    const auto gain = juce::Decibels::decibelsToGain (6.0f);
    for (size_t i = 0; i < tone.size(); ++i)
        ASSERT_NEAR (queued[i], tone[i] * gain, 1.0e-6f) << i;
}

TEST (TunerHandOff, FeedingTheQueueNeitherAllocatesNorLocks)
{
    KestrumAmpAudioProcessor p;
    prepare (p);
    p.startTuner();

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto tone = test::makeSine (110.0, rate, (double) blockSize / rate, 0.25f);
    for (int ch = 0; ch < 2; ++ch)
        buffer.copyFrom (ch, 0, tone.data(), blockSize);

    // Only the repeated calls after this one are counted.
    p.processBlock (buffer, midi); // first block outside the counter

    // Enough blocks to fill the queue past its end, whether or not the thread keeps up.
    std::size_t allocations = 0, locks = 0;
    // 100 × 512 = 51200 samples, more than twice the 21600-sample queue, so the overflow path runs
    // too.
    for (int i = 0; i < 100; ++i)
    {
        test::ScopedAllocationCounter counter;
        p.processBlock (buffer, midi);
        allocations += counter.allocations();
        locks += counter.locks();
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (locks, 0u);
}

TEST (TunerHandOff, ProcessorToReadingThroughTheRealParts)
{
    KestrumAmpAudioProcessor p;
    prepare (p);
    // With no thread, analyseQueuedSamples drains the queue and analyses it on this thread, so the
    // result is ready at once.
    p.tunerActive = true; // fed by processBlock, analysed synchronously below

    process (p, test::makeTone (146.83, rate, 0.4, test::ToneKind::plucked));
    EXPECT_GT (p.tunerEngine->analyseQueuedSamples(), 0);

    TunerResult r;
    {
        // The engine writes this result from another thread, so it is copied out under its mutex.
        const std::lock_guard<std::mutex> lock (p.tunerResult.mutex);
        r = p.tunerResult.result;
    }
    EXPECT_TRUE (r.notePresent);
    // 146.83 Hz is MIDI note 50: 440 × 2^((50 − 69) / 12) ≈ 146.83.
    EXPECT_EQ (r.midiNote, 50);
    EXPECT_NEAR (r.cents, 0.0f, 1.0f);
}

TEST (TunerHandOff, RunningTunerPublishesFromItsThread)
{
    KestrumAmpAudioProcessor p;
    prepare (p);
    p.startTuner();

    const auto tone = test::makeTone (110.0, rate, 0.4, test::ToneKind::harmonic);
    process (p, tone);

    // The thread publishes on its own schedule; wait generously for the reading.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    TunerResult r;
    // Polls every 2 ms until a note appears or 10 s pass; r keeps the last reading for the checks
    // below.
    while (std::chrono::steady_clock::now() < deadline)
    {
        r = p.tunerResult.read();
        if (r.notePresent)
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    EXPECT_TRUE (r.notePresent);
    // 110 Hz is two octaves below 440, so the note is 69 − 24 = 45.
    EXPECT_EQ (r.midiNote, 45);
    p.stopTuner();
}
