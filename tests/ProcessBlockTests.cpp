#include "processor/KestrumAmpAudioProcessor.h"
#include "processor/OutputStages.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#if JUCE_INTEL
 #include <xmmintrin.h>
#endif

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

void setParameter (KestrumAmpAudioProcessor& p, const char* id, float realValue)
{
    auto* param = p.apvts.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (realValue));
}

void process (KestrumAmpAudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

juce::AudioBuffer<float> constant (int channels, int samples, float left, float right)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int i = 0; i < samples; ++i)
    {
        b.setSample (0, i, left);
        if (channels > 1)
            b.setSample (1, i, right);
    }
    return b;
}

juce::AudioBuffer<float> noise (int channels, int samples, int seed)
{
    juce::AudioBuffer<float> b (channels, samples);
    juce::Random rng (seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, 1.6f * (rng.nextFloat() - 0.5f));
    return b;
}
} // namespace

TEST (ProcessBlock, SilenceWhileNotPrepared)
{
    KestrumAmpAudioProcessor processor;
    auto buffer = constant (2, 128, 0.5f, 0.5f);
    process (processor, buffer);
    EXPECT_EQ (buffer.getMagnitude (0, 128), 0.0f);

    processor.prepareToPlay (rate, blockSize);
    buffer = constant (2, 128, 0.5f, 0.5f);
    process (processor, buffer);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 100), 0.5f);
    EXPECT_NE (processor.tunerEngine, nullptr);

    processor.releaseResources();
    EXPECT_EQ (processor.tunerEngine, nullptr);
    buffer = constant (2, 128, 0.5f, 0.5f);
    process (processor, buffer);
    EXPECT_EQ (buffer.getMagnitude (0, 128), 0.0f);

    processor.prepareToPlay (rate, blockSize);
    EXPECT_NE (processor.tunerEngine, nullptr);
    buffer = constant (2, 128, 0.5f, 0.5f);
    process (processor, buffer);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 100), 0.5f);
}

// Ramps, limiter and chunking must not depend on how the host slices the audio.
TEST (ProcessBlock, LongHostBlockMatchesTheSameAudioInSmallBlocks)
{
    const int total = 3 * blockSize + 5;
    const auto input = noise (2, total * 4, 7);

    const auto render = [&] (std::initializer_list<int> pattern)
    {
        KestrumAmpAudioProcessor processor;
        setParameter (processor, "safeMode", 1.0f);
        setParameter (processor, "outputGain", 9.0f);
        setParameter (processor, "inputGain", 4.0f);
        processor.prepareToPlay (rate, blockSize);

        juce::AudioBuffer<float> out (input);
        for (int offset = 0, k = 0; offset < out.getNumSamples(); ++k)
        {
            const int n = std::min (*(pattern.begin() + (k % (int) pattern.size())), out.getNumSamples() - offset);
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, offset, n);
            process (processor, view);
            offset += n;
        }
        return out;
    };

    const auto whole = render ({ total });
    const auto sliced = render ({ 7, 64, 1, 256, 33 });

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < whole.getNumSamples(); ++i)
            ASSERT_NEAR (whole.getSample (c, i), sliced.getSample (c, i), 1.0e-6f) << "channel " << c << " sample " << i;
}

TEST (ProcessBlock, Routings)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        Set in, out;
        bool stereoMode;
        float left, right;
        float expectedLeft, expectedRight;
    };
    const Case cases[] {
        { "stereo MO keeps the sides apart", Set::stereo(), Set::stereo(), false, 0.5f, 0.0f, 0.5f, 0.0f },
        { "stereo MO right only", Set::stereo(), Set::stereo(), false, 0.0f, -0.25f, 0.0f, -0.25f },
        { "stereo ST same on both", Set::stereo(), Set::stereo(), true, 0.5f, 0.5f, 0.5f, 0.5f },
        { "stereo ST one side at half", Set::stereo(), Set::stereo(), true, 0.5f, 0.0f, 0.25f, 0.25f },
        { "mono in, stereo out", Set::mono(), Set::stereo(), false, 0.5f, 0.9f, 0.5f, 0.5f },
        { "mono in, mono out", Set::mono(), Set::mono(), false, 0.5f, 0.0f, 0.5f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KestrumAmpAudioProcessor processor;
        ASSERT_TRUE (processor.setBusesLayout ({ { c.in }, { c.out } }));
        setParameter (processor, "monoStereoMode", c.stereoMode ? 1.0f : 0.0f);
        processor.prepareToPlay (rate, blockSize);

        const int channels = std::max (c.in.size(), c.out.size());
        auto buffer = constant (channels, blockSize, c.left, c.right);
        process (processor, buffer);

        EXPECT_FLOAT_EQ (buffer.getSample (0, blockSize - 1), c.expectedLeft);
        if (c.out.size() > 1)
        {
            EXPECT_FLOAT_EQ (buffer.getSample (1, blockSize - 1), c.expectedRight);
        }
    }
}

TEST (ProcessBlock, SafetyLimiterHoldsTheCeilingAndReleases)
{
    KestrumAmpAudioProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    const int fade = (int) std::floor (0.023 * rate);

    // Off: the sanitiser alone lets 2.0 through.
    auto buffer = constant (2, blockSize, 2.0f, 2.0f);
    process (processor, buffer);
    EXPECT_FLOAT_EQ (buffer.getSample (0, blockSize - 1), 2.0f);

    setParameter (processor, "safeMode", 1.0f);
    const auto ceiling = std::pow (10.0f, -0.0005f);
    buffer = constant (2, 2048, 2.0f, 2.0f);
    process (processor, buffer);

    // A 23 ms linear crossfade from the dry to the limited signal.
    EXPECT_NEAR (buffer.getSample (0, 0), 2.0f + (ceiling - 2.0f) / (float) fade, 1.0e-4f);
    EXPECT_NEAR (buffer.getSample (0, fade / 2 - 1), 2.0f + (ceiling - 2.0f) * 0.5f, 1.0e-3f);
    EXPECT_GT (buffer.getSample (0, fade - 2), ceiling);
    for (int i = fade; i < 2048; ++i)
        ASSERT_NEAR (buffer.getSample (1, i), ceiling, 1.0e-6f) << i;

    // Back below the ceiling the gain recovers with a 150 ms release.
    const int release = (int) (0.15 * rate);
    buffer = constant (2, release, 0.5f, 0.5f);
    process (processor, buffer);
    const auto g0 = ceiling / 2.0f;
    const auto expected = 0.5f * (1.0f - (1.0f - g0) * std::exp (-1.0f));
    EXPECT_NEAR (buffer.getSample (0, release - 1), expected, 2.0e-4f);
}

TEST (ProcessBlock, NonFiniteAndHugeInputNeverLeaveAsNonFinite)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float samples[] { nan, inf, -inf, 1.0e30f, -40.0f, 33.0f, 10.0f, -5.0f, 0.3f, std::numeric_limits<float>::denorm_min() };

    for (const bool safe : { false, true })
    {
        SCOPED_TRACE (safe ? "limiter on" : "limiter off");
        KestrumAmpAudioProcessor processor;
        setParameter (processor, "safeMode", safe ? 1.0f : 0.0f);
        setParameter (processor, "outputGain", 30.0f);
        processor.prepareToPlay (rate, blockSize);

        juce::AudioBuffer<float> buffer (2, 4096);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, samples[(size_t) (i + c) % std::size (samples)]);

        process (processor, buffer);

        const auto limit = safe ? std::pow (10.0f, -0.00015f) : 4.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto x = buffer.getSample (c, i);
                ASSERT_TRUE (std::isfinite (x)) << i;
                ASSERT_LE (std::abs (x), limit) << i;
            }
    }
}

TEST (ProcessBlock, SanitiserRules)
{
    juce::AudioBuffer<float> b (1, 6);
    const float in[] { std::numeric_limits<float>::quiet_NaN(), 32.5f, -32.0f, 5.0f, -4.5f, 0.25f };
    const float out[] { 0.0f, 0.0f, -4.0f, 4.0f, -4.0f, 0.25f };
    for (int i = 0; i < 6; ++i)
        b.setSample (0, i, in[i]);
    sanitiseBuffer (juce::dsp::AudioBlock<float> (b), 1, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (b.getSample (0, i), out[i]) << i;
}

TEST (ProcessBlock, MeterMapping)
{
    const std::pair<float, float> cases[] { { 1.0f, 1.0f }, { 2.0f, 1.0f }, { 0.5011872f, 0.9f }, { 0.001f, 0.0f }, { 0.0f, 0.0f }, { 0.03162278f, 0.5f } };
    for (const auto& [gain, level] : cases)
        EXPECT_NEAR (meterLevelFromGain (gain), level, 1.0e-5f) << gain;
}

TEST (ProcessBlock, MetersShowTheLevelsAndFallWhenAudioStops)
{
    KestrumAmpAudioProcessor processor;
    setParameter (processor, "inputGain", 6.0f);
    processor.prepareToPlay (rate, blockSize);

    const auto minus12 = std::pow (10.0f, -12.0f / 20.0f);
    auto buffer = constant (2, 4096, minus12, -minus12);
    process (processor, buffer);

    // The input meter includes the input gain: −12 dBFS + 6 dB reads the level of −6 dBFS.
    EXPECT_NEAR (processor.inputMeterLevel.load(), 0.9f, 1.0e-3f);
    EXPECT_NEAR (processor.inputPeak.load(), minus12, 1.0e-6f);
    EXPECT_NEAR (processor.outputMeterLevel.load(), 0.9f, 2.0e-3f);

    processor.serviceFromEditorTimer();  // new audio arrived
    processor.serviceFromEditorTimer();  // first idle tick: nothing yet
    EXPECT_NEAR (processor.inputPeak.load(), minus12, 1.0e-6f);
    processor.serviceFromEditorTimer();  // second idle tick: decay
    EXPECT_NEAR (processor.inputPeak.load(), minus12 * std::exp (-2.0f / 15.0f), 1.0e-6f);
    EXPECT_NEAR (processor.inputMeterLevel.load(), meterLevelFromGain (minus12 * std::exp (-2.0f / 15.0f)), 1.0e-6f);

    int ticks = 0;
    while (processor.outputPeak.load() > 0.0f && ticks < 1000)
    {
        processor.serviceFromEditorTimer();
        ++ticks;
    }
    EXPECT_LT (ticks, 1000);
    EXPECT_EQ (processor.inputPeak.load(), 0.0f);
    EXPECT_EQ (processor.inputMeterLevel.load(), 0.0f);
    EXPECT_EQ (processor.outputMeterLevel.load(), 0.0f);

    // New audio stops the decay at once.
    buffer = constant (2, blockSize, 0.5f, 0.5f);
    process (processor, buffer);
    processor.serviceFromEditorTimer();
    EXPECT_EQ (processor.idleTickCount, 0);
}

TEST (ProcessBlock, TunerMuteFadesToExactSilenceAndBack)
{
    KestrumAmpAudioProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    const int fade = (int) std::floor (0.03 * rate);

    // Muting needs the tuner running.
    processor.tunerMuted = true;
    auto buffer = constant (2, blockSize, 0.5f, 0.5f);
    process (processor, buffer);
    EXPECT_FLOAT_EQ (buffer.getSample (0, blockSize - 1), 0.5f);

    processor.startTuner();
    ASSERT_TRUE (processor.tunerActive.load());
    buffer = constant (2, 4 * fade, 0.5f, 0.5f);
    process (processor, buffer);
    EXPECT_NEAR (buffer.getSample (0, fade / 2), 0.25f, 1.0e-3f);
    for (int i = fade; i < buffer.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (1, i), 0.0f) << i;
    EXPECT_GT (processor.tunerFifo->writeIndex.load() + processor.tunerFifo->readIndex.load(), 0);

    buffer = constant (2, blockSize, 0.5f, 0.5f);
    process (processor, buffer);
    EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f);

    processor.tunerMuted = false;
    buffer = constant (2, 2 * fade, 0.5f, 0.5f);
    process (processor, buffer);
    EXPECT_NEAR (buffer.getSample (0, fade / 2), 0.25f, 1.0e-3f);
    EXPECT_FLOAT_EQ (buffer.getSample (0, fade + 10), 0.5f);

    processor.stopTuner();
    EXPECT_FALSE (processor.tunerActive.load());
}

#if JUCE_INTEL
TEST (ProcessBlock, FloatingPointModeIsRestoredOnEveryReturn)
{
    constexpr unsigned int ftzDaz = 0x8040;
    const auto original = _mm_getcsr();

    KestrumAmpAudioProcessor processor;
    for (const bool prepared : { false, true })
    {
        if (prepared)
            processor.prepareToPlay (rate, blockSize);

        for (const auto mode : { original & ~ftzDaz, original | ftzDaz })
        {
            _mm_setcsr (mode);
            auto buffer = constant (2, 3 * blockSize + 5, std::numeric_limits<float>::denorm_min() * 64.0f, 0.0f);
            process (processor, buffer);
            EXPECT_EQ (_mm_getcsr(), mode);
            // Inside, denormals are flushed.
            EXPECT_EQ (buffer.getSample (0, 10), 0.0f);
        }
    }

    _mm_setcsr (original);
}
#endif

TEST (ProcessBlock, HostTempoRampAdvancesOncePerHostBlock)
{
    struct FixedTempo : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (140.0);
            info.setIsPlaying (true);
            return info;
        }
    } playHead;

    KestrumAmpAudioProcessor processor;
    processor.setPlayHead (&playHead);
    setParameter (processor, "delayRackSync", 1.0f);
    setParameter (processor, "delayRackOn", 1.0f);
    processor.prepareToPlay (rate, 512);

    const int hostBlock = 3 * 512 + 5;
    const float steps = (float) std::floor (0.3 * rate);
    auto buffer = constant (2, hostBlock, 0.1f, 0.1f);
    process (processor, buffer);

    EXPECT_FLOAT_EQ (processor.hostTempo, 140.0f);
    EXPECT_NEAR (processor.snapshot.tempoBpm, 120.0f + 20.0f / steps, 1.0e-3f);
    EXPECT_NEAR (processor.tempoRamp.getCurrentValue(), 120.0f + 20.0f * (float) hostBlock / steps, 1.0e-3f);
    EXPECT_TRUE (processor.snapshot.hostPlaying);

    for (int i = 0; i < 12; ++i)
        process (processor, buffer);
    EXPECT_FLOAT_EQ (processor.snapshot.tempoBpm, 140.0f);
    processor.setPlayHead (nullptr);
}

TEST (ProcessorLifecycle, TailLengthAndBusLayouts)
{
    KestrumAmpAudioProcessor processor;
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 0.0);
    setParameter (processor, "shortRoomMix", 0.5f);
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 1.0);
    setParameter (processor, "delayRackOn", 1.0f);
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 2.2);
    setParameter (processor, "reverbRackOn", 1.0f);
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 3.0);

    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool supported; };
    const Case cases[] {
        { Set::mono(), Set::mono(), true },       { Set::stereo(), Set::stereo(), true }, { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },    { Set::disabled(), Set::stereo(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false }, { Set::stereo(), Set::create5point1(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST (ProcessorLifecycle, FirstTickTriesTheDefaultPresetOnceUnlessAStateArrived)
{
    KestrumAmpAudioProcessor fresh;
    KestrumAmpAudioProcessor restored;
    restored.setStateInformation (nullptr, 0);

    EXPECT_FALSE (fresh.presetsInstalled.load());
    EXPECT_TRUE (kestrum::test::runMessageLoopUntil ([&] { return fresh.presetsInstalled.load() && restored.presetsInstalled.load(); }, 2000));

    EXPECT_TRUE (fresh.defaultPresetTried.load());
    EXPECT_FALSE (restored.defaultPresetTried.load());
    EXPECT_EQ (fresh.getTimerInterval(), 1000);
    EXPECT_EQ (restored.getTimerInterval(), 1000);
}

TEST (ProcessorLifecycle, ChangeBroadcastsReachTheMessageThreadFromAnyThread)
{
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } counter;

    KestrumAmpAudioProcessor processor;
    processor.addChangeListener (&counter);

    // Construction already leaves one broadcast pending.
    EXPECT_TRUE (kestrum::test::runMessageLoopUntil ([&] { return counter.count == 1; }, 1000));

    std::thread other ([&] { processor.triggerStateChanged(); processor.triggerStateChanged(); });
    other.join();
    EXPECT_TRUE (kestrum::test::runMessageLoopUntil ([&] { return counter.count == 2; }, 1000));
    kestrum::test::runMessageLoopFor (60);
    EXPECT_EQ (counter.count, 2);

    processor.removeChangeListener (&counter);
}
