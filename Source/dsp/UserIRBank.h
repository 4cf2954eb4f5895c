#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace AmpCore
{
// The user's own impulse responses, shared by both cabinets. A stored list is never changed:
// storing replaces the whole list, and anyone still holding the old pointer keeps it alive.
// The audio thread never reads the bank; the message thread builds convolvers from it.
class UserIRBank
{
public:
    // One user impulse response (mono when built by the loaders).
    struct IR
    {
        juce::AudioBuffer<float> samples;
        double sampleRate = 44100.0;
        juce::String name; // file name without its extension
        juce::String path; // full path name of the file
    };

    using List = std::vector<IR>;
    using ListPtr = std::shared_ptr<const List>;

    UserIRBank();

    // A reference to the current list (never null); read it without a lock.
    ListPtr get() const;

    // Grows by one with every store, so users can tell a new list from the one they built from.
    std::uint32_t getGeneration() const noexcept { return generation.load (std::memory_order_acquire); }

    // Replaces the list; the old one is freed when its last holder lets go.
    void store (List&& irs);

    int size() const { return (int) get()->size(); }

private:
    ListPtr list;
    std::atomic<std::uint32_t> generation { 0 };

    JUCE_DECLARE_NON_COPYABLE (UserIRBank)
};

// Publishes a new list into the bank (see UserIRBank::store).
void storeUserIRBank (UserIRBank& bank, std::vector<UserIRBank::IR>&& irs);
} // namespace AmpCore
