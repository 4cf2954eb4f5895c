#pragma once

#include "dsp/UserIRFileReader.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <vector>

// The work behind "Select User IRs", free of any component so it can be tested on its own:
// gathering the candidate files of the user's choice, reading them on a worker thread, and the
// texts of the messages the cabinet page shows.
namespace userirs
{
constexpr int maxGatheredPaths = 1000;

// What the user's choice gives a load.
struct Candidates
{
    juce::StringArray files;        // accepted audio paths, the chosen ones first, capped
    juce::String singleFile;        // the one file chosen, when exactly one file was chosen
    juce::String location;          // the folder named in messages
    juce::String permissionLocation; // the first chosen folder that could not be read
    bool anyFolder = false;          // false: nothing to scan (dialog cancelled)
};

// Read access to a folder; tests replace it (a root user can read every folder).
using FolderAccessTest = std::function<bool (const juce::File&)>;
bool canReadFolder (const juce::File& folder);

// Chosen files and folders -> candidate files. A folder contributes the audio files directly in
// it, a file the audio files of its folder; hidden and dot files and subfolders are skipped. The
// chosen files come first, the rest follow sorted by path, and only then is the list capped, so
// neither directory order nor unrelated files can push out what the user picked.
Candidates gatherCandidates (const juce::Array<juce::File>& chosen,
                             int maxPaths = maxGatheredPaths,
                             const FolderAccessTest& canRead = canReadFolder);

struct LoadReport
{
    std::vector<AmpCore::UserIRBank::IR> irs; // sorted by name, ties by path
    int selection = 1;                        // 1-based index of the impulse response to select
    int tooLong = 0, badSize = 0, unreadable = 0, overLimit = 0;
    bool cancelled = false;

    int failures() const noexcept { return tooLong + badSize + unreadable + overLimit; }
};

// Progress before each file: (0-based file index, file count).
using ProgressFn = std::function<void (int, int)>;

// Reads the candidates with the hardened impulse-response reader, within the limits, until the
// cancel flag is raised. Runs on a worker thread; touches nothing but its arguments.
LoadReport loadCandidates (const Candidates& candidates,
                           const AmpCore::UserIRFileLimits& limits,
                           const std::atomic<bool>& cancel,
                           const ProgressFn& progress = {});

// Name order by code point (upper case before lower case); equal names by path.
void sortByName (std::vector<AmpCore::UserIRBank::IR>& irs);

// The last path component of a location, or the whole location when that is blank.
juce::String displayLocation (const juce::String& location);
juce::String formatNoValidCabsMessage (const juce::String& location);
juce::String formatPermissionMessage (const juce::String& programName, const juce::String& location);
juce::String formatFailureCountMessage (int failures);
} // namespace userirs
