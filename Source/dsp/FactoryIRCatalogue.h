#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** One built-in cabinet impulse response: a whole embedded WAV file (header
    included) that stays in the resource table; nothing is copied. */
struct FactoryIR
{
    const void* data = nullptr;
    std::uint64_t size = 0;
    juce::String name;  // shown in the cabinet menus
    int sortKey = 0;
};

/** The process-wide catalogue in menu order; built on the first call (thread-safe)
    and never changed afterwards. Cabinet indices are 1-based positions in it. */
const std::vector<FactoryIR>& getFactoryIRList();

/** Ordering key of a source file name: the number of an "Orv Cab <n>.wav" name
    (at least 1), otherwise the largest int so that such files come last. */
int factoryIRSortKey (const juce::String& sourceFileName);

/** The name shown for a source file name: without its extension, trimmed. */
juce::String factoryIRDisplayName (const juce::String& sourceFileName);

/** Appends an entry for one embedded file when it is a ".wav" (any case) with
    data and a usable header; returns whether it was added. */
bool addFactoryIR (std::vector<FactoryIR>& list, const char* sourceFileName, const char* data, int size);

/** Sorts by key, then by natural (case-insensitive, numbers as numbers) display name. */
void sortFactoryIRList (std::vector<FactoryIR>& list);

/** Fills the list from the embedded resource table; only getFactoryIRList calls it. */
void buildFactoryIRList (std::vector<FactoryIR>& list);
