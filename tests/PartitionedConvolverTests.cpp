/*
 * Tests RealFft against a direct DFT and PartitionedConvolver against a direct convolution in
 * double precision, using seeded noise and shipped factory responses prepared by CabIREngine.
 * Helpers feed signals through the convolver in place, in cycling block sizes, and measure the
 * worst error relative to the reference peak. Later tests check that swapping a response neither
 * allocates nor carries old output, and that CabIREngine prepares responses as
 * juce::dsp::Convolution does. The deferral tests, calling allowDeferral, defer, resume, then
 * process, check that held blocks catch up bit for bit and that stretches other than whole
 * partitions are refused.
 */
#include "dsp/CabIREngine.h"
#include "dsp/FactoryIRCatalogue.h"
#include "dsp/PartitionedConvolver.h"
#include "dsp/RealFft.h"
#include "support/AllocationCounter.h"
#include "FactoryIRFile.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace
{
// Uniform noise in [-1, 1) from a seeded juce::Random, so the same n and seed always give the same
// signal.
std::vector<float> noise (int n, int seed)
{
    juce::Random rng (seed);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = rng.nextFloat() * 2.0f - 1.0f;
    return x;
}

// Decodes a factory response and prepares it for processingRate, as the cabinets do. Indices count
// from 1, as the catalogue loops below show. It returns an empty vector when decoding yields no
// positive sample rate; the negated comparison also catches NaN.
std::vector<float> factoryResponse (int index, double processingRate)
{
    const auto decoded = decodeFactoryIRFile (index);
    if (! (decoded.sampleRate > 0.0))
        return {};
    const auto response = CabIREngine::prepareResponse (decoded.samples, decoded.sampleRate, processingRate, true);
    // Only channel 0 of the prepared buffer is copied out.
    return { response.getReadPointer (0), response.getReadPointer (0) + response.getNumSamples() };
}

// Causal convolution in double with zero history, cut to the input's length, so the reference has
// no tail beyond x.
std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            y[n] += (double) h[k] * x[n - k];
    return y;
}

// Feeds x through the convolver in blocks whose sizes cycle through the given list.
std::vector<float> convolveInBlocks (PartitionedConvolver& convolver, const std::vector<float>& x, const std::vector<int>& blocks)
{
    std::vector<float> y = x;
    size_t b = 0;
    for (int done = 0; done < (int) y.size();)
    {
        // Block sizes cycle through the list, and the last block is cut to what remains. For
        // example, 1500 samples in blocks {7, 40} take 31 full pairs (1457 samples), then a 7,
        // then a last block cut from 40 to 36.
        const int n = std::min (blocks[b++ % blocks.size()], (int) y.size() - done);
        // process works in place, which is why y starts as a copy of x.
        convolver.process (y.data() + done, n);
        done += n;
    }
    return y;
}

// Largest absolute difference between the two signals; callers bound it by a fraction of peak
// (expected) so the limit scales with signal level.
double worstError (const std::vector<float>& actual, const std::vector<double>& expected)
{
    double worst = 0.0;
    for (size_t i = 0; i < actual.size(); ++i)
        worst = std::max (worst, std::abs ((double) actual[i] - expected[i]));
    return worst;
}

double peak (const std::vector<double>& y)
{
    double p = 0.0;
    for (auto v : y)
        p = std::max (p, std::abs (v));
    return p;
}
} // namespace

TEST (RealFft, MatchesTheDiscreteFourierTransformAndInvertsForEverySizeShape)
{
    // 4 and 8 end on a radix-2 stage alone or after radix 4; 32 and 2048 mix both; 64 is radix 4 only.
    for (const int size : { 4, 8, 32, 64, 2048 })
    {
        SCOPED_TRACE (size);
        RealFft fft (size);
        const auto x = noise (size, size);
        std::vector<float> re ((size_t) fft.getNumBins()), im ((size_t) fft.getNumBins()), back ((size_t) size);
        fft.forward (x.data(), re.data(), im.data());

        // The tolerance grows with size, since each bin sums more terms.
        const double tolerance = 1e-5 * size;
        // Only bins 0 to size/2 are produced for a real input, so only those are checked.
        for (int k = 0; k <= size / 2; ++k)
        {
            std::complex<double> sum;
            for (int n = 0; n < size; ++n)
                sum += (double) x[(size_t) n] * std::polar (1.0, -juce::MathConstants<double>::twoPi * k * n / size);
            ASSERT_NEAR (re[(size_t) k], sum.real(), tolerance) << "bin " << k;
            ASSERT_NEAR (im[(size_t) k], sum.imag(), tolerance) << "bin " << k;
        }

        // The inverse keeps the factor of size, so each sample is divided by size before the
        // comparison.
        fft.inverseUnscaled (re.data(), im.data(), back.data());
        for (int n = 0; n < size; ++n)
            ASSERT_NEAR (back[(size_t) n] / size, x[(size_t) n], 1e-5) << "sample " << n;
    }
}

// Sizes where the four-lane paths meet the scalar ones (16: a first stage of two butterflies;
// 128 and 1024: the convolver's), with a signal of only DC and one of only Nyquist, whose bins sit at
// the ends of the split arrays. Neither transform may touch its input.
TEST (RealFft, MatchesTheDiscreteFourierTransformAtTheVectorBoundariesAndLeavesItsInputAlone)
{
    for (const int size : { 16, 128, 1024 })
    {
        // Twiddles are tabulated once and indexed by k·n mod size, which keeps every angle within
        // one turn instead of letting k·n grow.
        std::vector<double> cosine ((size_t) size), sine ((size_t) size);
        for (int n = 0; n < size; ++n)
        {
            cosine[(size_t) n] = std::cos (juce::MathConstants<double>::twoPi * n / size);
            sine[(size_t) n] = std::sin (juce::MathConstants<double>::twoPi * n / size);
        }

        // DC puts all its energy in bin 0, and the alternating ±0.5 signal puts all of it in the
        // last bin: the two ends of the split arrays.
        std::vector<float> dc ((size_t) size, 0.75f), nyquist ((size_t) size);
        for (int n = 0; n < size; ++n)
            nyquist[(size_t) n] = n % 2 == 0 ? 0.5f : -0.5f;

        for (const auto& x : { noise (size, 3 * size), dc, nyquist })
        {
            SCOPED_TRACE (::testing::Message() << "size " << size << ", first samples " << x[0] << " " << x[1]);
            RealFft fft (size);
            const int bins = fft.getNumBins();
            // input is the copy handed to forward, so comparing it with x afterwards shows that
            // forward did not write to it.
            const auto input = x;
            std::vector<float> re ((size_t) bins), im ((size_t) bins), back ((size_t) size);
            fft.forward (input.data(), re.data(), im.data());
            EXPECT_EQ (input, x);

            const double tolerance = 1e-5 * size;
            for (int k = 0; k < bins; ++k)
            {
                double sumRe = 0.0, sumIm = 0.0;
                for (int n = 0; n < size; ++n)
                {
                    const auto phase = (size_t) (((long) k * n) % size);
                    sumRe += (double) x[(size_t) n] * cosine[phase];
                    sumIm -= (double) x[(size_t) n] * sine[phase];
                }
                ASSERT_NEAR (re[(size_t) k], sumRe, tolerance) << "bin " << k;
                ASSERT_NEAR (im[(size_t) k], sumIm, tolerance) << "bin " << k;
            }
            // The DC and Nyquist bins of a real signal have no imaginary part, and the transform
            // must give exactly 0 there.
            EXPECT_EQ (im[0], 0.0f);
            EXPECT_EQ (im[(size_t) bins - 1], 0.0f);

            // These copies of the spectrum show that inverseUnscaled leaves re and im unchanged.
            const auto spectrumRe = re, spectrumIm = im;
            fft.inverseUnscaled (re.data(), im.data(), back.data());
            EXPECT_EQ (re, spectrumRe);
            EXPECT_EQ (im, spectrumIm);
            for (int n = 0; n < size; ++n)
                ASSERT_NEAR (back[(size_t) n] / size, x[(size_t) n], 1e-5) << "sample " << n;
        }
    }
}

// Partitions below the host range take the transforms' scalar paths, and a response no longer
// than one partition runs without a delay line.
TEST (PartitionedConvolver, MatchesDirectConvolutionWithSmallPartitionsAndASinglePartition)
{
    struct Case { int partition, responseLength; std::vector<int> blocks; };
    // {64, 20} is a response shorter than one partition. The block lists mix sizes below, equal to
    // and above the partition.
    const std::vector<Case> cases {
        { 4, 70, { 3 } },
        { 8, 70, { 8, 5, 1, 11 } },
        { 16, 70, { 16 } },
        { 32, 70, { 7, 40 } },
        { 64, 64, { 64 } },
        { 64, 20, { 17, 64, 100 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "partition " << c.partition << ", response " << c.responseLength);
        // Seeded noise under a decaying envelope serves as the response; the seed is the partition
        // size, so each case differs.
        auto h = noise (c.responseLength, c.partition);
        for (size_t i = 0; i < h.size(); ++i)
            h[i] *= std::exp (-0.05f * (float) i);
        const auto x = noise (1500, 7);
        const auto expected = directConvolution (x, h);

        PartitionedConvolver convolver;
        // Maximum block and partition size are given the same value here.
        convolver.loadImpulseResponse (h.data(), (int) h.size(), c.partition, c.partition);
        EXPECT_LT (worstError (convolveInBlocks (convolver, x, c.blocks), expected), 2e-6 * peak (expected));

        // After a reset the same input gives the same output again.
        convolver.reset();
        EXPECT_LT (worstError (convolveInBlocks (convolver, x, c.blocks), expected), 2e-6 * peak (expected));
    }
}

// The convolver against a direct convolution of a shipped response, for block patterns that fill
// partitions exactly, leave them part-filled, straddle them and exceed them.
TEST (PartitionedConvolver, MatchesDirectConvolutionOfAShippedResponseForEveryBlockPattern)
{
    struct Case { int maxBlock, partition; std::vector<int> blocks; };
    const std::vector<Case> cases {
        { 64, 64, { 64 } },
        { 128, 128, { 128 } },
        { 512, 512, { 512 } },
        { 128, 128, { 37 } },
        { 128, 128, { 1, 127, 64, 13, 128, 100 } },
        { 1000, 256, { 1000, 333 } },
        { 2048, 512, { 2048 } },
    };

    // The longest shipped response, so the larger partitions are several too.
    std::vector<float> h;
    // Indices run from 1 to the catalogue size.
    for (int index = 1; index <= (int) getFactoryIRList().size(); ++index)
        if (auto r = factoryResponse (index, 48000.0); r.size() > h.size())
            h = std::move (r);
    // More than 1024 samples means a 512-sample partition splits the response into at least three
    // pieces.
    ASSERT_GT (h.size(), 1024u);
    // Three response lengths of input let the whole response run over the signal well past its
    // start.
    const auto x = noise (3 * (int) h.size(), 5);
    const auto expected = directConvolution (x, h);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "max block " << c.maxBlock << ", first block " << c.blocks.front());
        PartitionedConvolver convolver;
        // maxBlock 1000 with partition 256 feeds blocks larger than a partition.
        convolver.loadImpulseResponse (h.data(), (int) h.size(), c.maxBlock, c.partition);
        // The convolver must report the response's full length, so nothing was cut from it on
        // load.
        ASSERT_EQ (convolver.getCurrentIRSize(), (int) h.size());
        EXPECT_LT (worstError (convolveInBlocks (convolver, x, c.blocks), expected), 2e-6 * peak (expected));
    }
}

TEST (PartitionedConvolver, PlaysANewResponseFromSilenceAfterASwapWithoutAllocating)
{
    const auto first = factoryResponse (2, 48000.0);
    const auto secondFull = factoryResponse (9, 48000.0);
    // More than 600 samples keeps the half used below above 300 samples, which is more than two
    // 128-sample partitions.
    ASSERT_GT (secondFull.size(), 600u);
    const std::vector<float> second (secondFull.begin(), secondFull.begin() + (long) secondFull.size() / 2); // another partition count
    const auto before = noise (6000, 11);
    const auto after = noise (5000, 12);

    PartitionedConvolver convolver;
    convolver.loadImpulseResponse (first.data(), (int) first.size(), 128);
    // The output is thrown away; this only leaves the first response's history in the convolver
    // before the swap.
    convolveInBlocks (convolver, before, { 128, 77 });
    convolver.loadImpulseResponse (second.data(), (int) second.size(), 128);

    const std::vector<int> blocks { 128, 31, 96 };
    std::vector<float> y = after;
    // The counter starts after the second load, so only process is measured.
    kestrum::test::ScopedAllocationCounter counter;
    size_t b = 0;
    for (int done = 0; done < (int) y.size();)
    {
        const int n = std::min (blocks[b++ % blocks.size()], (int) y.size() - done);
        convolver.process (y.data() + done, n);
        done += n;
    }
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_EQ (counter.frees(), 0u);
    EXPECT_EQ (counter.locks(), 0u);

    // The expected output is the new response applied to after from zero history, so nothing of
    // the first response or the earlier input may sound.
    const auto expected = directConvolution (after, second);
    EXPECT_LT (worstError (y, expected), 2e-6 * peak (expected));
}

// The response is trimmed, normalised and resampled as the library convolver the cabinets
// used before prepares it, so the cabinets sound the same at every rate.
TEST (PartitionedConvolver, PreparesResponsesAsTheLibraryConvolverDoes)
{
    using Convolution = juce::dsp::Convolution;
    struct Case { double rate; int factoryIndex; bool user; };
    const std::vector<Case> cases {
        { 48000.0, 3, false }, { 44100.0, 5, false }, { 96000.0, 12, false }, { 44100.0, 0, true }, { 48000.0, 0, true },
    };

    // A user response recorded at 44.1 kHz with leading and trailing silence.
    juce::AudioBuffer<float> user (1, 3000);
    // The buffer is cleared so that the samples outside 200..2499 stay silent, leaving leading and
    // trailing zeros for trimming to remove.
    user.clear();
    juce::Random rng (3);
    for (int i = 200; i < 2500; ++i)
        user.setSample (0, i, (rng.nextFloat() - 0.5f) * std::exp (-0.002f * (float) i));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.rate << " Hz, factory " << c.factoryIndex);
        // Sample rate, a maximum block of 128, and one channel.
        const juce::dsp::ProcessSpec spec { c.rate, 128, 1 };
        Convolution reference;
        reference.prepare (spec);
        auto ours = CabIREngine::makeConvolver();
        if (c.user)
        {
            auto copy = user;
            reference.loadImpulseResponse (std::move (copy), 44100.0, Convolution::Stereo::no, Convolution::Trim::yes,
                                           Convolution::Normalise::yes);
            auto mine = user;
            ASSERT_TRUE (CabIREngine::loadFromBuffer (*ours, spec, std::move (mine), 44100.0, true));
        }
        else
        {
            // Factory indices count from 1, so entry index − 1 is loaded.
            const auto& entry = getFactoryIRList().at ((size_t) c.factoryIndex - 1);
            reference.loadImpulseResponse (entry.data, (size_t) entry.size, Convolution::Stereo::no, Convolution::Trim::yes,
                                           0, Convolution::Normalise::yes);
            ASSERT_TRUE (CabIREngine::loadFromMemory (*ours, spec, entry.data, (size_t) entry.size));
        }
        reference.prepare (spec);
        // Equal lengths show that trimming and resampling left both convolvers the same number of
        // samples.
        ASSERT_EQ (ours->getCurrentIRSize(), reference.getCurrentIRSize());

        // Four response lengths of noise go through both convolvers in blocks of 128.
        const auto x = noise (4 * ours->getCurrentIRSize(), 21);
        auto expected = x, actual = x;
        for (int done = 0; done < (int) x.size(); done += 128)
        {
            const int n = std::min (128, (int) x.size() - done);
            float* channels[] = { expected.data() + done };
            juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
            reference.process (juce::dsp::ProcessContextReplacing<float> (block));
            ours->process (actual.data() + done, n);
        }

        double worst = 0.0, top = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            worst = std::max (worst, (double) std::abs (actual[i] - expected[i]));
            top = std::max (top, (double) std::abs (expected[i]));
        }
        // The bound is relative to the reference peak.
        EXPECT_LT (worst, 1e-5 * top);
    }
}

namespace
{
// Index of the first sample whose bits differ, or -1.
long firstBitDifference (const float* a, const float* b, int n)
{
    // memcmp compares bit patterns, so even -0 against +0 counts as a difference.
    for (int i = 0; i < n; ++i)
        if (std::memcmp (a + i, b + i, sizeof (float)) != 0)
            return i;
    return -1;
}
} // namespace

// Blocks held back and caught up later give, to the bit, the outputs and the state convolving
// them would have: right after a reset, for stretches longer than the response, with the
// catch-up left to the next process, and for every partition size the hosts' blocks choose.
TEST (PartitionedConvolver, DeferredBlocksCatchUpToTheBit)
{
    const auto h = factoryResponse (1, 48000.0);
    ASSERT_GT (h.size(), 600u);
    // Partition and block size, blocks processed before deferring, blocks deferred, how many
    // recent outputs resume may return, and whether resume is called before the next process.
    struct Case { int partition, block, before, deferredBlocks, recent; bool resumeFirst; };
    const Case cases[] {
        { 64, 64, 10, 3, 99, true },
        { 128, 128, 0, 2, 99, true },    // from the reset state
        { 512, 512, 5, 1, 99, true },
        { 512, 1024, 3, 4, 600, true },  // outputs from more than one partition
        { 64, 128, 4, 40, 200, true },   // far longer than the response
        { 128, 128, 4, 9, 99, false },   // process catches up by itself
    };
    const std::vector<int> after { 37, 128, 1, 512, 64, 300 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "partition " << c.partition << ", block " << c.block << ", deferred "
                                           << c.deferredBlocks << (c.resumeFirst ? "" : ", no resume"));
        PartitionedConvolver reference, deferring;
        for (auto* convolver : { &reference, &deferring })
        {
            convolver->loadImpulseResponse (h.data(), (int) h.size(), c.partition, c.partition);
            convolver->allowDeferral (c.recent);
        }

        // Number of samples held back while deferring.
        const int held = c.deferredBlocks * c.block;
        // 2000 extra samples follow the deferred stretch, for the catch-up and the checks.
        auto x = noise ((c.before + c.deferredBlocks) * c.block + 2000, c.partition + c.block);
        auto expected = x;
        // The reference processes every block normally.
        for (int i = 0; i < c.before + c.deferredBlocks; ++i)
            reference.process (expected.data() + i * c.block, c.block);

        auto y = x;
        for (int i = 0; i < c.before; ++i)
            deferring.process (y.data() + i * c.block, c.block);
        // defer must accept each whole block.
        for (int i = c.before; i < c.before + c.deferredBlocks; ++i)
            ASSERT_TRUE (deferring.defer (y.data() + i * c.block, c.block));
        EXPECT_TRUE (deferring.isDeferring());

        const int end = (c.before + c.deferredBlocks) * c.block;
        if (c.resumeFirst)
        {
            std::vector<float> recent ((size_t) c.recent);
            // resume returns the last outputs of the held stretch, at most c.recent of them. With
            // partition 512, block 1024, 3 blocks before and 4 deferred, held is 4096 and count is
            // 600. Those are compared with expected samples 6568 to 7167.
            const int count = deferring.resume (recent.data(), c.recent);
            ASSERT_EQ (count, std::min (c.recent, held));
            EXPECT_EQ (firstBitDifference (recent.data(), expected.data() + end - count, count), -1);
        }

        // Then on, in blocks of every shape, both convolvers give the same bits.
        size_t b = 0;
        // Both convolvers now process the same mixed block sizes from end onward. When resume was
        // skipped, the deferring one must catch up by itself here.
        for (int done = end, n = 0; done < (int) x.size(); done += n)
        {
            n = std::min (after[b++ % after.size()], (int) x.size() - done);
            reference.process (expected.data() + done, n);
            deferring.process (y.data() + done, n);
        }
        EXPECT_FALSE (deferring.isDeferring());
        // Only samples from end onward are compared bit for bit; what defer left in the held
        // blocks is not checked.
        EXPECT_EQ (firstBitDifference (y.data() + end, expected.data() + end, (int) x.size() - end), -1);
    }
}

TEST (PartitionedConvolver, DefersOnlyWholePartitionsOfShortResponsesOnceAllowed)
{
    const auto h = factoryResponse (1, 48000.0);
    auto x = noise (512, 3);

    PartitionedConvolver convolver;
    convolver.loadImpulseResponse (h.data(), (int) h.size(), 128, 128);
    // defer refuses until allowDeferral is called.
    EXPECT_FALSE (convolver.defer (x.data(), 128)) << "not allowed yet";

    convolver.allowDeferral (100);
    // 100 samples is not a whole 128-sample partition.
    EXPECT_FALSE (convolver.defer (x.data(), 100)) << "part of a partition";
    convolver.process (x.data(), 37);
    // After 37 samples the convolver is not on a partition boundary.
    EXPECT_FALSE (convolver.defer (x.data(), 128)) << "not on a partition";
    convolver.process (x.data(), 91);
    // 37 + 91 = 128 samples reaches a boundary, so two whole partitions may be deferred.
    EXPECT_TRUE (convolver.defer (x.data(), 256));
    // With no room for outputs, resume returns 0 and still ends the deferral.
    EXPECT_EQ (convolver.resume (nullptr, 0), 0);
    EXPECT_FALSE (convolver.isDeferring());

    // A long response would make the catch-up too costly; a new response turns deferral off.
    const auto longResponse = noise (20000, 4);
    convolver.loadImpulseResponse (longResponse.data(), (int) longResponse.size(), 128, 128);
    convolver.allowDeferral (100);
    // A 20000-sample response is refused even with deferral allowed.
    EXPECT_FALSE (convolver.defer (x.data(), 128));
    convolver.loadImpulseResponse (h.data(), (int) h.size(), 128, 128);
    // Reloading the short response without calling allowDeferral again is refused, because loading
    // turns the allowance off.
    EXPECT_FALSE (convolver.defer (x.data(), 128));
}
