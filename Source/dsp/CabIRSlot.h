#pragma once

#include "CabIREngine.h"
#include "RetireRing.h"
#include "UserIRBank.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// One cabinet: plays an impulse response on the audio thread and swaps it for another without a
// click. Convolvers are built on the message thread and published through an atomic pointer;
// the audio thread installs them in the idle one of two places and crossfades; convolvers and
// packages it no longer needs travel back through two lock-free rings and are freed on the
// message thread.
class CabIRSlot
{
public:
    CabIRSlot();
    ~CabIRSlot();

    CabIRSlot (const CabIRSlot&) = delete;
    CabIRSlot& operator= (const CabIRSlot&) = delete;

    // ---- while no audio is processed
    void configure (const juce::dsp::ProcessSpec& spec);
    // Builds and installs both convolvers for the current selection before returning.
    void prepare (int factoryIndex);
    void reset();

    // ---- audio thread
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;
    // For a caller that will not use this block's output: the playing convolver keeps the block
    // to catch up on later instead of convolving it, while nothing else (a change of response,
    // a fade) moves meanwhile. False, with nothing done: process the block.
    bool defer (const float* data, int numSamples) noexcept;
    // Catches up on deferred blocks before the next process; gives their last outputs as
    // PartitionedConvolver::resume does.
    int resume (float* recent, int capacity) noexcept;

    // ---- message thread
    void processPendingRequests();
    std::unique_ptr<CabIREngine> createFactoryIREngine (int factoryIndex);
    std::unique_ptr<CabIREngine> createUserIREngine (int userIndex);
    void publishPendingEngine (std::unique_ptr<CabIREngine> engine);
    void freeRetiredEngines();

    // ---- selection (any thread)
    void setFactoryIndex (int index) noexcept;
    void selectFactory() noexcept;
    void selectUser (int userIndex) noexcept;
    int getUserIndex() const noexcept { return userIndex.load(); }
    int getFactoryIndex() const noexcept { return factoryIndex.load(); }
    int getSelectionCounter() const noexcept { return selectionCounter.load(); }
    bool isRequestPending() const noexcept { return requestFlag.load(); }

    void setBankSource (AmpCore::UserIRBank* bank) noexcept { bankSource.store (bank); }
    AmpCore::UserIRBank* getBankSource() const noexcept { return bankSource.load(); }

    // ---- inspection
    static int clampFactoryIndex (int index) noexcept;
    static int crossfadeLengthFor (double sampleRate) noexcept;
    int getCrossfadeLength() const noexcept { return crossfadeLength; }
    bool isPrepared() const noexcept { return prepared.load(); }
    bool hasEngine() const noexcept { return engineInstalled.load(); }
    bool hasPendingEngine() const noexcept { return pending.load() != nullptr; }
    bool isCrossfading() const noexcept { return crossfading.load(); }
    int getConvolverRingOverflows() const noexcept { return retiredConvolvers.overflowCount(); }
    int getPackageRingOverflows() const noexcept { return retiredPackages.overflowCount(); }

    struct BuiltFor
    {
        bool asUser = false;
        int userIndex = 0, selectionCounter = 0, bankGeneration = 0, factoryIndex = 0;
    };
    BuiltFor getBuiltFor() const;

private:
    using Convolution = PartitionedConvolver;

    bool isReady() const noexcept;
    std::unique_ptr<CabIREngine> buildFactory (int index);
    std::unique_ptr<CabIREngine> buildUser (int index);
    std::unique_ptr<Convolution> newPreparedConvolver() const;
    void warmUp (Convolution& convolver);
    void publish (std::unique_ptr<CabIREngine> engine);
    void installBoth (std::unique_ptr<CabIREngine> a, std::unique_ptr<CabIREngine> b);
    void clearPending();
    void drainRings();
    void resetLocked();
    void deletePlaces();
    void takePendingEngine() noexcept;
    void applyFadeIn (juce::dsp::AudioBlock<float>& block, int numSamples) noexcept;

    Convolution* activePlace() const noexcept { return (firstActive ? first : second).load(); }
    std::atomic<Convolution*>& idlePlace() noexcept { return firstActive ? second : first; }

    // Serialises the builders with configure/prepare/reset, which a host may call from another
    // thread while the message thread services the slot. The audio thread never takes it.
    mutable std::mutex builderMutex;

    std::atomic<Convolution*> first { nullptr }, second { nullptr }; // owned
    bool firstActive = true;

    std::atomic<AmpCore::UserIRBank*> bankSource { nullptr };
    std::atomic<bool> engineInstalled { false };

    std::atomic<int> factoryIndex { 1 };
    std::atomic<bool> requestFlag { false };
    std::atomic<int> userIndex { 0 };
    std::atomic<int> selectionCounter { 0 };

    BuiltFor builtFor;

    std::atomic<CabIREngine*> pending { nullptr }; // owned
    std::atomic<bool> prepared { false };
    std::atomic<bool> crossfading { false };

    RetireRing<Convolution> retiredConvolvers;
    RetireRing<CabIREngine> retiredPackages;

    // Fade-in of a slot's first convolver.
    bool fadeInPending = false;
    int fadeInRemaining = 0, fadeInLength = 0;
    float fadeInGain = 0.0f;

    // Raised-cosine crossfade between the two places.
    int crossfadeLength = 0, crossfadeRemaining = 0, crossfadePosition = 0;
    std::vector<float> crossfadeTable;

    juce::AudioBuffer<float> scratch;
    juce::AudioBuffer<float> warmUpBuffer;
    int warmUpLength = 0;

    juce::dsp::ProcessSpec spec { 0.0, 0, 0 };
};
