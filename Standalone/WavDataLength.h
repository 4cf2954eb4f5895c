#pragma once

#include <juce_core/juce_core.h>

namespace juce::kestrum_standalone
{
// How much audio a WAV file's header says it holds, and how much the file really holds. A take
// cut short by a full disk can claim frames that never reached it, or none of those that did.
struct WavDataLength
{
    bool readable = false; // a RIFF or RF64 WAVE file with a format and a data chunk
    int64 claimedFrames = 0;
    int64 presentFrames = 0;
    double sampleRate = 0;
    int64 countableFrames = 0; // the most its header can count: a RIFF header's sizes stop near 4 GiB
};

WavDataLength readWavDataLength (const File& file);

// Rewrites the header's sizes to the whole frames the file holds and cuts any partial frame off
// the end. The data chunk is taken to be the file's last, as the recorder writes it: a header
// that claims fewer frames than follow it (one never rewritten claims 0) is fitted up to them,
// unless what follows is a run of chunks. A RIFF header that cannot count them all becomes RF64
// in the room the WAV writer reserves at its start; without that room it counts what it can and
// the file keeps its length. True when the header then matches the contents.
bool fitWavHeaderToContents (const File& file);
} // namespace juce::kestrum_standalone
