#pragma once

#include <juce_core/juce_core.h>

namespace juce::kestrum_standalone
{
// How much audio a WAV file's header says it holds, and how much the file really holds. A take
// cut short by a full disk can claim frames that never reached it.
struct WavDataLength
{
    bool readable = false; // a RIFF or RF64 WAVE file with a format and a data chunk
    int64 claimedFrames = 0;
    int64 presentFrames = 0;
};

WavDataLength readWavDataLength (const File& file);

// Rewrites the header's sizes to the whole frames the file holds (never more than it claimed)
// and cuts any partial frame off the end. True when the header then matches the contents.
bool fitWavHeaderToContents (const File& file);
} // namespace juce::kestrum_standalone
