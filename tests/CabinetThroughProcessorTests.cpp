// The cabinets as the whole processor plays them: starts, cabinet changes, state restores and user
// impulse responses never let the uncabbed amplifier through, and the audio thread stays real-time
// safe while cabinets change.

#include "processor/KestrumAmpAudioProcessor.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;
constexpr int window = 480; // 10 ms

class CabinetRig
{
public:
    CabinetRig() : processor (std::make_unique<KestrumAmpAudioProcessor>())
    {
        processor->setPlayConfigDetails (2, 2, rate, blockSize);
        set ("cabEqBypass", 1.0f);
        set ("unmudOn", 0.0f);
        set ("shortRoomMix", 0.0f);
        set ("cab1Index", 1.0f);
        processor->prepareToPlay (rate, blockSize);
    }

    ~CabinetRig() { processor->releaseResources(); }

    void set (const juce::String& id, float value)
    {
        auto* p = processor->apvts.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // A bright, steady tone on both inputs; returns the energy above 8 kHz of the left output in
    // consecutive 10 ms windows.
    std::vector<double> playWindows (int numWindows)
    {
        std::vector<double> energies;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double sum = 0.0;
        int inWindow = 0;

        for (int done = 0; done < numWindows * window; done += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = tone (position++);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            processor->processBlock (buffer, midi);

            for (int i = 0; i < blockSize; ++i)
            {
                const float y = highB.processSample (highA.processSample (buffer.getSample (0, i)));
                sum += (double) y * y;
                if (++inWindow == window)
                {
                    energies.push_back (sum);
                    sum = 0.0;
                    inWindow = 0;
                }
            }
        }
        return energies;
    }

    KestrumAmpAudioProcessor& get() { return *processor; }

private:
    static float tone (long n)
    {
        // A saw-like guitar-level note at 110 Hz: plenty of content above 8 kHz.
        const double phase = std::fmod (110.0 * (double) n / rate, 1.0);
        return (float) (0.3 * (2.0 * phase - 1.0));
    }

    using Coeffs = juce::dsp::IIR::Coefficients<float>;
    std::unique_ptr<KestrumAmpAudioProcessor> processor;
    juce::dsp::IIR::Filter<float> highA { Coeffs::makeHighPass (rate, 8000.0f, 0.5412f) };
    juce::dsp::IIR::Filter<float> highB { Coeffs::makeHighPass (rate, 8000.0f, 1.3066f) };
    long position = 0;
};

double maxOf (const std::vector<double>& v) { return *std::max_element (v.begin(), v.end()); }

void expectNoWindowAbove (const std::vector<double>& windows, double steady, const char* what)
{
    for (size_t w = 0; w < windows.size(); ++w)
        EXPECT_LE (10.0 * std::log10 (windows[w] / steady), 3.0) << what << ", window " << w;
}

std::vector<AmpCore::UserIRBank::IR> darkUserBank()
{
    // A dark response: a one-pole low-pass around 1.5 kHz, 50 ms long.
    AmpCore::UserIRBank::IR ir;
    ir.samples.setSize (1, 2400);
    const double a = std::exp (-2.0 * juce::MathConstants<double>::pi * 1500.0 / rate);
    for (int i = 0; i < 2400; ++i)
        ir.samples.setSample (0, i, (float) ((1.0 - a) * std::pow (a, i)));
    ir.sampleRate = rate;
    ir.name = "dark";
    ir.path = "/irs/dark.wav";
    std::vector<AmpCore::UserIRBank::IR> bank;
    bank.push_back (std::move (ir));
    return bank;
}
} // namespace

TEST (CabinetThroughProcessor, NeverPlaysTheUncabbedAmpOnStartChangeRestoreOrUserResponse)
{
    CabinetRig rig;

    // Start: the cabinets fade in from silence.
    const auto start = rig.playWindows (60);
    const auto steady1 = rig.playWindows (30);
    expectNoWindowAbove (start, maxOf (steady1), "start");
    EXPECT_LT (start.front(), maxOf (steady1));

    // A cabinet change by parameter, serviced as the editor timer does.
    rig.set ("cab1Index", 20.0f);
    rig.get().serviceFromEditorTimer();
    const auto change = rig.playWindows (30);
    const auto steady20 = rig.playWindows (30);
    expectNoWindowAbove (change, std::max (maxOf (steady1), maxOf (steady20)), "parameter change");

    // A state restore that brings another cabinet, as a preset load does.
    juce::MemoryBlock state;
    rig.set ("cab1Index", 9.0f);
    rig.get().getStateInformation (state);
    rig.set ("cab1Index", 20.0f);
    rig.get().serviceFromEditorTimer();
    rig.playWindows (30);
    rig.get().setStateInformation (state.getData(), (int) state.getSize());
    const auto restore = rig.playWindows (3);
    rig.get().serviceFromEditorTimer();
    const auto restored = rig.playWindows (30);
    const auto steady9 = rig.playWindows (30);
    const double limit = std::max (maxOf (steady20), maxOf (steady9));
    expectNoWindowAbove (restore, limit, "restore");
    expectNoWindowAbove (restored, limit, "restored");

    // A user response.
    rig.get().installUserIRBank (darkUserBank());
    rig.get().selectUserIR (1, 1);
    rig.get().serviceFromEditorTimer();
    const auto user = rig.playWindows (30);
    const auto steadyUser = rig.playWindows (30);
    EXPECT_EQ (rig.get().getUserIRIndex (1), 1);
    expectNoWindowAbove (user, std::max (maxOf (steady9), maxOf (steadyUser)), "user response");

    // The limit above is meaningful: without cabinets the amp is far brighter.
    rig.set ("cab1On", 0.0f);
    rig.set ("cab2On", 0.0f);
    rig.playWindows (10);
    const auto raw = rig.playWindows (10);
    EXPECT_GT (10.0 * std::log10 (maxOf (raw) / limit), 10.0);
}

TEST (CabinetThroughProcessor, AudioThreadNeitherAllocatesNorFreesNorLocksDuringAHundredCabinetChanges)
{
    CabinetRig rig;
    rig.get().installUserIRBank (darkUserBank());
    rig.get().serviceFromEditorTimer();

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random rng (9);
    kestrum::test::RealTimeTally tally;

    for (int change = 0; change < 100; ++change)
    {
        // Message thread: the change and the service that builds the new convolver.
        if (change % 10 == 3)
            rig.get().selectUserIR (1 + change % 2, 1);
        else if (change % 10 == 4)
            rig.get().selectFactoryIR (1 + change % 2);
        else
            rig.set (change % 2 == 0 ? "cab1Index" : "cab2Index", (float) (1 + (change * 7) % 26));
        rig.get().serviceFromEditorTimer();

        // Audio thread: takes the convolver and crossfades to it.
        std::thread audio ([&]
        {
            for (int b = 0; b < 4; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (ch, i, 0.3f * (rng.nextFloat() - 0.5f));

                tally.measure ([&] { rig.get().processBlock (buffer, midi); });
            }
        });
        audio.join();
    }

    EXPECT_EQ (tally.allocations, 0u);
    EXPECT_EQ (tally.frees, 0u);
    EXPECT_EQ (tally.locks, 0u);
}
