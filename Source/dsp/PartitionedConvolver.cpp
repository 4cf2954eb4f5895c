#include "PartitionedConvolver.h"

#include <algorithm>

namespace
{
// y += a * b on split spectra of n bins.
inline void multiplyAdd (float* __restrict yr, float* __restrict yi,
                         const float* __restrict ar, const float* __restrict ai,
                         const float* __restrict br, const float* __restrict bi, int n) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        yr[k] += ar[k] * br[k] - ai[k] * bi[k];
        yi[k] += ar[k] * bi[k] + ai[k] * br[k];
    }
}
} // namespace

int PartitionedConvolver::partitionSizeFor (int maximumBlockSize) noexcept
{
    return std::clamp (juce::nextPowerOfTwo (std::max (1, maximumBlockSize)), 64, 512);
}

void PartitionedConvolver::loadImpulseResponse (const float* samples, int numSamples, int maximumBlockSize)
{
    loadImpulseResponse (samples, numSamples, maximumBlockSize, partitionSizeFor (maximumBlockSize));
}

void PartitionedConvolver::loadImpulseResponse (const float* samples, int numSamples, int /*maximumBlockSize*/, int partitionSize)
{
    jassert (partitionSize >= 4 && juce::isPowerOfTwo (partitionSize));
    irSize = std::max (1, numSamples);
    partition = partitionSize;
    numPartitions = (irSize + partition - 1) / partition;
    numBins = partition + 1;
    stride = (numBins + 7) & ~7; // keeps every spectrum aligned to whole vectors

    if (fft == nullptr || fft->getSize() != 2 * partition)
        fft = std::make_unique<RealFft> (2 * partition);

    irSpectra.assign ((size_t) numPartitions * 2 * (size_t) stride, 0.0f);
    inputSpectra.assign ((size_t) std::max (1, numPartitions - 1) * 2 * (size_t) stride, 0.0f);
    for (auto* v : { &tailSum, &current, &mixed })
        v->assign (2 * (size_t) stride, 0.0f);
    for (auto* v : { &input, &output })
        v->assign (2 * (size_t) partition, 0.0f);
    overlap.assign ((size_t) partition, 0.0f);

    // The inverse transform is unscaled: its 1 / size goes into the response's spectra.
    const float scale = 1.0f / (float) (2 * partition);
    std::vector<float> padded (2 * (size_t) partition);
    for (int p = 0; p < numPartitions; ++p)
    {
        std::fill (padded.begin(), padded.end(), 0.0f);
        const int start = p * partition;
        const int count = std::min (partition, numSamples - start);
        if (samples != nullptr && count > 0)
            std::transform (samples + start, samples + start + count, padded.begin(), [scale] (float x) { return x * scale; });
        else if (numSamples <= 0 && p == 0)
            padded[0] = scale; // no samples: a unit impulse

        auto* re = spectrum (irSpectra, p);
        fft->forward (padded.data(), re, re + stride);
    }

    reset();
}

void PartitionedConvolver::reset() noexcept
{
    std::fill (inputSpectra.begin(), inputSpectra.end(), 0.0f);
    std::fill (tailSum.begin(), tailSum.end(), 0.0f);
    std::fill (input.begin(), input.end(), 0.0f);
    std::fill (overlap.begin(), overlap.end(), 0.0f);
    position = newest = 0;
}

void PartitionedConvolver::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    if (block.getNumChannels() == 0)
        return;

    process (block.getChannelPointer (0), (int) block.getNumSamples());
    for (size_t ch = 1; ch < block.getNumChannels(); ++ch)
        juce::FloatVectorOperations::clear (block.getChannelPointer (ch), (int) block.getNumSamples());
}

void PartitionedConvolver::process (float* data, int numSamples) noexcept
{
    if (fft == nullptr)
        return;

    const int s = stride;
    float* curRe = current.data();
    float* curIm = curRe + s;
    float* mixRe = mixed.data();
    float* mixIm = mixRe + s;
    const float* h0Re = irSpectra.data();
    const float* h0Im = h0Re + s;

    for (int done = 0; done < numSamples;)
    {
        const int count = std::min (numSamples - done, partition - position);
        std::copy (data + done, data + done + count, input.data() + position);

        // The partly filled partition with the first part of the response, plus the earlier
        // partitions' share worked out when the last partition completed.
        fft->forward (input.data(), curRe, curIm);
        std::copy (tailSum.begin(), tailSum.end(), mixed.begin());
        multiplyAdd (mixRe, mixIm, curRe, curIm, h0Re, h0Im, s);
        fft->inverseUnscaled (mixRe, mixIm, output.data());

        const float* out = output.data() + position;
        const float* over = overlap.data() + position;
        for (int i = 0; i < count; ++i)
            data[done + i] = out[i] + over[i];

        position += count;
        done += count;

        if (position < partition)
            continue;

        // A whole partition: its tail becomes the next overlap and its spectrum enters the
        // delay line, and the earlier partitions' share of the next partition is summed now.
        std::copy (output.begin() + partition, output.end(), overlap.begin());
        std::fill (input.begin(), input.begin() + partition, 0.0f);
        position = 0;

        std::fill (tailSum.begin(), tailSum.end(), 0.0f);
        const int history = numPartitions - 1;
        if (history > 0)
        {
            newest = newest + 1 < history ? newest + 1 : 0;
            std::copy (current.begin(), current.end(), spectrum (inputSpectra, newest));

            float* sumRe = tailSum.data();
            float* sumIm = sumRe + s;
            int slot = newest;
            for (int p = 1; p < numPartitions; ++p)
            {
                const float* x = spectrum (inputSpectra, slot);
                const float* h = spectrum (irSpectra, p);
                multiplyAdd (sumRe, sumIm, x, x + s, h, h + s, s);
                slot = slot > 0 ? slot - 1 : history - 1;
            }
        }
    }
}
