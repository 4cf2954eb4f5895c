#include "PartitionedConvolver.h"

#include "Float4.h"

#include <algorithm>

namespace
{
using kestrum::amp::Float4;

// y = c + a * b on split spectra of n bins, four at a time (n is a multiple of 4). y may be c.
inline void multiplyAdd (float* yr, float* yi, const float* cr, const float* ci,
                         const float* ar, const float* ai, const float* br, const float* bi, int n) noexcept
{
    for (int k = 0; k < n; k += 4)
    {
        const auto xr = Float4::load (ar + k), xi = Float4::load (ai + k);
        const auto hr = Float4::load (br + k), hi = Float4::load (bi + k);
        (Float4::load (cr + k) + (xr * hr - xi * hi)).store (yr + k);
        (Float4::load (ci + k) + (xr * hi + xi * hr)).store (yi + k);
    }
}

// y = a * b on split spectra of n bins (n a multiple of 4).
inline void multiply (float* yr, float* yi, const float* ar, const float* ai, const float* br, const float* bi, int n) noexcept
{
    for (int k = 0; k < n; k += 4)
    {
        const auto xr = Float4::load (ar + k), xi = Float4::load (ai + k);
        const auto hr = Float4::load (br + k), hi = Float4::load (bi + k);
        (xr * hr - xi * hi).store (yr + k);
        (xr * hi + xi * hr).store (yi + k);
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
    const int history = numPartitions - 1;
    float* mixRe = mixed.data();
    float* mixIm = mixRe + s;
    const float* sumRe = tailSum.data();
    const float* sumIm = sumRe + s;
    const float* h0Re = irSpectra.data();
    const float* h0Im = h0Re + s;

    for (int done = 0; done < numSamples;)
    {
        const int count = std::min (numSamples - done, partition - position);
        // Samples of the previous partition beyond the new ones need no clearing: they reach only
        // outputs after the new ones (the first response partition is one partition long, so
        // nothing wraps round), and the spectrum the delay line keeps is taken once all are replaced.
        float* in = input.data();
        std::copy (data + done, data + done + count, in + position);

        // The partly filled partition's spectrum goes straight to the delay-line slot it takes
        // when it completes (that slot's old spectrum was last needed when the sum was made).
        const int next = history > 0 ? (newest + 1 < history ? newest + 1 : 0) : 0;
        float* curRe = history > 0 ? spectrum (inputSpectra, next) : current.data();
        float* curIm = curRe + s;

        // The partly filled partition with the first part of the response, plus the earlier
        // partitions' share worked out when the last partition completed.
        fft->forward (in, curRe, curIm);
        multiplyAdd (mixRe, mixIm, sumRe, sumIm, curRe, curIm, h0Re, h0Im, s);
        fft->inverseUnscaled (mixRe, mixIm, output.data());

        const float* out = output.data() + position;
        const float* over = overlap.data() + position;
        for (int i = 0; i < count; ++i)
            data[done + i] = out[i] + over[i];

        position += count;
        done += count;

        if (position < partition)
            continue;

        // A whole partition: its tail becomes the next overlap, its spectrum is the newest in
        // the delay line, and the earlier partitions' share of the next partition is summed now.
        std::copy (output.begin() + partition, output.end(), overlap.begin());
        position = 0;

        if (history > 0)
        {
            newest = next;
            float* accRe = tailSum.data();
            float* accIm = accRe + s;
            int slot = newest;
            for (int p = 1; p < numPartitions; ++p)
            {
                const float* x = spectrum (inputSpectra, slot);
                const float* h = spectrum (irSpectra, p);
                if (p == 1)
                    multiply (accRe, accIm, x, x + s, h, h + s, s);
                else
                    multiplyAdd (accRe, accIm, accRe, accIm, x, x + s, h, h + s, s);
                slot = slot > 0 ? slot - 1 : history - 1;
            }
        }
    }
}
