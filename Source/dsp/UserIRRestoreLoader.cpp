/*
 * Reads a saved list of impulse-response paths in order through readUserIRFile. Each usable record
 * is kept until the entry, read-byte or kept-byte limits are reached, and the records are returned
 * with their paths in matching order.
 */
#include "UserIRRestoreLoader.h"

#include <set>

namespace AmpCore
{
UserIRLoadResult loadUserIRFiles (const juce::StringArray& paths, const UserIRFileLimits& limits)
{
    UserIRLoadResult result;
    juce::int64 keptBytes = 0;
    juce::int64 readBytes = 0;
    std::set<juce::String> seen;

    const int entries = juce::jmin (paths.size(), juce::jmax (0, limits.maxFiles));
    for (int entry = 0; entry < entries && readBytes < limits.maxReadBytes; ++entry)
    {
        // A path string listed again is skipped before it is read, so it costs no second read.
        if (! seen.insert (paths[entry]).second)
            continue;

        auto read = readUserIRFile (paths[entry], limits);
        readBytes += read.bytesRead;
        // Also drops a record whose path was already kept under a different listed string.
        if (read.problem != UserIRFileProblem::none || result.loadedPaths.contains (read.ir.path))
            continue;

        // Each kept sample counts as 4 bytes. A file that would push the total over maxTotalBytes
        // is skipped, but later smaller files may still fit.
        const auto newTotal = keptBytes + 4 * (juce::int64) read.ir.samples.getNumSamples();
        if (newTotal > limits.maxTotalBytes)
            continue;

        keptBytes = newTotal;
        result.loadedPaths.add (read.ir.path);
        result.irs.push_back (std::move (read.ir));
    }
    return result;
}
} // namespace AmpCore
