#pragma once

#include <juce_core/juce_core.h>

namespace juce::kestrum_standalone
{
// "Kestrum Rec <n> DI.wav" (dry input) or "Kestrum Rec <n> Amp.wav" (processed output) in the folder.
File recordingFile (const File& folder, int takeNumber, bool dryInput);

// The lowest take number whose two names are both free, or -1 when every number is taken. A name
// is taken by anything that holds it (file, folder or link, even a dangling one): a take cannot be
// written there, and counting only files would pick the same blocked number at every start.
int findNextRecordingNumber (const File& folder);
} // namespace juce::kestrum_standalone
