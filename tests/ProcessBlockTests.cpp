/*
 * Drives the amp processor's audio callback and lifecycle through gtest. Helpers build test
 * signals, set parameters by their real values through the parameter tree, and call processBlock
 * with an empty MIDI buffer. Most ProcessBlock tests switch on "tabBypassAmp" so that what is
 * measured is the processor's own stages: routing, safety limiter, sanitiser, meters, tuner mute
 * and tempo ramp. SafetyLimiter, sanitiseBuffer and meterLevelFromGain are also tested directly.
 * Lifecycle tests pump the message loop through the support helpers to observe timers, change
 * broadcasts, file writes and thread counts.
 */
#include "processor/KestrumAmpAudioProcessor.h"
#include "processor/OutputStages.h"
#include "processor/SafetyLimiter.h"
#include "support/MessageLoop.h"
#include "support/ScopedTempHome.h"

#include <filesystem>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#if JUCE_INTEL
 #include <xmmintrin.h>
#endif

namespace
{
// Every tone period, ramp length and expected sample count below is derived from this rate; at 48
// kHz one period of the 1 kHz tone is 48 samples.
constexpr double rate = 48000.0;
// The maximum block size passed to prepareToPlay. Several tests feed longer host blocks on
// purpose, such as 3 * 256 + 5 = 773 samples.
constexpr int blockSize = 256;

void setParameter (KestrumAmpAudioProcessor& p, const char* id, float realValue)
{
    auto* param = p.apvts.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (realValue));
}

// Each call uses a fresh empty MidiBuffer, so processBlock never sees MIDI here.
void process (KestrumAmpAudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

// Only channel 0 is written on a mono buffer, and the right value is ignored there.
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

// A 1 kHz tone: the amp-bypassed engine passes it almost unchanged (only its input high-pass runs).
juce::AudioBuffer<float> tone (int channels, int samples, float left, float right, int startSample = 0)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int i = 0; i < samples; ++i)
    {
        // The startSample offset keeps the phase continuous, so tone(…, 4096) followed by tone(…,
        // 8192, 4096) joins without a step at the seam.
        const auto s = std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) (i + startSample) / rate);
        b.setSample (0, i, left * (float) s);
        if (channels > 1)
            b.setSample (1, i, right * (float) s);
    }
    return b;
}

// The range is half-open, [start, end). Tests measure the second half of a buffer so that filter
// settling at the start does not affect the peak.
float peakOf (const juce::AudioBuffer<float>& b, int channel, int start, int end)
{
    return b.getMagnitude (channel, start, end - start);
}

// Leaves only the engine's input stages running, so the processor's own stages can be measured.
void isolateOutputStages (KestrumAmpAudioProcessor& p)
{
    // A value of 1.0 switches the amp bypass on; the test comments elsewhere rely on it leaving
    // only the input high-pass in the engine.
    setParameter (p, "tabBypassAmp", 1.0f);
}

juce::AudioBuffer<float> noise (int channels, int samples, int seed)
{
    juce::AudioBuffer<float> b (channels, samples);
    // A fixed seed makes the sequence repeatable. nextFloat lies in [0, 1), so the samples lie in
    // [-0.8, 0.8).
    juce::Random rng (seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, 1.6f * (rng.nextFloat() - 0.5f));
    return b;
}
} // namespace

// Before prepareToPlay and after releaseResources the callback must output exact silence. The
// tuner engine exists only between those two calls.
TEST (ProcessBlock, SilenceWhileNotPrepared)
{
    KestrumAmpAudioProcessor processor;
    isolateOutputStages (processor);
    auto buffer = tone (2, 512, 0.5f, 0.5f);
    process (processor, buffer);
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);

    processor.prepareToPlay (rate, blockSize);
    buffer = tone (2, 4096, 0.5f, 0.5f);
    process (processor, buffer);
    // The tone must pass at 0.5 once prepared; only the second half is checked, so the high-pass
    // has settled.
    EXPECT_NEAR (peakOf (buffer, 0, 2048, 4096), 0.5f, 0.01f);
    EXPECT_NE (processor.tunerEngine, nullptr);

    processor.releaseResources();
    EXPECT_EQ (processor.tunerEngine, nullptr);
    buffer = tone (2, 512, 0.5f, 0.5f);
    process (processor, buffer);
    // Released, the processor mutes again rather than running on freed state.
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);

    processor.prepareToPlay (rate, blockSize);
    EXPECT_NE (processor.tunerEngine, nullptr);
    buffer = tone (2, 4096, 0.5f, 0.5f);
    process (processor, buffer);
    // After re-preparing, channel 1 is checked, so both channels come back to life.
    EXPECT_NEAR (peakOf (buffer, 1, 2048, 4096), 0.5f, 0.01f);
}

// Ramps, limiter and chunking must not depend on how the host slices the audio.
TEST (ProcessBlock, LongHostBlockMatchesTheSameAudioInSmallBlocks)
{
    // 773 samples is longer than blockSize, so the single-slice render hands the processor blocks
    // it has to split internally. The input is four of these, 3092 samples.
    const int total = 3 * blockSize + 5;
    const auto input = noise (2, total * 4, 7);

    // Each render builds a new processor, so no ramp or limiter state carries over between the two
    // renders. Safe mode plus input and output gain drive the noise into the limiter.
    const auto render = [&] (bool isolated, std::initializer_list<int> pattern)
    {
        KestrumAmpAudioProcessor processor;
        if (isolated)
            isolateOutputStages (processor);
        setParameter (processor, "safeMode", 1.0f);
        setParameter (processor, "outputGain", 9.0f);
        setParameter (processor, "inputGain", 4.0f);
        processor.prepareToPlay (rate, blockSize);

        // A copy of the shared input, processed in place.
        juce::AudioBuffer<float> out (input);
        for (int offset = 0, k = 0; offset < out.getNumSamples(); ++k)
        {
            // The pattern cycles through k modulo its size, and the last slice is cut to what
            // remains. With { total }, 3092 samples are exactly four calls of 773.
            const int n = std::min (*(pattern.begin() + (k % (int) pattern.size())), out.getNumSamples() - offset);
            // The view aliases out's channel pointers from offset for n samples, so processing it
            // writes straight into out.
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, offset, n);
            process (processor, view);
            offset += n;
        }
        return out;
    };

    // The processor's own stages exactly; the whole chain within its engines' rounding.
    for (const auto& [isolated, tolerance] : { std::pair { true, 1.0e-6f }, std::pair { false, 1.0e-3f } })
    {
        SCOPED_TRACE (isolated ? "output stages" : "whole chain");
        // The isolated stages must match to 1e-6. The whole chain is allowed 1e-3 for its engines'
        // rounding.
        const auto whole = render (isolated, { total });
        const auto sliced = render (isolated, { 7, 64, 1, 256, 33 });

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < whole.getNumSamples(); ++i)
                ASSERT_NEAR (whole.getSample (c, i), sliced.getSample (c, i), tolerance) << "channel " << c << " sample " << i;
    }
}

TEST (ProcessBlock, Routings)
{
    using Set = juce::AudioChannelSet;
    // Each case describes one bus layout and mode, the tone amplitudes fed per channel, and the
    // peak expected on each output.
    struct Case
    {
        const char* name;
        Set in, out;
        bool stereoMode;
        float left, right;          // tone amplitudes on the inputs
        float expectedLeft, expectedRight;
    };
    // In ST mode a signal on one side is spread to both at half level, (0.5 + 0) / 2 = 0.25. For
    // mono in, stereo out, the 0.9 on channel 1 is not an input, so both outputs carry the left
    // tone at 0.5.
    const Case cases[] {
        { "stereo MO keeps the sides apart", Set::stereo(), Set::stereo(), false, 0.5f, 0.0f, 0.5f, 0.0f },
        { "stereo MO right only", Set::stereo(), Set::stereo(), false, 0.0f, 0.25f, 0.0f, 0.25f },
        { "stereo ST same on both", Set::stereo(), Set::stereo(), true, 0.5f, 0.5f, 0.5f, 0.5f },
        { "stereo ST one side at half", Set::stereo(), Set::stereo(), true, 0.5f, 0.0f, 0.25f, 0.25f },
        { "mono in, stereo out", Set::mono(), Set::stereo(), false, 0.5f, 0.9f, 0.5f, 0.5f },
        { "mono in, mono out", Set::mono(), Set::mono(), false, 0.5f, 0.0f, 0.5f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KestrumAmpAudioProcessor processor;
        // The layout must be accepted before prepareToPlay, which sizes the processing for it.
        ASSERT_TRUE (processor.setBusesLayout ({ { c.in }, { c.out } }));
        isolateOutputStages (processor);
        setParameter (processor, "monoStereoMode", c.stereoMode ? 1.0f : 0.0f);
        processor.prepareToPlay (rate, blockSize);

        // The host buffer is as wide as the larger of the two buses, so mono-to-stereo gets two
        // channels.
        const int channels = std::max (c.in.size(), c.out.size());
        auto buffer = tone (channels, 8192, c.left, c.right);
        process (processor, buffer);

        // Measured over the second 4096 samples, after settling.
        EXPECT_NEAR (peakOf (buffer, 0, 4096, 8192), c.expectedLeft, 0.01f);
        if (c.out.size() > 1)
        {
            EXPECT_NEAR (peakOf (buffer, 1, 4096, 8192), c.expectedRight, 0.01f);
            // The whole buffer is checked from sample 0, so not even the settling transient may
            // leak into the silent side.
            if (c.expectedLeft == 0.0f || c.expectedRight == 0.0f)
            {
                // The silent side stays exactly silent.
                EXPECT_EQ (std::min (peakOf (buffer, 0, 0, 8192), peakOf (buffer, 1, 0, 8192)), 0.0f);
            }
            if (c.expectedLeft == c.expectedRight)
            {
                // Equal expectations must also be bit-identical, with no per-side rounding
                // difference.
                for (int i = 0; i < 8192; ++i)
                    ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i)) << i;
            }
        }
    }
}

// Tests the limiter stage on its own, outside the processor.
TEST (SafetyLimiterStage, InstantAttackToTheCeilingAndA150msRelease)
{
    SafetyLimiter limiter;
    limiter.prepare (2, rate);
    // ceiling is about 0.99885 and clip about 0.99965, so clip lies just above the ceiling as a
    // hard upper bound.
    const auto ceiling = std::pow (10.0f, -0.0005f);
    const auto clip = std::pow (10.0f, -0.00015f);

    juce::AudioBuffer<float> b (2, 1000);
    for (int i = 0; i < 1000; ++i)
    {
        b.setSample (0, i, 2.0f);
        b.setSample (1, i, 0.5f);
    }
    juce::dsp::AudioBlock<float> block (b);
    // Left at 2.0 must sit at the ceiling from the first sample, which means the attack is
    // instant. Right at 0.5 stays exactly 0.5, so the gain is not linked across channels.
    limiter.process (block, 2, 1000);
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_NEAR (b.getSample (0, i), ceiling, 1.0e-6f);
        ASSERT_LE (b.getSample (0, i), clip);
        ASSERT_EQ (b.getSample (1, i), 0.5f);
    }

    // Back below the ceiling the gain returns towards 1 with the 150 ms coefficient.
    const int release = (int) (0.15 * rate);
    // release = 0.15 * 48000 = 7200 samples, one time constant.
    juce::AudioBuffer<float> quiet (2, release);
    for (int i = 0; i < release; ++i)
        quiet.setSample (0, i, 0.5f);
    juce::dsp::AudioBlock<float> quietBlock (quiet);
    limiter.process (quietBlock, 2, release);
    // The gain starts at ceiling / 2 ≈ 0.49942 and moves toward 1 as 1 − (1 − g0)·e^−1 ≈ 0.81585,
    // so the expected output is 0.5 × that ≈ 0.4079.
    const auto expected = 0.5f * (1.0f - (1.0f - ceiling / 2.0f) * std::exp (-1.0f));
    EXPECT_NEAR (quiet.getSample (0, release - 1), expected, 1.0e-4f);

    // A non-finite sample is dropped and resets the gain.
    juce::AudioBuffer<float> odd (1, 3);
    odd.setSample (0, 0, 3.0f);
    odd.setSample (0, 1, std::numeric_limits<float>::quiet_NaN());
    odd.setSample (0, 2, 0.9f);
    // Re-preparing with one channel clears the state of the loud run above.
    limiter.prepare (1, rate);
    juce::dsp::AudioBlock<float> oddBlock (odd);
    limiter.process (oddBlock, 1, 3);
    EXPECT_NEAR (odd.getSample (0, 0), ceiling, 1.0e-6f);
    EXPECT_EQ (odd.getSample (0, 1), 0.0f);
    // After the NaN, 0.9 passes unchanged. Without the reset, the gain from the 3.0 sample, about
    // 0.333, would still pull it down.
    EXPECT_EQ (odd.getSample (0, 2), 0.9f);
}

// Switched on, the limiter holds the ceiling from the first sample, also when a restored state
// switches it on together with a loud setting; switched off, it fades out over 23 ms.
TEST (ProcessBlock, SafeModeEngagesAtOnceAndFadesOnlyWhenSwitchedOff)
{
    KestrumAmpAudioProcessor processor;
    isolateOutputStages (processor);
    processor.prepareToPlay (rate, blockSize);
    // About 1104 samples at 48 kHz.
    const int fade = (int) std::floor (0.023 * rate);
    const auto ceiling = std::pow (10.0f, -0.0005f);

    // Off: the sanitiser alone lets a tone of 2.0 through.
    auto buffer = tone (2, 4096, 2.0f, 2.0f);
    // Safe mode is still off, and a 2.0 tone lies inside the sanitiser's ±4 bound.
    process (processor, buffer);
    EXPECT_NEAR (peakOf (buffer, 0, 2048, 4096), 2.0f, 0.02f);

    setParameter (processor, "safeMode", 1.0f);
    // The phase continues from sample 4096 of the previous tone.
    buffer = tone (2, 8192, 2.0f, 2.0f, 4096);
    process (processor, buffer);
    // Checked from sample 0: there is no ramp-in while the limiter engages.
    EXPECT_NEAR (peakOf (buffer, 0, 0, 8192), ceiling, 1.0e-5f);
    EXPECT_NEAR (peakOf (buffer, 1, 0, 8192), ceiling, 1.0e-5f);

    setParameter (processor, "safeMode", 0.0f);
    // 4096 + 8192 = 12288 keeps the tone continuous.
    buffer = tone (2, 8192, 2.0f, 2.0f, 12288);
    process (processor, buffer);
    // In the first quarter of the fade the limiter still holds most of its effect. After the fade
    // the full 2.0 returns.
    EXPECT_LT (peakOf (buffer, 0, 0, fade / 4), 1.3f);
    EXPECT_NEAR (peakOf (buffer, 0, fade, 8192), 2.0f, 0.02f);

    // Back on by a restored state, in the middle of a block stream.
    juce::MemoryBlock chunk;
    // Saves the state, flips safeMode to 1 in its XML and restores it, imitating a host that
    // reloads state while audio runs.
    processor.getStateInformation (chunk);
    auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (xml, nullptr);
    xml->getChildByAttribute ("id", "safeMode")->setAttribute ("value", 1.0);
    juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    // Re-applies the bypass after the restore, so only the output stages are measured.
    isolateOutputStages (processor);
    buffer = tone (2, 8192, 2.0f, 2.0f, 20480);
    process (processor, buffer);
    // Even right after the restore, no sample exceeds the clip bound.
    EXPECT_LE (peakOf (buffer, 0, 0, 8192), std::pow (10.0f, -0.00015f));
}

TEST (ProcessBlock, NonFiniteAndHugeInputNeverLeaveAsNonFinite)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN, both infinities, huge, out-of-range, normal and subnormal values. Channel 1 is shifted
    // by one place, so each position gets a different mix.
    const float samples[] { nan, inf, -inf, 1.0e30f, -40.0f, 33.0f, 10.0f, -5.0f, 0.3f, std::numeric_limits<float>::denorm_min() };

    for (const bool safe : { false, true })
    {
        SCOPED_TRACE (safe ? "limiter on" : "limiter off");
        KestrumAmpAudioProcessor processor;
        setParameter (processor, "safeMode", safe ? 1.0f : 0.0f);
        // A large output gain, so the stages after it see extreme values.
        setParameter (processor, "outputGain", 30.0f);
        processor.prepareToPlay (rate, blockSize);

        juce::AudioBuffer<float> buffer (2, 4096);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, samples[(size_t) (i + c) % std::size (samples)]);

        process (processor, buffer);

        // With the limiter on, the bound is clip; off, it is the sanitiser's ±4.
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
    // Only what is not a number is dropped: a huge sample is held at the bound.
    constexpr float inf = std::numeric_limits<float>::infinity();
    // NaN and ±infinity become 0, finite values are clamped to ±4, and in-range values pass
    // bit-exact.
    const float in[] { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 32.5f, -1.0e30f, -32.0f, 5.0f, -4.5f, 0.25f };
    const float out[] { 0.0f, 0.0f, 0.0f, 4.0f, -4.0f, -4.0f, 4.0f, -4.0f, 0.25f };
    constexpr int n = (int) std::size (in);
    juce::AudioBuffer<float> b (1, n);
    for (int i = 0; i < n; ++i)
        b.setSample (0, i, in[i]);
    // The temporary AudioBlock views b, so sanitising changes b in place.
    sanitiseBuffer (juce::dsp::AudioBlock<float> (b), 1, n);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ (b.getSample (0, i), out[i]) << i;
}

TEST (ProcessBlock, MeterMapping)
{
    // The cases fit a straight line from 0.001 (0.0) to 1.0 (1.0): 0.5011872 maps to 0.9 and
    // 0.03162278 to 0.5. Gains above 1 clamp to 1, and anything at or below 0.001 reads 0.
    const std::pair<float, float> cases[] { { 1.0f, 1.0f }, { 2.0f, 1.0f }, { 0.5011872f, 0.9f }, { 0.001f, 0.0f }, { 0.0f, 0.0f }, { 0.03162278f, 0.5f } };
    for (const auto& [gain, level] : cases)
        EXPECT_NEAR (meterLevelFromGain (gain), level, 1.0e-5f) << gain;
}

TEST (ProcessBlock, MetersShowTheLevelsAndFallWhenAudioStops)
{
    KestrumAmpAudioProcessor processor;
    isolateOutputStages (processor);
    setParameter (processor, "inputGain", 6.0f);
    processor.prepareToPlay (rate, blockSize);

    // About 0.2512. The right channel is negated, so both sides have the same magnitude.
    const auto minus12 = std::pow (10.0f, -12.0f / 20.0f);
    auto buffer = tone (2, 8192, minus12, -minus12);
    process (processor, buffer);

    // The input meter includes the input gain: −12 dBFS + 6 dB reads the level of −6 dBFS.
    EXPECT_NEAR (processor.inputMeterLevel.load(), 0.9f, 1.0e-4f);
    // The stored input peak is still the raw level before the input gain.
    EXPECT_NEAR (processor.inputPeak.load(), minus12, 1.0e-6f);
    // The output is the gained signal, which reads the same 0.9, within the high-pass's small
    // effect.
    EXPECT_NEAR (processor.outputMeterLevel.load(), 0.9f, 2.0e-3f);

    // The first tick after audio only registers that new audio arrived.
    processor.serviceFromEditorTimer();  // new audio arrived
    const auto held = processor.inputPeak.load();
    processor.serviceFromEditorTimer();  // first idle tick: nothing yet
    EXPECT_EQ (processor.inputPeak.load(), held);
    processor.serviceFromEditorTimer();  // second idle tick: decay
    // Each decaying tick multiplies the peak by e^(−2/15) ≈ 0.8752, and the level meter is
    // recomputed from the decayed peak.
    EXPECT_NEAR (processor.inputPeak.load(), held * std::exp (-2.0f / 15.0f), 1.0e-6f);
    EXPECT_NEAR (processor.inputMeterLevel.load(), meterLevelFromGain (held * std::exp (-2.0f / 15.0f)), 1.0e-6f);

    int ticks = 0;
    // The decay must reach exactly zero within 1000 ticks, so it cannot approach zero only
    // asymptotically.
    while (processor.outputPeak.load() > 0.0f && ticks < 1000)
    {
        processor.serviceFromEditorTimer();
        ++ticks;
    }
    EXPECT_LT (ticks, 1000);
    EXPECT_EQ (processor.inputPeak.load(), 0.0f);
    EXPECT_EQ (processor.inputMeterLevel.load(), 0.0f);
    EXPECT_EQ (processor.outputMeterLevel.load(), 0.0f);
    EXPECT_EQ (processor.unmudActivity.load(), 0.0f);

    // New audio stops the decay at once.
    buffer = tone (2, blockSize, 0.5f, 0.5f);
    process (processor, buffer);
    processor.serviceFromEditorTimer();
    // The idle count goes back to zero, so the next tick holds instead of decaying.
    EXPECT_EQ (processor.idleTickCount, 0);
}

TEST (ProcessBlock, TunerMuteFadesToExactSilenceAndBack)
{
    // The reference processor gets the same tone and never mutes, so the expected gain ramp can be
    // measured against it.
    KestrumAmpAudioProcessor processor, reference;
    for (auto* p : { &processor, &reference })
    {
        isolateOutputStages (*p);
        p->prepareToPlay (rate, blockSize);
    }
    // floor(0.03 × 48000) = 1440 samples.
    const int fade = (int) std::floor (0.03 * rate);
    int position = 0;

    // Both processors get the same tone, and position keeps the phase continuous across calls.
    const auto next = [&] (int samples)
    {
        auto muted = tone (2, samples, 0.5f, 0.5f, position);
        auto open = tone (2, samples, 0.5f, 0.5f, position);
        process (processor, muted);
        process (reference, open);
        position += samples;
        return std::make_pair (muted, open);
    };

    // Muting needs the tuner running.
    processor.tunerMuted = true;
    // Without the tuner running, the mute flag has no effect: the output matches the reference
    // sample for sample.
    auto [out, ref] = next (2048);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (out.getSample (0, i), ref.getSample (0, i)) << i;

    processor.startTuner();
    ASSERT_TRUE (processor.tunerActive.load());
    // The ramp falls as g = 1 − (i + 1) / fade, from 1439/1440 at i = 0 to 0 at i = 1439. After
    // that the output is exact zeros.
    std::tie (out, ref) = next (4 * fade);
    for (int i = 0; i < fade; ++i)
    {
        const auto g = 1.0f - (float) (i + 1) / (float) fade;
        ASSERT_NEAR (out.getSample (1, i), g <= 1.0e-5f ? 0.0f : ref.getSample (1, i) * g, 1.0e-5f) << i;
    }
    for (int i = fade; i < out.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (1, i), 0.0f) << i;

    // A further block stays fully silent.
    std::tie (out, ref) = next (blockSize);
    EXPECT_EQ (out.getMagnitude (0, blockSize), 0.0f);

    processor.tunerMuted = false;
    // Unmuting ramps back up as g = (i + 1) / fade, and from then on the output equals the
    // reference exactly.
    std::tie (out, ref) = next (2 * fade);
    for (int i = 0; i < fade; ++i)
    {
        const auto g = (float) (i + 1) / (float) fade;
        ASSERT_NEAR (out.getSample (0, i), g >= 0.9999f ? ref.getSample (0, i) : ref.getSample (0, i) * g, 1.0e-5f) << i;
    }
    for (int i = fade; i < 2 * fade; ++i)
        ASSERT_EQ (out.getSample (0, i), ref.getSample (0, i)) << i;

    processor.stopTuner();
    EXPECT_FALSE (processor.tunerActive.load());
}

#if JUCE_INTEL
TEST (ProcessBlock, FloatingPointModeIsRestoredOnEveryReturn)
{
    // 0x8040 combines MXCSR bit 15, flush-to-zero, and bit 6, denormals-are-zero.
    constexpr unsigned int ftzDaz = 0x8040;
    const auto original = _mm_getcsr();

    KestrumAmpAudioProcessor processor;
    // Checked both unprepared, on the silence path, and prepared, and with FTZ/DAZ both cleared
    // and set on entry.
    for (const bool prepared : { false, true })
    {
        if (prepared)
            processor.prepareToPlay (rate, blockSize);

        for (const auto mode : { original & ~ftzDaz, original | ftzDaz })
        {
            _mm_setcsr (mode);
            // 64 times the smallest subnormal is still subnormal, so a flushed path must return it
            // as 0.
            auto buffer = constant (2, 3 * blockSize + 5, std::numeric_limits<float>::denorm_min() * 64.0f, 0.0f);
            isolateOutputStages (processor);
            process (processor, buffer);
            // Compare the control bits; the low six are sticky exception flags.
            EXPECT_EQ (_mm_getcsr() & 0xFFC0u, mode & 0xFFC0u);
            // Inside, denormals are flushed.
            EXPECT_EQ (buffer.getSample (0, 10), 0.0f);
        }
    }

    // Restores the thread's original mode for later tests.
    _mm_setcsr (original);
}
#endif

TEST (ProcessBlock, HostTempoRampAdvancesOncePerHostBlock)
{
    // A play head that always reports 140 BPM and playing.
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
    // Prepared with 512, so the 1541-sample host block below is split into several internal
    // chunks.
    processor.prepareToPlay (rate, 512);

    const int hostBlock = 3 * 512 + 5;
    // The tempo ramp lasts floor(0.3 × 48000) = 14400 samples.
    const float steps = (float) std::floor (0.3 * rate);
    auto buffer = constant (2, hostBlock, 0.1f, 0.1f);
    process (processor, buffer);

    EXPECT_FLOAT_EQ (processor.hostTempo, 140.0f);
    // The snapshot advances by only one step per host block, 120 + 20/14400. The ramp itself has
    // moved the whole block, 120 + 20 × 1541/14400 ≈ 122.14.
    EXPECT_NEAR (processor.snapshot.tempoBpm, 120.0f + 20.0f / steps, 1.0e-3f);
    EXPECT_NEAR (processor.tempoRamp.getCurrentValue(), 120.0f + 20.0f * (float) hostBlock / steps, 1.0e-3f);
    EXPECT_TRUE (processor.snapshot.hostPlaying);

    for (int i = 0; i < 12; ++i)
        process (processor, buffer);
    // 13 blocks of 1541 samples are 20033, more than 14400, so the ramp has reached 140.
    EXPECT_FLOAT_EQ (processor.snapshot.tempoBpm, 140.0f);
    processor.setPlayHead (nullptr);
}

TEST (ProcessorLifecycle, TailLengthAndBusLayouts)
{
    KestrumAmpAudioProcessor processor;
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 0.0);
    // Each effect switched on raises the reported tail, and each check reads the combined setting.
    setParameter (processor, "shortRoomMix", 0.5f);
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 1.0);
    setParameter (processor, "delayRackOn", 1.0f);
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 2.2);
    setParameter (processor, "reverbRackOn", 1.0f);
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 3.0);

    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool supported; };
    // Only mono or stereo pairs where the output is at least as wide as the input are accepted.
    // Disabled, quad and 5.1 buses are rejected.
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
    juce::MemoryBlock chunk;
    fresh.getStateInformation (chunk);
    // restored receives a state before its first timer tick, which is what suppresses the default
    // preset load.
    restored.setStateInformation (chunk.getData(), (int) chunk.getSize());

    EXPECT_FALSE (fresh.presetsInstalled.load());
    // Both must finish installing presets; the second argument bounds the wait.
    EXPECT_TRUE (kestrum::test::runMessageLoopUntil ([&] { return fresh.presetsInstalled.load() && restored.presetsInstalled.load(); }, 2000));

    EXPECT_TRUE (fresh.defaultPresetTried.load());
    EXPECT_FALSE (restored.defaultPresetTried.load());
    // After the first tick, both timers run at 1000.
    EXPECT_EQ (fresh.getTimerInterval(), 1000);
    EXPECT_EQ (restored.getTimerInterval(), 1000);
}

TEST (ProcessorLifecycle, ChangeBroadcastsReachTheMessageThreadFromAnyThread)
{
    // Counts callbacks, which arrive on the message thread.
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } counter;

    KestrumAmpAudioProcessor processor;
    processor.addChangeListener (&counter);

    // Construction already leaves one broadcast pending.
    EXPECT_TRUE (kestrum::test::runMessageLoopUntil ([&] { return counter.count >= 1; }, 1000));

    // The first timer tick loads the default preset, which broadcasts too: let it pass first so
    // a slow machine cannot mix it into the count below.
    EXPECT_TRUE (kestrum::test::runMessageLoopUntil ([&] { return processor.defaultPresetTried.load(); }, 5000));
    // Two deliveries, because the update and the broadcast it posts are separate hops.
    kestrum::test::deliverPostedMessages(); // the processor's update, which posts the broadcast
    kestrum::test::deliverPostedMessages();
    // Counting starts only after the start-up broadcasts have drained.
    counter.count = 0;

    // Two triggers from another thread must arrive as one broadcast.
    std::thread other ([&] { processor.triggerStateChanged(); processor.triggerStateChanged(); });
    other.join();
    EXPECT_TRUE (kestrum::test::runMessageLoopUntil ([&] { return counter.count == 1; }, 1000));
    // A second update or broadcast would have been posted by now: run the queue twice, once per hop.
    ASSERT_TRUE (kestrum::test::deliverPostedMessages());
    ASSERT_TRUE (kestrum::test::deliverPostedMessages());
    EXPECT_EQ (counter.count, 1);

    // Removes the listener before counter goes out of scope.
    processor.removeChangeListener (&counter);
}

namespace
{
// Counts regular files only, recursing into subfolders.
int countFilesBelow (const std::string& folder)
{
    int n = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator (folder))
        n += entry.is_regular_file() ? 1 : 0;
    return n;
}

// On Linux, /proc/self/task holds one entry per thread of this process.
int countThreads()
{
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator ("/proc/self/task"))
        ++n;
    return n;
}
} // namespace

// Hosts build throw-away instances: building one touches no files and starts no thread of its own.
TEST (ProcessorLifecycle, ConstructionTouchesNoFilesAndStartsNoThreads)
{
    // Redirects the home folder to a temporary one, so any file the processor writes would be
    // counted there.
    kestrum::test::ScopedTempHome home;
    delete new KestrumAmpAudioProcessor();  // JUCE's shared timer thread exists from here on

    // The baselines are taken after the throw-away instance, so only the second construction is
    // measured.
    const auto filesBefore = countFilesBelow (home.getPath());
    const auto threadsBefore = countThreads();
    {
        KestrumAmpAudioProcessor processor;
        EXPECT_EQ (countThreads(), threadsBefore);
        // The tuner engine is created only in prepareToPlay.
        EXPECT_EQ (processor.tunerEngine, nullptr);
    }
    EXPECT_EQ (countThreads(), threadsBefore);
    EXPECT_EQ (countFilesBelow (home.getPath()), filesBefore);
}

TEST (ProcessBlock, UnmudIndicatorFollowsTheReduction)
{
    KestrumAmpAudioProcessor processor;
    isolateOutputStages (processor);
    // The unmud stage is on with a -24 threshold, so the 0.12 tone at 100 Hz triggers reduction.
    setParameter (processor, "unmudOn", 1.0f);
    setParameter (processor, "unmudThresh", -24.0f);
    setParameter (processor, "ampCh1HPF", 0.0f);  // the 40 Hz input high-pass leaves 100 Hz alone
    processor.setRateAndBufferSizeDetails (rate, blockSize);  // as a host does; the meters time themselves by it
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    int position = 0;
    const auto run = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b, position += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto s = 0.12f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 100.0 * (position + i) / rate);
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, s);
            }
            process (processor, buffer);
        }
    };

    // (int) 48000 / 256 = 187 blocks, just under one second.
    run ((int) rate / blockSize);
    // A meter at or below -1000 means no reduction; otherwise the meter is negated into a positive
    // reduction.
    const auto reductionOf = [] (const UnmudProcessor& stage) { return stage.getMeter() <= -1000.0f ? 0.0f : -stage.getMeter(); };
    const auto reduction = std::max (reductionOf (processor.unmudLeft), reductionOf (processor.unmudRight));
    ASSERT_GT (reduction, 0.5f);
    ASSERT_LT (reduction, 5.5f);
    // A reduction of 0.5 to 12 maps linearly onto 0.55 to 1.0. For example, 3 gives 2.5 × 0.45 /
    // 5.5 + 0.55 ≈ 0.7545.
    const auto expected = (std::min (reduction, 12.0f) - 0.5f) * 0.45f / 5.5f + 0.55f;
    EXPECT_NEAR (processor.unmudActivity.load(), expected, 0.02f);

    // Switched off, the indicator falls to rest with the 90 ms release.
    setParameter (processor, "unmudOn", 0.0f);
    // Another second of audio, long enough for the indicator to fall below 1e-3.
    run ((int) rate / blockSize);
    EXPECT_LT (processor.unmudActivity.load(), 1.0e-3f);
}

TEST (ChangeFlags, PreparationRaisesTheEqualiserFlagAndTheCountdown)
{
    KestrumAmpAudioProcessor processor;
    // Cleared first, so the assertion below proves that prepareToPlay sets it.
    processor.equaliserDirty = false;
    processor.prepareToPlay (rate, blockSize);
    EXPECT_TRUE (processor.equaliserDirty.load());
    EXPECT_EQ (processor.refreshCountdown.load(), 16);

    // Each of the first sixteen blocks takes one count.
    auto buffer = constant (2, 64, 0.0f, 0.0f);
    for (int i = 0; i < 5; ++i)
        process (processor, buffer);
    // 16 − 5 = 11.
    EXPECT_EQ (processor.refreshCountdown.load(), 11);

    processor.releaseResources();
    // Release clears any refreshes still pending.
    EXPECT_EQ (processor.refreshCountdown.load(), 0);
}
