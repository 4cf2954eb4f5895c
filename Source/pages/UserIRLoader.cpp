/*
 * Turns the user's chosen files and folders into candidate audio paths, reads them into impulse
 * responses, and builds the texts of the resulting messages. gatherCandidates collects the folders
 * behind the choice, lists their audio files and merges them after the chosen files under a cap.
 * loadCandidates then reads each path in order, counts each refusal by kind, enforces the count
 * and total-size limits, sorts what it kept and picks the entry to select. displayLocation
 * shortens a folder path for the format functions.
 */
#include "UserIRLoader.h"

#include "platform/FolderListing.h"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace userirs
{
namespace
{
// Bounds the listing of one huge folder before the extension filter.
constexpr int maxListedEntriesPerFolder = 100000;

// Applied to directly chosen files as well as to listed ones, so a hidden file is never a
// candidate.
bool isSkippedName (const juce::File& file)
{
    return file.getFileName().startsWithChar ('.') || file.isHidden();
}
} // namespace

bool canReadFolder (const juce::File& folder)
{
    return folder.isDirectory() && folder.hasReadAccess();
}

Candidates gatherCandidates (const juce::Array<juce::File>& chosen, int maxPaths, const FolderAccessTest& canRead)
{
    Candidates out;
    juce::Array<juce::File> roots;
    juce::StringArray chosenFiles;
    // Tens of thousands of files can be chosen at once: the lists stay unique through sets, not
    // through a search of the list per entry.
    std::unordered_set<juce::String> rootPaths, chosenPaths;
    // Keeps folders in the order first chosen and each only once, so roots[0] is the first folder
    // the choice named.
    const auto addRoot = [&] (const juce::File& folder)
    {
        if (rootPaths.insert (folder.getFullPathName()).second)
            roots.add (folder);
    };

    for (const auto& entry : chosen)
    {
        // Empty paths contribute neither a folder nor a file.
        if (entry.getFullPathName().isEmpty())
            continue;
        if (entry.isDirectory())
            addRoot (entry);
        else
        {
            // A chosen file brings its folder along: choosing /a/x.wav and /a/y.wav adds /a once.
            // The set lookup skips the isDirectory call for folders already known.
            const auto folder = entry.getParentDirectory();
            if (rootPaths.count (folder.getFullPathName()) == 0 && folder.isDirectory())
                addRoot (folder);
            // A chosen file becomes a candidate only with an IR extension, when not hidden, and
            // only the first time its path appears.
            if (AmpCore::hasUserIRFileExtension (entry.getFullPathName()) && ! isSkippedName (entry)
                && chosenPaths.insert (entry.getFullPathName()).second)
                chosenFiles.add (entry.getFullPathName());
        }
    }

    // Set whenever exactly one non-folder entry was chosen, even one whose extension was refused.
    if (chosen.size() == 1 && chosen.getReference (0).getFullPathName().isNotEmpty() && ! chosen.getReference (0).isDirectory())
        out.singleFile = chosen.getReference (0).getFullPathName();

    // No folder at all, as with an empty choice, returns with no files and no location.
    out.anyFolder = ! roots.isEmpty();
    if (! out.anyFolder)
        return out;

    // With one chosen file, messages name its folder; otherwise they name the first root.
    out.location = out.singleFile.isNotEmpty() ? juce::File (out.singleFile).getParentDirectory().getFullPathName()
                                               : roots.getReference (0).getFullPathName();

    juce::StringArray listed;
    for (const auto& root : roots)
    {
        // An unreadable root is skipped while the other roots are still scanned; only the first
        // such root is reported.
        if (! canRead (root))
        {
            if (out.permissionLocation.isEmpty())
                out.permissionLocation = root.getFullPathName();
            continue;
        }

        for (const auto& file : kestrum::platform::listFolder (root, kestrum::platform::FolderEntries::nonFolders, maxListedEntriesPerFolder))
        {
            if (isSkippedName (file) || file.isDirectory() || ! AmpCore::hasUserIRFileExtension (file.getFullPathName()))
                continue;
            listed.add (file.getFullPathName());
        }
    }

    // Directory order is arbitrary: sort, so which files a cap keeps does not depend on it.
    listed.sortNatural();
    // Chosen files take the first places, then listed ones fill up to maxPaths. Paths in both
    // lists count once. With maxPaths 1000, 3 chosen files and 2000 listed, the result is the 3
    // chosen files plus the first 997 listed in natural order.
    std::set<juce::String> taken;
    for (const auto& path : chosenFiles)
        if (out.files.size() < maxPaths && taken.insert (path).second)
            out.files.add (path);
    for (const auto& path : listed)
        if (out.files.size() < maxPaths && taken.insert (path).second)
            out.files.add (path);
    return out;
}

void sortByName (std::vector<AmpCore::UserIRBank::IR>& irs)
{
    // Ties on name fall back to path, so the order never depends on the read order.
    std::sort (irs.begin(), irs.end(), [] (const auto& a, const auto& b)
    {
        const auto byName = a.name.compare (b.name);
        return byName != 0 ? byName < 0 : a.path.compare (b.path) < 0;
    });
}

LoadReport loadCandidates (const Candidates& candidates, const AmpCore::UserIRFileLimits& limits,
                           const std::atomic<bool>& cancel, const ProgressFn& progress)
{
    LoadReport report;
    juce::int64 totalBytes = 0;
    const auto count = candidates.files.size();
    // A negative maxFiles reserves nothing.
    report.irs.reserve ((size_t) juce::jmin (count, juce::jmax (0, limits.maxFiles)));

    for (int i = 0; i < count; ++i)
    {
        // Checked before each file. What was read so far is still sorted and returned, with
        // cancelled set.
        if (cancel.load())
        {
            report.cancelled = true;
            break;
        }
        // Reported for every index, including files skipped for the limits.
        if (progress)
            progress (i, count);

        // Over the count limit: do not read what cannot be kept.
        if ((int) report.irs.size() >= limits.maxFiles)
        {
            ++report.overLimit;
            continue;
        }

        auto read = AmpCore::readUserIRFile (candidates.files[i], limits);
        // badSize and tooLong are counted apart; every other problem counts as unreadable. Each
        // refused file moves on to the next.
        switch (read.problem)
        {
            case AmpCore::UserIRFileProblem::none: break;
            case AmpCore::UserIRFileProblem::badSize: ++report.badSize; continue;
            case AmpCore::UserIRFileProblem::tooLong: ++report.tooLong; continue;
            case AmpCore::UserIRFileProblem::notAnAudioFilePath:
            case AmpCore::UserIRFileProblem::unreadable:
            case AmpCore::UserIRFileProblem::nonFinite:
            case AmpCore::UserIRFileProblem::silent: ++report.unreadable; continue;
        }

        // Each kept IR adds 4 bytes per sample: 48000 samples add 192000. A file that would pass
        // maxTotalBytes counts as overLimit, yet a later, shorter file can still fit.
        const auto newTotal = totalBytes + 4 * (juce::int64) read.ir.samples.getNumSamples();
        if (newTotal > limits.maxTotalBytes)
        {
            ++report.overLimit;
            continue;
        }
        totalBytes = newTotal;
        report.irs.push_back (std::move (read.ir));
    }

    sortByName (report.irs);

    // Defaults to the first entry, also when nothing was kept.
    report.selection = 1;
    if (candidates.singleFile.isNotEmpty())
    {
        const auto wantedName = AmpCore::userIRNameFromPath (candidates.singleFile);
        int byName = 0;
        // An exact path match wins and clears byName; otherwise the first entry with the same name
        // is chosen. For sorted entries B at /y/B.wav and B at /z/B.wav, choosing /z/B.wav gives
        // 2. If that file was refused, the name match gives 1.
        for (size_t i = 0; i < report.irs.size(); ++i)
        {
            if (report.irs[i].path == candidates.singleFile)
            {
                report.selection = (int) i + 1;
                byName = 0;
                break;
            }
            if (byName == 0 && report.irs[i].name == wantedName)
                byName = (int) i + 1;
        }
        if (byName > 0)
            report.selection = byName;
    }
    return report;
}

juce::String displayLocation (const juce::String& location)
{
    // "/me/Cabs/" gives "Cabs". "/" trims to nothing, so the whole location is returned.
    const auto trimmed = location.trimCharactersAtEnd ("/\\");
    const auto last = trimmed.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
    return last.trim().isEmpty() ? location : last;
}

juce::String formatNoValidCabsMessage (const juce::String& location)
{
    return "No valid cabs could be loaded from " + displayLocation (location) + ".";
}

juce::String formatPermissionMessage (const juce::String& programName, const juce::String& location)
{
    return programName + " doesn't have permission to access " + displayLocation (location) + ".";
}

juce::String formatFailureCountMessage (int failures)
{
    return juce::String (failures) + " cabs couldn't be loaded.";
}
} // namespace userirs
