#pragma once

#include "UserIRBank.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>

// A convolver built on the message thread and handed to the audio thread whole.
struct CabIREngine
{
    std::unique_ptr<juce::dsp::Convolution> convolver;
    bool isUser = false;
    int factoryIndex = 1;
    int userIndex = 0;
    int selectionCounter = 0;
    int bankGeneration = 0;
};

// One cabinet impulse-response slot: plays the current convolver on the audio thread and swaps in
// new ones built on the message thread.
class CabIRSlot
{
public:
    CabIRSlot();
    ~CabIRSlot();

    // While no audio is processed.
    void configure (const juce::dsp::ProcessSpec& spec);
    void prepare (int factoryIndex);
    void reset();

    // Audio thread.
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    // Message thread.
    void processPendingRequests();
    std::unique_ptr<CabIREngine> createFactoryIREngine (int factoryIndex);
    std::unique_ptr<CabIREngine> createUserIREngine (int userIndex);
    void publishPendingEngine (std::unique_ptr<CabIREngine> engine);
    void freeRetiredEngines();

    // Selection.
    void setFactoryIndex (int index);
    void selectFactory();
    void selectUser (int userIndex);
    void setBankSource (AmpCore::UserIRBank* bank) noexcept { bankSource = bank; }

    int getFactoryIndex() const noexcept { return factoryIndex.load(); }
    int getUserIndex() const noexcept { return userIndex.load(); }
    bool isRequestPending() const noexcept { return requestFlag.load(); }

private:
    AmpCore::UserIRBank* bankSource = nullptr;
    std::atomic<int> factoryIndex { 1 };
    std::atomic<int> userIndex { 0 };
    std::atomic<int> selectionCounter { 0 };
    std::atomic<bool> requestFlag { false };
    juce::dsp::ProcessSpec spec { 0.0, 0, 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabIRSlot)
};
