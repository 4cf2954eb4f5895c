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
    delayOrder.assign ((size_t) numPartitions, nullptr);
    input.assign (2 * (size_t) partition, 0.0f);
    output.assign (4 * (size_t) partition, 0.0f);
    heldInput.clear();
    recentLimit = 0;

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

void PartitionedConvolver::allowDeferral (int recentOutputs)
{
    // A catch-up convolves the response's length and the outputs again in one block, so only
    // short responses defer (the shipped cabinets are well inside this).
    constexpr int longestDeferredResponse = 4096, mostDeferredPartitions = 32;
    heldInput.clear();
    recentLimit = 0;
    if (fft == nullptr || recentOutputs < 0 || numPartitions > mostDeferredPartitions
        || numPartitions * partition > longestDeferredResponse)
        return;

    const int outputPartitions = std::max (1, (recentOutputs + partition - 1) / partition);
    heldInput.assign ((size_t) (numPartitions + outputPartitions) * (size_t) partition, 0.0f);
    replay.assign ((size_t) partition, 0.0f);
    recentLimit = outputPartitions * partition;
    heldWrite = deferred = 0;
}

void PartitionedConvolver::reset() noexcept
{
    clearState();
    std::fill (heldInput.begin(), heldInput.end(), 0.0f);
    heldWrite = deferred = 0;
}

void PartitionedConvolver::clearState() noexcept
{
    std::fill (inputSpectra.begin(), inputSpectra.end(), 0.0f);
    std::fill (tailSum.begin(), tailSum.end(), 0.0f);
    std::fill (input.begin(), input.end(), 0.0f);
    std::fill (output.begin(), output.end(), 0.0f);
    position = newest = outputHalf = 0;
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

// Eight bins at a time through every partition, so the sums stay in registers.
void PartitionedConvolver::sumTail() noexcept
{
    const int s = stride;
    float* sumRe = tailSum.data();
    float* sumIm = sumRe + s;
    for (int k = 0; k < s; k += 8)
    {
        Float4 re0, re1, im0, im1;
        for (int p = 1; p < numPartitions; ++p)
        {
            const float* x = delayOrder[(size_t) p] + k;
            const float* h = irSpectra.data() + (size_t) p * 2 * (size_t) s + k;
            const auto xr0 = Float4::load (x), xr1 = Float4::load (x + 4);
            const auto xi0 = Float4::load (x + s), xi1 = Float4::load (x + s + 4);
            const auto hr0 = Float4::load (h), hr1 = Float4::load (h + 4);
            const auto hi0 = Float4::load (h + s), hi1 = Float4::load (h + s + 4);
            re0 = re0 + (xr0 * hr0 - xi0 * hi0);
            re1 = re1 + (xr1 * hr1 - xi1 * hi1);
            im0 = im0 + (xr0 * hi0 + xi0 * hr0);
            im1 = im1 + (xr1 * hi1 + xi1 * hr1);
        }
        re0.store (sumRe + k);
        re1.store (sumRe + k + 4);
        im0.store (sumIm + k);
        im1.store (sumIm + k + 4);
    }
}

void PartitionedConvolver::process (float* data, int numSamples) noexcept
{
    if (fft == nullptr)
        return;
    if (deferred > 0)
        resume (nullptr, 0);
    record (data, numSamples);
    convolve (data, numSamples);
}

void PartitionedConvolver::record (const float* data, int numSamples) noexcept
{
    const int size = (int) heldInput.size();
    if (size == 0 || numSamples <= 0)
        return;
    if (numSamples > size)
    {
        data += numSamples - size;
        numSamples = size;
    }
    const int first = std::min (numSamples, size - heldWrite);
    std::copy (data, data + first, heldInput.data() + heldWrite);
    std::copy (data + first, data + numSamples, heldInput.data());
    heldWrite = (heldWrite + numSamples) % size;
}

bool PartitionedConvolver::defer (const float* data, int numSamples) noexcept
{
    if (heldInput.empty() || position != 0 || numSamples <= 0 || numSamples % partition != 0)
        return false;
    record (data, numSamples);
    deferred = std::min (deferred + numSamples, (int) heldInput.size());
    return true;
}

int PartitionedConvolver::resume (float* recent, int capacity) noexcept
{
    if (deferred <= 0)
        return 0;

    // From a cleared state, the response's length of input rebuilds the delay line and the
    // overlapping tail exactly; the partitions after it give the wanted outputs as well.
    const int wanted = recent != nullptr ? std::min ({ deferred, std::max (0, capacity), recentLimit }) : 0;
    const int outputPartitions = (wanted + partition - 1) / partition;
    const int size = (int) heldInput.size();
    const int length = (numPartitions + outputPartitions) * partition;
    const int firstWanted = length - wanted;

    clearState();
    int read = heldWrite - length;
    if (read < 0)
        read += size;
    float* block = replay.data();
    for (int done = 0; done < length; done += partition)
    {
        const int first = std::min (partition, size - read);
        std::copy (heldInput.data() + read, heldInput.data() + read + first, block);
        std::copy (heldInput.data(), heldInput.data() + (partition - first), block + first);
        read = (read + partition) % size;

        convolve (block, partition);
        if (done + partition > firstWanted)
        {
            const int from = std::max (0, firstWanted - done);
            std::copy (block + from, block + partition, recent + (done + from - firstWanted));
        }
    }
    deferred = 0;
    return wanted;
}

void PartitionedConvolver::convolve (float* data, int numSamples) noexcept
{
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
        float* transformed = output.data() + (size_t) outputHalf * 2 * (size_t) partition;
        const float* previous = output.data() + (size_t) (1 - outputHalf) * 2 * (size_t) partition;
        fft->inverseUnscaled (mixRe, mixIm, transformed);

        const float* out = transformed + position;
        const float* over = previous + partition + position; // the last whole partition's tail
        for (int i = 0; i < count; ++i)
            data[done + i] = out[i] + over[i];

        position += count;
        done += count;

        if (position < partition)
            continue;

        // A whole partition: its output's tail overlaps the next partition (whose transforms
        // go to the other half), its spectrum is the newest in the delay line, and the earlier
        // partitions' share of the next partition is summed now.
        outputHalf = 1 - outputHalf;
        position = 0;

        if (history > 0)
        {
            newest = next;
            int slot = newest;
            for (int p = 1; p < numPartitions; ++p)
            {
                delayOrder[(size_t) p] = spectrum (inputSpectra, slot);
                slot = slot > 0 ? slot - 1 : history - 1;
            }
            sumTail();
        }
    }
}
