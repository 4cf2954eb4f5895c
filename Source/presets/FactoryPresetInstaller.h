#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Installation of the factory presets that are embedded in the program into the presets folder,
// with a manifest of what was shipped so that files no longer shipped can be removed.
namespace kestrum::presets
{
inline constexpr const char* shippedManifestFileName = ".Orvane-shipped-presets-v1.txt";
inline constexpr const char* authorPackName = "Quen Vasker";

// One embedded file: its generated resource name, its source file name and its bytes.
struct EmbeddedResourceFile
{
    juce::String resourceName;
    juce::String sourceFileName;
    const char* data = nullptr;
    int size = 0;
};

using EmbeddedResourceTable = std::vector<EmbeddedResourceFile>;

// Every embedded file of the program, in table order.
EmbeddedResourceTable getEmbeddedResourceTable();

struct FactoryPresetEntry
{
    juce::String relativePath; // source file name with "/" separators
    juce::String name;         // file name with its extension
    juce::String pack;         // folder it is installed into
};

struct ShippedFileItem
{
    juce::String resourceName;
    juce::String relativePath; // pack + "/" + name
};

struct ShippedInstallResult
{
    int missingResources = 0;
    int writeFailures = 0;
    int deleteFailures = 0;
    bool manifestWritten = false;
    juce::StringArray failedPaths; // "<pack>/<name>" of the items whose write failed
    int writeError = 0;            // the error number the first failed write left, 0 when none
    bool itemsChecked = false;     // the folder was usable and every item compared with its file
};

// What one installation left undone, for the notice the editor shows.
struct FactoryInstallReport
{
    bool rootMade = false;         // the presets folder exists or was created
    int presetCount = 0;           // shipped presets the run put in place or tried to
    juce::StringArray failedPaths; // "<pack>/<name>" of those that are not in place
    juce::Array<juce::File> linkedPackFolders; // pack folders that are links, left as they are
    int writeError = 0;            // the error number the first failed write left, 0 when none
    // Every shipped preset is in place. A manifest that could not be written does not count:
    // it only lets a later version remove what it no longer ships, and the next run tries again.
    bool complete = false;
};

// Files of the table whose source name ends with suffix (any case) and that hold data, sorted by
// source name in natural case-insensitive order.
EmbeddedResourceTable listEmbeddedFilesWithSuffix (const juce::String& suffix, const EmbeddedResourceTable& table = getEmbeddedResourceTable());

// The bytes parse (binary wrapper or UTF-8 text) and the root tag equals tag in any case.
bool xmlDataHasRootTag (const void* data, int size, const juce::String& tag);

// "Quen Vasker" for the author's eleven file names (any case), else "Factory".
juce::String getFactoryPresetPack (const juce::String& sourceFileName);

juce::String normalisePackName (const juce::String& text);
juce::String normaliseShippedPath (const juce::String& text);

// The embedded presets of that root tag with their packs, sorted, without duplicates.
std::vector<FactoryPresetEntry> buildFactoryPresetList (const juce::String& stateType, const EmbeddedResourceTable& table = getEmbeddedResourceTable());

// True when the folder exists or was created; false for an unknown path or a file in the way.
bool ensureDirectory (const juce::File& folder);

// Writes data through a hidden temporary file unless overwrite is false and a regular file is
// already there.
bool writeShippedFileIfNeeded (const juce::File& file, const void* data, int size, bool overwrite);

// Moves source to destination (copy and delete when a move fails), or deletes source when the
// destination already holds a file. True when source is gone afterwards.
bool relocatePresetFile (const juce::File& source, const juce::File& destination);

// Brings factory presets that lie directly in root, or in the other shipped pack's folder, back
// into their own pack folder. Folders the user made are never touched, only files that hold a
// shipped preset's exact bytes are moved or deleted, and never through a symbolic link.
void relocateMisplacedFactoryPresets (const juce::File& root, const std::vector<FactoryPresetEntry>& list,
                                      const EmbeddedResourceTable& table = getEmbeddedResourceTable());

// The lines of a manifest's bytes the installer may delete by: each a ".orv" file named exactly
// "<pack>/<name>" as the installer writes it, into one of packs. None when the bytes are not
// well-formed UTF-8: the installer writes none such, and nothing is deleted by them.
juce::StringArray shippedPresetPathsInManifest (const juce::MemoryBlock& bytes, const juce::StringArray& packs);

// Writes the items below folder when they differ from the embedded data, deletes the ".orv"
// files that the previous manifest listed and that are no longer shipped, and rewrites the
// manifest. A pack folder that is a link, or leads out of folder, is never written into: its
// items count as failed writes. Nothing is deleted and the manifest stays when any write failed.
// Only canonical "<pack>/<name>" lines into the shipped packs delete, and never through a
// symbolic link; a manifest that is a link, or anything but a regular file, deletes nothing.
ShippedInstallResult installShippedFiles (const juce::File& folder, const std::vector<ShippedFileItem>& items,
                                          const EmbeddedResourceTable& table = getEmbeddedResourceTable());

// True when a file, given by its real path, lies where the installer writes at every start: in a
// shipped pack folder (one that is no link: those are left alone) or as its manifest.
bool isRewrittenByInstaller (const juce::File& root, const juce::File& realFile);

// True when a file, given by its real path, is one the installer puts back at every start: a
// shipped preset of that state type, its name in any case, in its pack folder (one that is no
// link) or the manifest.
// Other files in the pack folders are left as they are.
bool isPutBackByInstaller (const juce::File& root, const juce::File& realFile, const juce::String& stateType,
                           const EmbeddedResourceTable& table = getEmbeddedResourceTable());

// Writes through a hidden temporary file; true when the file then holds exactly size bytes.
bool writeFileVerified (const juce::File& file, const void* data, int size);

// The whole installation a processor runs on its first timer tick. A pack folder that is a link
// (the user's own folder elsewhere, say) is left as it is and reported.
FactoryInstallReport installShippedPresets (const juce::File& root, const juce::String& stateType, const std::vector<FactoryPresetEntry>& list,
                            const EmbeddedResourceTable& table = getEmbeddedResourceTable());
} // namespace kestrum::presets
