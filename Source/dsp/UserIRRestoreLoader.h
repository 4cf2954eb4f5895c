#pragma once

#include "UserIRFileReader.h"

namespace AmpCore
{
// What a state restore read back of the bank: the records and, in the same order, their paths.
struct UserIRLoadResult
{
    std::vector<UserIRBank::IR> irs;
    juce::StringArray loadedPaths;
};

// Reads the impulse-response files named by a saved state or a preset, in order, on the calling
// thread. Files that cannot be used are left out silently; the file and bank limits of the
// cabinet selector's loader apply. The list is outside input, so what it can cost is bounded:
// only its first maxFiles entries are looked at (kept or not), a file is read and kept once
// however often it is listed, and reading stops once maxReadBytes of files have been read.
UserIRLoadResult loadUserIRFiles (const juce::StringArray& paths, const UserIRFileLimits& limits = {});
} // namespace AmpCore
