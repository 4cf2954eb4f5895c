#pragma once

#include "UserIRBank.h"

#include <optional>

namespace AmpCore
{
// The most impulse responses a bank holds: one load keeps no more.
inline constexpr int maxUserIRFiles = 512;

// Limits on the user's impulse-response files: the cabinet selector's loader and the restore
// loader apply the same ones.
struct UserIRFileLimits
{
    juce::int64 maxFileBytes = 3145728;    // size on disk
    double maxSeconds = 3.0;               // length / sample rate; exactly 3.0 passes
    int maxFiles = maxUserIRFiles;         // impulse responses kept by one load
    juce::int64 maxTotalBytes = 268435456; // 4 bytes per kept sample, summed over one load
    juce::int64 maxReadBytes = 134217728;  // file bytes one restore reads, kept or not
};

// Why a file was not turned into an impulse response.
enum class UserIRFileProblem
{
    none,
    notAnAudioFilePath, // empty, relative, or not ".wav", ".aif" or ".aiff"
    badSize,            // missing, not a regular file, empty, or larger than the limit
    unreadable,         // not a plain PCM or float WAV, RF64 or AIFF file, or a broken one
    tooLong,
    nonFinite,
    silent
};

struct UserIRFileReadResult
{
    UserIRFileProblem problem = UserIRFileProblem::unreadable;
    UserIRBank::IR ir;         // valid when problem is none
    juce::int64 bytesRead = 0; // of the file, when it was read at all
};

// True for ".wav", ".aif" and ".aiff" in any letter case.
bool hasUserIRFileExtension (const juce::String& path);

// The display name of an impulse response: the file name up to its last ".", or the whole file
// name when it has no "." or only a leading one.
juce::String userIRNameFromPath (const juce::String& path);

// Reads one impulse-response file into a mono record. The path is outside input (it may come
// from a saved state or a preset), so only absolute paths of regular audio files within the
// limits are opened, the file is read whole into memory first and decoded by our own checked
// reader (findPlainAudioLayout), at most two channels are read and mixed, and non-finite or
// silent sample data is refused.
UserIRFileReadResult readUserIRFile (const juce::String& path, const UserIRFileLimits& limits = {});

// What readUserIRFile does with the file's bytes once they are in memory: the same checks and
// the same mono record, without its path and name. The caller keeps data within maxFileBytes.
UserIRFileReadResult readUserIRData (const juce::MemoryBlock& data, const UserIRFileLimits& limits = {});
} // namespace AmpCore
