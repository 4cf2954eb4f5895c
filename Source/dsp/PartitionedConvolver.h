#pragma once

#include "RealFft.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

// Mono convolution without latency: the impulse response is cut into equal partitions whose
// spectra multiply a delay line of past input spectra. Blocks shorter than a partition are
// answered at once from the partly filled partition, so any block size up to the prepared
// maximum works. Everything is allocated by loadImpulseResponse; process never allocates.
class PartitionedConvolver
{
public:
    // Partition length used for a host's largest block.
    static int partitionSizeFor (int maximumBlockSize) noexcept;

    // ---- off the audio thread
    void loadImpulseResponse (const float* samples, int numSamples, int maximumBlockSize);
    void loadImpulseResponse (const float* samples, int numSamples, int maximumBlockSize, int partitionSize);
    // Lets defer() hold blocks back while the response is short enough for a cheap catch-up;
    // resume() can then give up to recentOutputs of the held-back outputs. A new response turns
    // it off again.
    void allowDeferral (int recentOutputs);

    // ---- audio thread
    void reset() noexcept;
    void process (float* data, int numSamples) noexcept;
    // Keeps a block of whole partitions (starting on a partition) without convolving it, for a
    // caller that does not need its output. resume(), or the next process(), rebuilds from the
    // kept input exactly the state convolving it would have left. False, with nothing done,
    // when deferral is off or the block does not fit.
    bool defer (const float* data, int numSamples) noexcept;
    // Catches up on deferred blocks; writes the last min(deferred, capacity, recentOutputs)
    // outputs they would have given, oldest first, and returns their number.
    int resume (float* recent, int capacity) noexcept;
    bool isDeferring() const noexcept { return deferred > 0; }
    // Convolves the first channel in place; any further channels are cleared.
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    int getCurrentIRSize() const noexcept { return irSize; }
    int getPartitionSize() const noexcept { return partition; }

private:
    void convolve (float* data, int numSamples) noexcept;
    void clearState() noexcept;
    void record (const float* data, int numSamples) noexcept;
    void sumTail() noexcept;
    float* spectrum (std::vector<float>& store, int index) noexcept { return store.data() + (size_t) index * 2 * (size_t) stride; }

    std::unique_ptr<RealFft> fft;
    int irSize = 0, partition = 0, numPartitions = 0, numBins = 0, stride = 0;
    int position = 0, newest = 0;

    std::vector<float> irSpectra;     // numPartitions spectra: re then im, stride values each
    std::vector<float> inputSpectra;  // the numPartitions - 1 most recent input partitions
    std::vector<float> tailSum, current, mixed; // one spectrum each; current only without a delay line
    std::vector<float> input;
    std::vector<float> output; // two inverse transforms, taking turns by partition
    int outputHalf = 0;
    std::vector<const float*> delayOrder; // [p]: the input spectrum response partition p meets next

    // Deferral: the latest input (whole partitions: the response's count plus those of the
    // outputs resume() gives), empty while off.
    std::vector<float> heldInput, replay;
    int heldWrite = 0, deferred = 0, recentLimit = 0;
};
