#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kestrum::platform
{
// The longest path the system opens (PATH_MAX less its terminating zero): a longer one names no
// file, whatever its "." and ".." segments would shorten it to.
inline constexpr int maxPathBytes = 4095;

// The file a path read from outside (a saved state, a preset, the settings file) names: none for a
// blank or relative path (only "/" starts an absolute one: the framework reads a leading "~" as a
// home folder) or one longer than maxPathBytes. Checked before the framework sees the path, which
// removes each "." segment and doubled "/" one at a time, copying the whole path each time.
std::optional<juce::File> fileForStoredPath (const juce::String& path);

// Existence and size tests that look at the file system entry itself (a single stat call).
bool isExistingFile (const juce::File& file);      // a regular file
bool isExistingFolder (const juce::File& folder);  // a directory
bool existsAtAll (const juce::File& file);         // anything at that path

// True when the entry at that path is itself a symbolic link (the link is not followed).
bool isSymbolicLink (const juce::File& file);

// The absolute path with every symbolic link, "." and ".." resolved; empty when the path does
// not exist, cannot be resolved or resolves to a name that is not well-formed UTF-8.
std::optional<juce::String> resolvedPath (const juce::File& file);

// Where an entry at this path really lies: its folder's absolute path with every link on the way
// followed, then its own name, itself not followed (a file written there, or a link there
// replaced, takes that place). Empty when the folder does not exist, cannot be resolved or
// resolves to a name that is not well-formed UTF-8.
std::optional<juce::File> resolvedEntryPath (const juce::File& file);

// Where a symbolic link leads once every link on the way was followed, whether or not anything
// is there; empty for what is no link, a loop, a link that cannot be read, or one that names its
// target in bytes that are not well-formed UTF-8.
std::optional<juce::File> linkDestination (const juce::File& link);

// True when the way from this path leads through a name that is not well-formed UTF-8 (a link's
// target, or a folder that a link on the way resolves to). No String can name such a target, so
// it is never followed: the link counts as one that leads to no regular file.
bool leadsToNameNotUTF8 (const juce::File& link);

// Why the entry at that path cannot be looked at: 0 when it can, ENOENT when nothing is there,
// else the error number (no permission to search a folder on the way, a file in a folder's place).
int lookUpError (const juce::File& file);

// Why this user cannot read an existing file: 0 when it can, else the error number (EACCES
// without permission). Nothing is opened.
int readFileError (const juce::File& file);

// Why this user cannot make files in an existing folder: 0 when it can, else the error number
// (EROFS on a read-only disk, EACCES without permission).
int createFilesError (const juce::File& folder);

// What stands at a path. A link is followed; a link that leads nowhere is told as such.
enum class EntryKind
{
    nothing,
    folder,
    regularFile,
    namedPipe,
    device,
    danglingLink,
    other
};
EntryKind entryKindAt (const juce::File& file);

// Why this user cannot write into an existing file: 0 when it can, else the error number.
int writeFileError (const juce::File& file);

// True when the entry at that path may not be replaced or removed by this user because its folder
// has the sticky bit (as /tmp has) and neither the entry nor the folder belongs to this user.
bool isHeldBySticky (const juce::File& file);

// The folder itself when it exists, else the nearest folder above it that does; empty when none.
juce::File nearestExistingFolder (juce::File folder);

// The size in bytes of a regular file; empty for folders, missing files and anything else.
std::optional<juce::int64> regularFileSize (const juce::File& file);
} // namespace kestrum::platform
