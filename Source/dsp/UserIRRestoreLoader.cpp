#include "UserIRRestoreLoader.h"

namespace AmpCore
{
UserIRLoadResult loadUserIRFiles (const juce::StringArray& paths, const UserIRFileLimits& limits)
{
    UserIRLoadResult result;
    juce::int64 totalBytes = 0;

    for (const auto& path : paths)
    {
        if ((int) result.irs.size() >= limits.maxFiles)
            break;

        auto read = readUserIRFile (path, limits);
        if (read.problem != UserIRFileProblem::none)
            continue;

        const auto newTotal = totalBytes + 4 * (juce::int64) read.ir.samples.getNumSamples();
        if (newTotal > limits.maxTotalBytes)
            continue;

        totalBytes = newTotal;
        result.loadedPaths.add (read.ir.path);
        result.irs.push_back (std::move (read.ir));
    }
    return result;
}
} // namespace AmpCore
