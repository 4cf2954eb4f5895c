/*
 * Builds the DI and Amp WAV names for a take and scans take numbers upward for the first one whose
 * two names are both unused.
 */
#include "RecordingFiles.h"

#include <limits>

namespace juce::kestrum_standalone
{
namespace
{
bool nameIsTaken (const File& file)
{
    // isSymbolicLink catches a dangling link, which exists() reports as absent.
    return file.exists() || file.isSymbolicLink();
}
} // namespace

File recordingFile (const File& folder, int takeNumber, bool dryInput)
{
    return folder.getChildFile ("Kestrum Rec " + String (takeNumber) + (dryInput ? " DI.wav" : " Amp.wav"));
}

int findNextRecordingNumber (const File& folder)
{
    for (int n = 1; n < std::numeric_limits<int>::max(); ++n)
        if (! nameIsTaken (recordingFile (folder, n, true)) && ! nameIsTaken (recordingFile (folder, n, false)))
            return n;
    return -1;
}
} // namespace juce::kestrum_standalone
