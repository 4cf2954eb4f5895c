/*
 * Checks the cabinet impulse-response slot end to end. A seeded periodic tone is rendered block by
 * block through the slot and compared with a reference convolver loaded from the same catalogue
 * entry, with the catalogue response's own spectrum, or with an 8 kHz high-band energy limit.
 * Changes go through setFactoryIndex, selectUser or selectFactory, then processPendingRequests,
 * which stages a pending engine that later process calls take on and crossfade into. The fixture
 * keeps one slot and one tone, so each play call continues both where the last one stopped.
 * Further tests cover the retire ring, allocation and lock counts during processing, and bit-exact
 * deferral inside the cabinet mix.
 */
#include "dsp/CabIRSlot.h"
#include "dsp/CabinetMix.h"
#include "dsp/FactoryIRCatalogue.h"
#include "dsp/RetireRing.h"
#include "FactoryIRFile.h"
#include "support/AllocationCounter.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <complex>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;
constexpr int period = 256;                  // the test tone repeats every 256 samples
constexpr int numHarmonics = 106;            // 187.5 Hz ... 19.875 kHz
// 48000 / 256 = 187.5 Hz, so every harmonic completes a whole number of cycles in each table
// period.
constexpr double fundamental = rate / period;

juce::dsp::ProcessSpec monoSpec (double sampleRate = rate, int maxBlock = blockSize)
{
    // One channel, the only layout the configuration test below lets the slot prepare with.
    return { sampleRate, (juce::uint32) maxBlock, 1 };
}

// A steady, bright periodic tone: equal-level harmonics with scattered phases.
class Tone
{
public:
    // The fixed seed makes every Tone identical, so a second Tone started at the same point feeds
    // a reference convolver exactly what the slot receives.
    Tone()
    {
        juce::Random rng (7);
        for (int k = 1; k <= numHarmonics; ++k)
        {
            const double phase = rng.nextDouble() * juce::MathConstants<double>::twoPi;
            for (int n = 0; n < period; ++n)
                table[(size_t) n] += (float) (0.02 * std::sin (juce::MathConstants<double>::twoPi * k * n / period + phase));
        }
    }

    // Reads the table cyclically from a running position, so consecutive calls continue the
    // waveform without a seam, and a copied Tone carries its position with it.
    void fill (float* out, int n)
    {
        for (int i = 0; i < n; ++i)
            out[i] = table[(size_t) (position++ % period)];
    }

    // Magnitude of harmonic k over exactly one period; the spectrum test divides its 16-period bin
    // by 16 to compare against this.
    float harmonicLevel (int k) const
    {
        return (float) std::abs (dftBin (table.data(), period, k, period));
    }

    // Single DFT bin by direct summation: the phase advances cyclesPerLength / length cycles per
    // sample, so passing a frequency in Hz with length set to the sample rate evaluates that
    // frequency, and non-integer bins are allowed.
    static std::complex<double> dftBin (const float* x, int n, double cyclesPerLength, int length)
    {
        std::complex<double> sum;
        for (int i = 0; i < n; ++i)
            sum += (double) x[i] * std::polar (1.0, -juce::MathConstants<double>::twoPi * cyclesPerLength * i / length);
        return sum;
    }

private:
    std::array<float, period> table {};
    // Running sample index, reduced modulo period on each read.
    long position = 0;
};

std::vector<float> decodeCatalogueIR (int index)
{
    const auto decoded = decodeFactoryIRFile (index);
    // Only channel 0 of the decoded entry is used.
    const auto* data = decoded.samples.getReadPointer (0);
    return { data, data + decoded.samples.getNumSamples() };
}

// Runs a mono signal through a processor of one-channel blocks, block by block.
template <typename Processor, typename Source>
std::vector<float> render (Processor&& process, Source&& source, int numSamples, int block = blockSize)
{
    std::vector<float> out ((size_t) numSamples);
    juce::AudioBuffer<float> buffer (1, block);
    for (int done = 0; done < numSamples; done += block)
    {
        // The final block is shortened to the remaining samples, so numSamples need not be a
        // multiple of block; the source fills and the processor rewrites the buffer in place
        // before it is copied out.
        const int n = std::min (block, numSamples - done);
        source (buffer.getWritePointer (0), n);
        auto view = juce::dsp::AudioBlock<float> (buffer).getSubBlock (0, (size_t) n);
        process (juce::dsp::ProcessContextReplacing<float> (view));
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.begin() + done);
    }
    return out;
}

// Builds a separate convolver from the same catalogue bytes the slot uses, so its output is the
// target the slot must match; factoryIndex counts from 1, hence the minus one, and at() throws on
// an index outside the list.
std::unique_ptr<PartitionedConvolver> referenceConvolver (int factoryIndex, const juce::dsp::ProcessSpec& spec = monoSpec())
{
    const auto& entry = getFactoryIRList().at ((size_t) factoryIndex - 1);
    auto convolver = CabIREngine::makeConvolver();
    EXPECT_TRUE (CabIREngine::loadFromMemory (*convolver, spec, entry.data, (size_t) entry.size));
    // Cleared so it starts from silence, like an engine the slot has just taken on.
    convolver->reset();
    return convolver;
}

// Energy above 8 kHz in consecutive 10 ms windows.
std::vector<double> highBandEnergyPerWindow (const std::vector<float>& signal)
{
    using Coeffs = juce::dsp::IIR::Coefficients<float>;
    // The two Q values are those of a fourth-order Butterworth high-pass split into two biquads,
    // giving a steep cut below 8 kHz.
    juce::dsp::IIR::Filter<float> a (Coeffs::makeHighPass (rate, 8000.0f, 0.5412f));
    juce::dsp::IIR::Filter<float> b (Coeffs::makeHighPass (rate, 8000.0f, 1.3066f));
    // lround(0.01 * 48000) = 480 samples per window; a trailing partial window is dropped.
    const int window = (int) std::lround (0.01 * rate);
    std::vector<double> energies;
    double sum = 0.0;
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const float y = b.processSample (a.processSample (signal[i]));
        sum += (double) y * y;
        if ((int) (i + 1) % window == 0)
        {
            energies.push_back (sum);
            sum = 0.0;
        }
    }
    return energies;
}

struct SlotFixture : ::testing::Test
{
    void SetUp() override
    {
        // At least 26 entries are needed because the tests select index 26 and cycle through 1 to
        // 26.
        ASSERT_GE (getFactoryIRList().size(), 26u);
        slot.configure (monoSpec());
    }

    std::vector<float> play (int numSamples)
    {
        return render ([this] (const auto& ctx) { slot.process (ctx); },
                       [this] (float* out, int n) { tone.fill (out, n); }, numSamples);
    }

    // Runs blocks until a running crossfade has ended.
    void finishCrossfade()
    {
        // Capped at 100 blocks so a slot that never settles fails the later checks instead of
        // hanging the test.
        for (int i = 0; i < 100 && (slot.hasPendingEngine() || slot.isCrossfading()); ++i)
            play (blockSize);
    }

    CabIRSlot slot;
    Tone tone;
};
} // namespace

//==============================================================================
TEST (CabIRSlotCrossfade, LengthIsFiveMillisecondsWithinItsLimits)
{
    struct Case { double rate; int length; };
    // Worked: 44100 × 0.005 = 220.5 rounds to 221 and 8000 Hz gives 40, while a zero or negative
    // rate falls back to the 48 kHz length of 240.
    for (const auto& c : { Case { 44100.0, 221 }, Case { 48000.0, 240 }, Case { 96000.0, 480 },
                           Case { 8000.0, 40 }, Case { 0.0, 240 }, Case { -1.0, 240 } })
        EXPECT_EQ (CabIRSlot::crossfadeLengthFor (c.rate), c.length) << c.rate;
}

TEST_F (SlotFixture, FadesInOverFiftyMillisecondsAfterPreparation)
{
    slot.prepare (3);
    ASSERT_TRUE (slot.hasEngine());

    Tone referenceTone;
    auto reference = referenceConvolver (3);
    const int total = 6000;
    const auto expected = render ([&] (const auto& ctx) { reference->process (ctx); },
                                  [&] (float* out, int n) { referenceTone.fill (out, n); }, total);
    const auto out = play (total);

    const int fadeLength = 2400; // 50 ms at 48 kHz
    double worst = 0.0;
    for (int i = 0; i < total; ++i)
    {
        // Expected output is the reference scaled by a linear ramp: at i = 1200 the slot gives
        // half the reference, from 2400 on all of it.
        const double gain = std::min (1.0, (double) i / fadeLength);
        worst = std::max (worst, std::abs ((double) out[(size_t) i] - gain * expected[(size_t) i]));
    }
    EXPECT_LT (worst, 2.0e-5);
    // The ramp starts at exactly zero gain, so the first sample is silent whatever the input.
    EXPECT_EQ (out[0], 0.0f);
}

TEST_F (SlotFixture, SteadyToneTakesTheSpectrumOfTheImpulseResponse)
{
    for (const int index : { 1, 9, 26 })
    {
        slot.configure (monoSpec());
        slot.prepare (index);
        play (24000); // past the fade-in and a whole response length: the output is periodic now
        // 16 whole periods, 4096 samples, so harmonic k falls exactly on bin 16k with no leakage.
        const auto out = play (16 * period);

        const auto ir = decodeCatalogueIR (index);
        ASSERT_FALSE (ir.empty());

        std::vector<double> responseDb, measuredDb;
        double peak = 0.0;
        for (int k = 1; k <= numHarmonics; ++k)
        {
            // Response of the catalogue IR at k × 187.5 Hz, with the sample rate as the DFT length
            // so the bin argument is in Hz.
            const double h = std::abs (Tone::dftBin (ir.data(), (int) ir.size(), k * fundamental, (int) rate));
            // Dividing by 16 scales the 16-period bin to one period, matching harmonicLevel.
            const double y = std::abs (Tone::dftBin (out.data(), (int) out.size(), 16 * k, (int) out.size())) / 16.0;
            responseDb.push_back (20.0 * std::log10 (h));
            // Measured gain in dB: output harmonic over input harmonic.
            measuredDb.push_back (20.0 * std::log10 (y / tone.harmonicLevel (k)));
            peak = std::max (peak, responseDb.back());
        }

        // The convolver normalises the response: compare shapes, referenced at the strongest harmonic.
        const auto strongest = (size_t) std::distance (responseDb.begin(), std::max_element (responseDb.begin(), responseDb.end()));
        // Level difference at the strongest harmonic, removed from every measurement before the
        // comparison.
        const double offset = measuredDb[strongest] - responseDb[strongest];
        int compared = 0;
        for (size_t k = 0; k < responseDb.size(); ++k)
        {
            // Only harmonics within 40 dB of the strongest are held to the 0.3 dB tolerance.
            if (responseDb[k] < peak - 40.0)
                continue;
            ++compared;
            EXPECT_NEAR (measuredDb[k] - offset, responseDb[k], 0.3) << "cabinet " << index << " harmonic " << k + 1;
        }
        // More than 25 of the 106 harmonics must pass that filter, so a mostly dark response
        // cannot pass with few checks.
        EXPECT_GT (compared, 25) << index;
    }
}

TEST_F (SlotFixture, ACabinetChangeNeverLetsTheUncabbedSignalThrough)
{
    struct Change { int from, to; };
    for (const auto& change : { Change { 1, 2 }, Change { 5, 20 }, Change { 26, 3 } })
    {
        slot.configure (monoSpec());
        slot.setFactoryIndex (change.from);
        slot.prepare (change.from);
        // Half a second settles the fade-in and the response tail, so before measures the steady
        // cabinet.
        play (24000);
        const auto before = highBandEnergyPerWindow (play (9600));

        slot.setFactoryIndex (change.to);
        slot.processPendingRequests();
        // The request must be staged here; process takes the engine on only during the following
        // blocks.
        ASSERT_TRUE (slot.hasPendingEngine());
        const auto during = highBandEnergyPerWindow (play (9600));
        play (24000);
        const auto after = highBandEnergyPerWindow (play (9600));

        // The limit follows the louder of the two steady cabinets, so no 480-sample window during
        // the change may exceed it by more than 3 dB.
        const double steady = std::max (*std::max_element (before.begin(), before.end()),
                                        *std::max_element (after.begin(), after.end()));
        for (size_t w = 0; w < during.size(); ++w)
            EXPECT_LE (10.0 * std::log10 (during[w] / steady), 3.0) << change.from << " -> " << change.to << " window " << w;

        // The uncabbed tone would be far above that limit.
        Tone raw;
        // A no-op processor leaves the tone untouched, giving the dry level for comparison.
        const auto dry = highBandEnergyPerWindow (render ([] (const auto&) {}, [&] (float* o, int n) { raw.fill (o, n); }, 4800));
        // dry.back() is the last of ten windows, after the high-pass filters have settled.
        EXPECT_GT (10.0 * std::log10 (dry.back() / steady), 10.0);
    }
}

TEST_F (SlotFixture, ACabinetChangeCrossfadesWithARaisedCosineOfFiveMilliseconds)
{
    slot.prepare (4);
    Tone referenceTone;
    auto oldReference = referenceConvolver (4);
    const auto warm = 12000;
    // The slot and the old reference each consume 12000 samples of identically seeded tones, so
    // both are in the same state when the change arrives.
    play (warm);
    render ([&] (const auto& ctx) { oldReference->process (ctx); }, [&] (float* o, int n) { referenceTone.fill (o, n); }, warm);

    slot.setFactoryIndex (11);
    slot.processPendingRequests();

    // From the block that takes the new convolver on, the new one starts from silence.
    auto newReference = referenceConvolver (11);
    // Copies share referenceTone's position, so old, new and slot all receive the same next
    // samples.
    Tone toneForOld = referenceTone, toneForNew = referenceTone;
    const int total = 4 * blockSize;
    const auto oldOut = render ([&] (const auto& ctx) { oldReference->process (ctx); }, [&] (float* o, int n) { toneForOld.fill (o, n); }, total);
    const auto newOut = render ([&] (const auto& ctx) { newReference->process (ctx); }, [&] (float* o, int n) { toneForNew.fill (o, n); }, total);
    const auto out = play (total);

    // lround(0.005 * 48000) = 240 samples.
    const int length = (int) std::lround (0.005 * rate);
    ASSERT_EQ (slot.getCrossfadeLength(), length);
    for (int i = 0; i < total; ++i)
    {
        // Raised cosine: w = 0 at i = 0, 0.5 at i = 120, nearly 1 at 239, and exactly 1 from 240
        // on.
        const double w = i < length ? 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * i / length) : 1.0;
        EXPECT_NEAR (out[(size_t) i], w * newOut[(size_t) i] + (1.0 - w) * oldOut[(size_t) i], 2.0e-5) << i;
    }
    // Still mixing at the last crossfade sample, only the new cabinet right after it.
    EXPECT_GT (std::abs (out[(size_t) length - 1] - newOut[(size_t) length - 1]), 1.0e-7);
    // 512 samples exceed the 240-sample crossfade, so it has ended.
    EXPECT_FALSE (slot.isCrossfading());
}

TEST_F (SlotFixture, SelectingTheSameBuiltInIndexAgainChangesNothing)
{
    slot.setFactoryIndex (6);
    slot.prepare (6);
    play (blockSize);

    slot.setFactoryIndex (6);
    slot.processPendingRequests();
    EXPECT_FALSE (slot.hasPendingEngine());

    // Out-of-range indices clamp to the catalogue, so they can equal the current one too.
    slot.setFactoryIndex (7);
    slot.processPendingRequests();
    // 7 differs from the current 6, so this request must stage an engine.
    ASSERT_TRUE (slot.hasPendingEngine());
    finishCrossfade();
    slot.setFactoryIndex (7);
    slot.processPendingRequests();
    EXPECT_FALSE (slot.hasPendingEngine());

    const int last = (int) getFactoryIRList().size();
    slot.setFactoryIndex (last);
    slot.processPendingRequests();
    finishCrossfade();
    // last + 50 clamps to last, which is already built, so nothing is staged and the index reads
    // back as last.
    slot.setFactoryIndex (last + 50);
    slot.processPendingRequests();
    EXPECT_FALSE (slot.hasPendingEngine());
    EXPECT_EQ (slot.getFactoryIndex(), last);
}

TEST_F (SlotFixture, ASecondSelectionDuringACrossfadeWaitsForItsEnd)
{
    slot.prepare (1);
    play (blockSize);

    slot.setFactoryIndex (2);
    slot.processPendingRequests();
    play (blockSize); // 128 of 240 crossfade samples
    ASSERT_TRUE (slot.isCrossfading());

    slot.setFactoryIndex (3);
    slot.processPendingRequests();
    // Staged while the first crossfade still runs; process must keep it pending rather than cut
    // the running fade.
    EXPECT_TRUE (slot.hasPendingEngine());

    play (blockSize); // ends the first crossfade; the new package stays pending
    EXPECT_FALSE (slot.isCrossfading());
    EXPECT_TRUE (slot.hasPendingEngine());

    // Third block after the first change: the pending engine is taken on and a new 240-sample
    // crossfade starts.
    play (blockSize);
    EXPECT_TRUE (slot.isCrossfading());
    EXPECT_FALSE (slot.hasPendingEngine());
}

TEST_F (SlotFixture, AfterAResetTheNextServiceFadesTheCabinetInFromSilence)
{
    slot.prepare (2);
    play (4800);
    slot.reset();

    const auto silent = play (blockSize);
    // After reset the slot outputs silence until a serviced request brings an engine back in.
    EXPECT_TRUE (std::all_of (silent.begin(), silent.end(), [] (float x) { return x == 0.0f; }));

    slot.setFactoryIndex (2);
    slot.processPendingRequests();
    // The request stages an engine even though index 2 was the one prepared before the reset.
    ASSERT_TRUE (slot.hasPendingEngine());
    const auto out = play (4800);
    EXPECT_EQ (out[0], 0.0f);

    // Rising level while fading in, never a burst of the dry tone.
    const auto energy = highBandEnergyPerWindow (out);
    const auto steady = highBandEnergyPerWindow (play (4800));
    // Every 480-sample window may be at most twice the last steady window, about 3 dB, which rules
    // out a burst of dry tone.
    for (auto e : energy)
        EXPECT_LE (e, steady.back() * 2.0);
}

TEST (CabIRSlotConfiguration, OnlyAMonoSpecificationPreparesTheSlot)
{
    struct Case { juce::dsp::ProcessSpec spec; bool prepared; };
    // Mono at 48 kHz prepares; two channels, a zero rate or a zero block size each leave the slot
    // unprepared.
    for (const auto& c : { Case { { 48000.0, 128, 1 }, true }, Case { { 48000.0, 128, 2 }, false },
                           Case { { 0.0, 128, 1 }, false }, Case { { 48000.0, 0, 1 }, false } })
    {
        CabIRSlot slot;
        slot.configure (c.spec);
        slot.prepare (1);
        EXPECT_EQ (slot.isPrepared(), c.prepared);
        EXPECT_EQ (slot.hasEngine(), c.prepared);

        if (! c.prepared)
        {
            // An unprepared slot builds no engine on request either.
            EXPECT_EQ (slot.createFactoryIREngine (1), nullptr);
            slot.processPendingRequests();
            EXPECT_FALSE (slot.hasPendingEngine());

            juce::AudioBuffer<float> buffer (1, 64);
            for (int i = 0; i < 64; ++i)
                buffer.setSample (0, i, 0.5f);
            juce::dsp::AudioBlock<float> block (buffer);
            slot.process (juce::dsp::ProcessContextReplacing<float> (block));
            // The input was a constant 0.5, so zero magnitude shows the unprepared slot writes
            // silence instead of passing the input through.
            EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
        }
    }
}

//==============================================================================
namespace
{
// Mono user IR at 48 kHz from the given taps, with a path derived from its name.
AmpCore::UserIRBank::IR makeUserIR (std::initializer_list<float> taps, const juce::String& name)
{
    AmpCore::UserIRBank::IR ir;
    ir.samples.setSize (1, (int) taps.size());
    int i = 0;
    for (auto t : taps)
        ir.samples.setSample (0, i++, t);
    ir.sampleRate = rate;
    ir.name = name;
    ir.path = "/irs/" + name + ".wav";
    return ir;
}

// Turns a braced list into the vector that storeUserIRBank takes.
std::vector<AmpCore::UserIRBank::IR> bankOf (std::vector<AmpCore::UserIRBank::IR> irs) { return irs; }

// The response of the slot to a unit impulse, after whatever it was playing has faded.
std::vector<float> impulseResponseOf (CabIRSlot& slot, int length)
{
    int n = 0;
    auto silence = [] (float* o, int count) { std::fill (o, o + count, 0.0f); };
    // 24000 samples of silence let any crossfade finish and the previous output die away before
    // the impulse.
    render ([&] (const auto& ctx) { slot.process (ctx); }, silence, 24000);
    // n counts across blocks, so only the very first sample of the whole render is 1.
    return render ([&] (const auto& ctx) { slot.process (ctx); },
                   [&] (float* o, int count) { for (int i = 0; i < count; ++i) o[i] = (n++ == 0) ? 1.0f : 0.0f; },
                   length);
}
} // namespace

TEST_F (SlotFixture, PlaysTheSelectedUserResponseAndRebuildsForANewBank)
{
    AmpCore::UserIRBank bank;
    slot.setBankSource (&bank);
    AmpCore::storeUserIRBank (bank, bankOf ({ makeUserIR ({ 1.0f, 0.0f, -0.5f }, "first"),
                                              makeUserIR ({ 0.5f, 0.5f, 0.5f, 0.5f }, "second") }));
    slot.prepare (1);

    slot.selectUser (2);
    slot.processPendingRequests();
    ASSERT_TRUE (slot.hasPendingEngine());
    // The second IR has four equal taps, so after normalisation the response is four equal
    // samples, then zero.
    auto response = impulseResponseOf (slot, 8);
    EXPECT_TRUE (slot.getBuiltFor().asUser);
    ASSERT_GT (response[0], 0.01f);
    for (int i = 1; i < 4; ++i)
        EXPECT_NEAR (response[(size_t) i], response[0], 1.0e-5f);
    EXPECT_NEAR (response[4], 0.0f, 1.0e-5f);

    // Nothing changed: nothing is rebuilt.
    slot.processPendingRequests();
    EXPECT_FALSE (slot.hasPendingEngine());

    // Re-selecting the same user response rebuilds it.
    slot.selectUser (2);
    slot.processPendingRequests();
    EXPECT_TRUE (slot.hasPendingEngine());
    finishCrossfade();

    // A new bank with the same number selected rebuilds that cabinet from the new bank.
    AmpCore::storeUserIRBank (bank, bankOf ({ makeUserIR ({ 0.3f }, "a"), makeUserIR ({ 1.0f, 0.0f, -0.5f }, "b") }));
    slot.processPendingRequests();
    EXPECT_TRUE (slot.hasPendingEngine());
    response = impulseResponseOf (slot, 8);
    // Number 2 now names {1, 0, -0.5}, so the second sample is zero and the third is minus half
    // the first.
    EXPECT_NEAR (response[2], -0.5f * response[0], 1.0e-5f);
    EXPECT_NEAR (response[1], 0.0f, 1.0e-5f);
    // The built description records the bank generation it was made from.
    EXPECT_EQ (slot.getBuiltFor().bankGeneration, (int) bank.getGeneration());

    // A number beyond the new bank keeps the old response playing.
    AmpCore::storeUserIRBank (bank, bankOf ({ makeUserIR ({ 0.3f }, "only") }));
    slot.processPendingRequests();
    EXPECT_FALSE (slot.hasPendingEngine());
    response = impulseResponseOf (slot, 8);
    EXPECT_NEAR (response[2], -0.5f * response[0], 1.0e-5f);

    // ... and a synchronous preparation falls back to the built-in response.
    slot.configure (monoSpec());
    slot.prepare (5);
    EXPECT_TRUE (slot.hasEngine());
    EXPECT_FALSE (slot.getBuiltFor().asUser);
    EXPECT_EQ (slot.getBuiltFor().factoryIndex, 5);

    // Back to the built-in catalogue from a user response.
    AmpCore::storeUserIRBank (bank, bankOf ({ makeUserIR ({ 0.3f }, "x") }));
    // A user response is selected first so that selectFactory has something to leave.
    slot.selectUser (1);
    slot.processPendingRequests();
    finishCrossfade();
    slot.selectFactory();
    slot.processPendingRequests();
    EXPECT_TRUE (slot.hasPendingEngine());
    finishCrossfade();
    EXPECT_FALSE (slot.getBuiltFor().asUser);
}

TEST (CabIRSlotRetireRing, HoldsTwoHundredFiftyFiveObjectsAndCountsTheNextAsOverflow)
{
    // push takes ownership on success; drain empties the ring and returns how many objects it
    // removed.
    RetireRing<int> ring;
    for (int i = 0; i < 255; ++i)
        ASSERT_TRUE (ring.push (new int (i))) << i;
    EXPECT_EQ (ring.size(), 255u);
    EXPECT_EQ (ring.overflowCount(), 0);

    auto* extra = new int (255);
    EXPECT_FALSE (ring.push (extra));
    delete extra; // a full ring leaves the object with its owner
    EXPECT_EQ (ring.overflowCount(), 1);

    EXPECT_EQ (ring.drain(), 255u);
    EXPECT_EQ (ring.size(), 0u);

    // The indices wrap around.
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE (ring.push (new int (i)));
        EXPECT_EQ (ring.drain(), 200u);
    }
    // Successful pushes leave the overflow count where the single failure left it.
    EXPECT_EQ (ring.overflowCount(), 1);
}

TEST_F (SlotFixture, AudioThreadNeitherAllocatesNorFreesNorLocksDuringAHundredChanges)
{
    AmpCore::UserIRBank bank;
    slot.setBankSource (&bank);
    AmpCore::storeUserIRBank (bank, bankOf ({ makeUserIR ({ 1.0f, 0.2f }, "u1"), makeUserIR ({ 0.7f, -0.1f }, "u2") }));
    slot.prepare (1);

    juce::AudioBuffer<float> buffer (1, blockSize);
    std::size_t allocations = 0, frees = 0, locks = 0;
    int changes = 0;

    // Change 9 of each ten selects user 2, since every change taking that branch is odd; multiples
    // of ten after 0 return to the catalogue; the rest step the built-in index by 7 modulo 26.
    for (int change = 0; change < 100; ++change)
    {
        if (change % 10 == 9)
            slot.selectUser (1 + change % 2);
        else if (change % 10 == 0 && change > 0)
            slot.selectFactory();
        else
            slot.setFactoryIndex (1 + (change * 7) % 26);

        slot.processPendingRequests();
        // Counted only when processPendingRequests staged an engine; a request for the current
        // built-in index stages none.
        changes += slot.hasPendingEngine() ? 1 : 0;

        // Four blocks, 512 samples, outlast the 240-sample crossfade, so each change meets an idle
        // slot.
        for (int b = 0; b < 4; ++b)
        {
            tone.fill (buffer.getWritePointer (0), blockSize);
            juce::dsp::AudioBlock<float> block (buffer);
            // Counting covers only process, so the staging done by processPendingRequests may
            // allocate.
            kestrum::test::ScopedAllocationCounter counter;
            slot.process (juce::dsp::ProcessContextReplacing<float> (block));
            allocations += counter.allocations();
            frees += counter.frees();
            locks += counter.locks();
        }
    }

    // At least 95 of the 100 requests must actually change the engine.
    EXPECT_GE (changes, 95);
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (frees, 0u);
    EXPECT_EQ (locks, 0u);
    // Retired convolvers and packages must fit their rings without a single overflow.
    EXPECT_EQ (slot.getConvolverRingOverflows(), 0);
    EXPECT_EQ (slot.getPackageRingOverflows(), 0);
}

namespace
{
// The slot interface the cabinet mix calls, optionally without deferral, counting deferrals.
struct MixedSlot
{
    CabIRSlot& slot;
    bool mayDefer = true;
    // Only accepted holds are counted.
    int deferrals = 0;

    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept { slot.process (context); }
    bool defer (const float* data, int n) noexcept
    {
        // With deferral off the slot is never asked, so that cabinet convolves every block.
        const bool held = mayDefer && slot.defer (data, n);
        deferrals += held ? 1 : 0;
        return held;
    }
    int resume (float* recent, int capacity) noexcept { return slot.resume (recent, capacity); }
};
} // namespace

// A cabinet the settled blend leaves out is held back and caught up when it is needed again:
// the mix gives the same bits as cabinets that always convolve, through delays, a level change
// and a phase flip made meanwhile, the blend at either end and a change of response.
TEST (CabinetMixDeferral, HeldBackCabinetsMixToTheSameBits)
{
    for (const int block : { 64, 512 })
    {
        SCOPED_TRACE (block);
        struct Rig
        {
            kestrum::amp::CabinetMix mix;
            CabIRSlot slot1, slot2;
            std::vector<float> cab1, cab2;
        };
        std::array<Rig, 2> rigs;
        // Rig 0's slots may defer and rig 1's never do, so rig 1 is the always-convolving baseline
        // for the bitwise comparison.
        std::array<MixedSlot, 4> slots { { { rigs[0].slot1 }, { rigs[0].slot2 }, { rigs[1].slot1, false }, { rigs[1].slot2, false } } };
        for (auto& r : rigs)
        {
            r.mix.prepare (rate, block);
            r.mix.setInitialBypass (false);
            r.mix.setLevels (0.0f, 0.0f);
            r.slot1.configure (monoSpec (rate, block));
            r.slot2.configure (monoSpec (rate, block));
            r.slot1.prepare (1);
            r.slot2.prepare (7);
            r.cab1.resize ((size_t) block);
            r.cab2.resize ((size_t) block);
        }

        kestrum::amp::CabinetMix::Settings settings;
        settings.delayMs[0] = 0.4f;
        settings.delayMs[1] = 1.3f;
        juce::Random rng (5);
        std::vector<float> data[2] { std::vector<float> ((size_t) block), std::vector<float> ((size_t) block) };
        // 1.6 s of audio: 1200 blocks of 64 or 150 blocks of 512.
        const int blocks = (int) (1.6 * rate) / block;
        for (int b = 0; b < blocks; ++b)
        {
            const double t = (double) b * block / rate;
            // Blend is 0 until 0.5 s, 0.5 until 0.8 s, 1 until 1.1 s, then 0 again; the phase flip
            // starts at 0.3 s and cabinet 2 drops from 0 dB to -6 dB at 0.2 s.
            settings.blend = t < 0.5 ? 0.0f : t < 0.8 ? 0.5f : t < 1.1 ? 1.0f : 0.0f;
            settings.phaseFlip[1] = t >= 0.3;
            const float level2 = t < 0.2 ? 0.0f : -6.0f;
            // At 1.3 s both rigs switch their second cabinet to response 9, while the blend is
            // back at 0.
            if (b == (int) (1.3 * rate) / block)
            {
                rigs[0].slot2.setFactoryIndex (9);
                rigs[1].slot2.setFactoryIndex (9);
                rigs[0].slot2.processPendingRequests();
                rigs[1].slot2.processPendingRequests();
            }
            for (auto& v : data[0])
                v = 0.3f * (rng.nextFloat() - 0.5f);
            // Both rigs get the same noise block, since mix.process writes its result back into
            // data.
            data[1] = data[0];
            for (size_t r = 0; r < 2; ++r)
            {
                rigs[r].mix.setLevels (0.0f, level2);
                rigs[r].mix.process (data[r].data(), rigs[r].cab1.data(), rigs[r].cab2.data(), block, settings,
                                     slots[2 * r], slots[2 * r + 1]);
            }
            // memcmp instead of a tolerance: deferral must not change a single bit.
            ASSERT_EQ (std::memcmp (data[0].data(), data[1].data(), sizeof (float) * (size_t) block), 0) << "block " << b;
        }
        // Both cabinets were held back for most of their unused stretches.
        EXPECT_GT (slots[1].deferrals, (int) (0.6 * rate) / block);
        EXPECT_GT (slots[0].deferrals, (int) (0.2 * rate) / block);
    }
}
