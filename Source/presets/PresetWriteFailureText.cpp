/*
 * Words the messages shown when a preset or the factory presets cannot be written.
 * describePresetWriteFailure turns a classified platform::WriteFailure into a sentence, and the
 * folder texts first walk the path with findNonFolderOnTheWay, reporting an entry that is not a
 * folder before falling back to the error number. describeFactoryInstallFailure reads a
 * FactoryInstallReport: a partial failure under a made root goes to describeSomeNotInstalled,
 * which writes one paragraph per linked pack, per blocked pack and for the remaining presets, then
 * counts what was installed. Anything else gets one sentence naming the blocker or the classified
 * cause.
 */
#include "PresetWriteFailureText.h"

#include "PresetLocations.h"
#include "platform/PlatformFiles.h"

namespace kestrum::presets
{
using platform::WriteFailure;

juce::String describePresetWriteFailure (WriteFailure failure, const juce::File& folder)
{
    switch (failure)
    {
        case WriteFailure::noPermission:
            return "There is no permission to write to this folder:\n" + folder.getFullPathName();
        case WriteFailure::readOnlyDisk:
            return platform::describeReadOnlyDisk (folder) + ".";
        case WriteFailure::diskFull:
            return "The disk is full. Make some room on it and save again.";
        case WriteFailure::none:
        case WriteFailure::other:
            // none and other give the empty string: no sentence is offered for them.
            break;
    }
    return {};
}

juce::String describeReadOnlyPresetFile (const juce::File& file)
{
    return "The preset file is read-only, so it cannot be overwritten:\n" + file.getFullPathName();
}

juce::String describeFolderLeadingIntoShippedPresets (const juce::File& folder)
{
    return "The preset's folder leads into the factory presets:\n" + folder.getFullPathName()
           + "\n\nThey are put back as shipped at every start, so this save would be lost. Please choose another name.";
}

namespace
{
// Beyond this many failed presets the rest are only counted, as in "and 2 more".
constexpr int namedFailuresAtMost = 3;

juce::String nameOfKind (platform::EntryKind kind)
{
    switch (kind)
    {
        case platform::EntryKind::regularFile:  return "A file";
        case platform::EntryKind::namedPipe:    return "A named pipe";
        case platform::EntryKind::device:       return "A device";
        case platform::EntryKind::danglingLink: return "A link to nothing";
        case platform::EntryKind::other:        return "Something that is not a folder";
        case platform::EntryKind::nothing:
        case platform::EntryKind::folder:       break;
    }
    return {};
}

// The first path from the top down to folder that is there but not a folder, if any.
juce::File findNonFolderOnTheWay (const juce::File& folder)
{
    juce::Array<juce::File> chain;
    for (auto step = folder; step.getFullPathName().isNotEmpty(); step = step.getParentDirectory())
    {
        // Each parent is inserted at the front, so "/a/b" gives "/", "/a", "/a/b"; the walk ends
        // at the path that is its own parent.
        chain.insert (0, step);
        if (step == step.getParentDirectory())
            break;
    }
    for (const auto& step : chain)
    {
        const auto kind = platform::entryKindAt (step);
        // A missing step ends the search, since nothing below it can exist.
        if (kind == platform::EntryKind::nothing)
            break;
        if (kind != platform::EntryKind::folder)
            return step;
    }
    return {};
}

// Why shipped files could not be written into folder, as a clause: from the error the failing
// write left, else from the folder's volume; empty when neither tells.
juce::String becauseOf (int errorNumber, const juce::File& folder)
{
    // Worded to follow a preceding clause, as in "could not be installed, because the disk is
    // full".
    switch (platform::classifyWriteFailure (errorNumber, folder))
    {
        case WriteFailure::noPermission: return ", because there is no permission to write it";
        case WriteFailure::readOnlyDisk: return ", because it is on a read-only disk";
        case WriteFailure::diskFull:     return ", because the disk is full";
        case WriteFailure::none:
        case WriteFailure::other:        break;
    }
    return {};
}

// The shipped presets that failed, by name when one did, else the first few.
juce::String describeFailedPresets (const juce::StringArray& failedPaths, const juce::File& root, int writeError)
{
    if (failedPaths.size() == 1)
    {
        const auto file = childOf (root, failedPaths[0]);
        // With one failure, a folder where the file belongs is named first; otherwise the error
        // number is classified against the file's own folder.
        const auto why = platform::isExistingFolder (file) ? juce::String (", because a folder is in its place")
                                                           : becauseOf (writeError, file.getParentDirectory());
        return "The factory preset \"" + file.getFileNameWithoutExtension() + "\" could not be installed" + why + ":\n"
               + file.getFullPathName();
    }

    juce::StringArray named;
    // Five failures name the first three and add "and 2 more".
    for (int i = 0; i < juce::jmin (namedFailuresAtMost, failedPaths.size()); ++i)
        named.add (failedPaths[i]);
    if (failedPaths.size() > namedFailuresAtMost)
        named.add ("and " + juce::String (failedPaths.size() - namedFailuresAtMost) + " more");
    // With several failures, the write error is classified against the root rather than each
    // file's folder.
    return juce::String (failedPaths.size()) + " factory presets could not be installed in\n" + root.getFullPathName()
           + becauseOf (writeError, root) + ":\n" + named.joinIntoString (", ");
}

juce::String describeLinkedPack (const juce::File& link)
{
    const auto intro = "The presets of the pack \"" + link.getFileName() + "\" were not installed, because its folder is a link";
    const auto kind = platform::entryKindAt (link);
    const auto destination = platform::linkDestination (link);
    // A dangling link, or one whose destination cannot be read, is said to lead nowhere.
    if (kind == platform::EntryKind::danglingLink || ! destination.has_value())
        return intro + " that leads nowhere:\n" + link.getFullPathName();
    if (kind == platform::EntryKind::folder)
        return intro + ". The folder it leads to was left as it is:\n" + destination->getFullPathName();
    return intro + " to " + nameOfKind (kind).toLowerCase() + ", which was left as it is:\n" + destination->getFullPathName();
}

// The pack folders of the failed presets that have something other than a folder in their place.
juce::Array<juce::File> findBlockedPackFolders (const juce::StringArray& failedPaths, const juce::File& root)
{
    juce::Array<juce::File> blocked;
    for (const auto& path : failedPaths)
    {
        const auto folder = childOf (root, path.upToFirstOccurrenceOf ("/", false, false));
        const auto kind = platform::entryKindAt (folder);
        // Links are left to describeLinkedPack and missing folders to the per-preset text; each
        // blocked pack is kept once, however many of its presets failed.
        if (kind != platform::EntryKind::folder && kind != platform::EntryKind::nothing && ! platform::isSymbolicLink (folder))
            blocked.addIfNotAlreadyThere (folder);
    }
    return blocked;
}

juce::String describeBlockedPack (const juce::File& folder)
{
    return "The presets of the pack \"" + folder.getFileName() + "\" were not installed. " + nameOfKind (platform::entryKindAt (folder))
           + " is in the way of its folder:\n" + folder.getFullPathName();
}

juce::String describeSomeNotInstalled (const FactoryInstallReport& report, const juce::File& root)
{
    // Failed presets in a pack already explained by its link or blocker are not listed again: with
    // "Bass" blocked, "Bass/a" and "Bass/b" drop out and only "Keys/c" remains.
    const auto blockedPacks = findBlockedPackFolders (report.failedPaths, root);
    juce::StringArray toldPacks;
    for (const auto& folder : report.linkedPackFolders)
        toldPacks.add (folder.getFileName());
    for (const auto& folder : blockedPacks)
        toldPacks.add (folder.getFileName());
    juce::StringArray otherFailures;
    for (const auto& path : report.failedPaths)
        if (! toldPacks.contains (path.upToFirstOccurrenceOf ("/", false, false)))
            otherFailures.add (path);

    juce::StringArray paragraphs;
    for (const auto& folder : report.linkedPackFolders)
        paragraphs.add (describeLinkedPack (folder));
    for (const auto& folder : blockedPacks)
        paragraphs.add (describeBlockedPack (folder));
    if (! otherFailures.isEmpty())
        paragraphs.add (describeFailedPresets (otherFailures, root, report.writeError));
    // Ten presets with three failed give "The other 7 factory presets were installed."; with none
    // installed there is no count sentence.
    const auto installed = report.presetCount - report.failedPaths.size();
    const auto others = installed == 1 ? juce::String ("The one other factory preset was installed. ")
                      : installed > 1  ? "The other " + juce::String (installed) + " factory presets were installed. "
                                       : juce::String();
    paragraphs.add (others + "Your own presets are not affected.");
    return paragraphs.joinIntoString ("\n\n");
}
} // namespace

juce::String describeFolderNotMade (const juce::File& folder, int errorNumber)
{
    const auto blocker = findNonFolderOnTheWay (folder);
    // A non-folder on the path is reported ahead of the error number.
    if (blocker.getFullPathName().isNotEmpty())
        return nameOfKind (platform::entryKindAt (blocker)) + " is in the way of the presets folder:\n" + blocker.getFullPathName();
    // The cause is classified for the folder itself, but the message names the nearest folder that
    // exists.
    return describePresetWriteFailure (platform::classifyWriteFailure (errorNumber, folder), platform::nearestExistingFolder (folder));
}

juce::String describeUnknownPresetsFolder()
{
    return "There is no presets folder, because the home folder is not known.";
}

juce::String describeFactoryInstallFailure (const FactoryInstallReport& report, const juce::File& root)
{
    // The partial text needs the root made and either a linked or blocked pack, or some but not
    // all presets failed; ten of ten failed with no such pack falls through to the single-sentence
    // forms.
    if (report.rootMade
        && (! report.linkedPackFolders.isEmpty() || ! findBlockedPackFolders (report.failedPaths, root).isEmpty()
            || (! report.failedPaths.isEmpty() && report.failedPaths.size() < report.presetCount)))
        return describeSomeNotInstalled (report, root);

    const auto unaffected = "\n\nYour own presets are not affected.";
    // Whole failure: a non-folder on the way to the root is named first.
    const auto blocker = findNonFolderOnTheWay (root);
    if (blocker.getFullPathName().isNotEmpty())
        return "The factory presets could not be installed. " + nameOfKind (platform::entryKindAt (blocker))
               + " is in the way of the presets folder:\n" + blocker.getFullPathName() + unaffected;

    const auto failure = platform::classifyWriteFailure (report.writeError, root);
    // When no cause is known, the root itself is named as not writable.
    const auto why = failure == WriteFailure::noPermission ? "there is no permission to write to this folder:\n" + platform::nearestExistingFolder (root).getFullPathName()
                   : failure == WriteFailure::readOnlyDisk ? platform::describeReadOnlyDisk (platform::nearestExistingFolder (root)) + "."
                   : failure == WriteFailure::diskFull     ? juce::String ("the disk is full.")
                                                           : "this folder could not be written:\n" + root.getFullPathName();
    return "The factory presets could not be installed: " + why + unaffected;
}
} // namespace kestrum::presets
