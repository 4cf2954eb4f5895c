#pragma once

#include "dsp/UserIRFileReader.h"
#include "platform/PlatformFiles.h"
#include "presets/PresetLocations.h"

#include <cstdint>

// The largest documents the program writes from what it accepts, and so the bounds its readers
// take: whatever it accepted, it reads back whole.
//
// Everything that can grow in a saved document is a path of the impulse-response bank: at most
// maxUserIRFiles entries plus the two cabinets' selections, each a file that loaded and so at most
// maxPathBytes long. The rest (root, parameter entries, flags, the preset id) is bounded by the
// program itself; carried root values that came from outside are dropped beyond
// maxCarriedRootValueBytes. The framework's writer turns a byte into at most six in an attribute
// ('"' becomes "&quot;"), and the clean snapshot, a whole document kept as text inside the state,
// is escaped once more: its paths' bytes into at most ten ("&amp;quot;"), its markup's into six.
namespace kestrum::presets
{
inline constexpr std::int64_t maxCarriedRootValueBytes = 64;

inline constexpr std::int64_t attributeGrowth = 6;
inline constexpr std::int64_t nestedAttributeGrowth = 10;
inline constexpr std::int64_t markupGrowth = 6;

// One document of the parameter state (a preset file, a clean snapshot) without the bank's
// paths and their entries' markup: root, every parameter entry, the impulse-response element's
// other attributes; in a state also the preset-document element but its two texts. A test keeps
// the real figure well inside it.
inline constexpr std::int64_t maxMarkupBytes = 32 * 1024;
// The markup of one "ir" entry: line end, indentation and `<ir path=""/>`.
inline constexpr std::int64_t maxEntryMarkupBytes = 32;

inline constexpr std::int64_t maxPathsInADocument = AmpCore::maxUserIRFiles + 2;
inline constexpr std::int64_t maxPathTextBytes = maxPathsInADocument * kestrum::platform::maxPathBytes;
inline constexpr std::int64_t maxDocumentMarkupBytes = maxMarkupBytes + AmpCore::maxUserIRFiles * maxEntryMarkupBytes;

// A preset file's text, or a clean snapshot as text of its own.
inline constexpr std::int64_t maxParameterDocumentBytes = maxDocumentMarkupBytes + attributeGrowth * maxPathTextBytes;
// A clean snapshot as the text content of a state's "cleanSnapshot" element.
inline constexpr std::int64_t maxNestedSnapshotBytes = markupGrowth * maxDocumentMarkupBytes + nestedAttributeGrowth * maxPathTextBytes;
// A state's XML text: its own parameters and bank, the preset id, the clean snapshot.
inline constexpr std::int64_t maxStateTextBytes = maxParameterDocumentBytes + attributeGrowth * maxPresetIdBytes + maxNestedSnapshotBytes;

// The framework's binary wrapper: "VC2!", a 32-bit length, the text, a zero byte.
inline constexpr std::int64_t binaryWrapperBytes = 9;
inline constexpr std::int64_t maxStateChunkBytes = maxStateTextBytes + binaryWrapperBytes;
// A preset file may be stored in the binary form as well.
inline constexpr std::int64_t maxPresetFileBytes = maxParameterDocumentBytes + binaryWrapperBytes;

// A state as the standalone keeps it: its byte count, ".", six bits per character.
inline constexpr std::int64_t base64TextBytes (std::int64_t bytes) { return 20 + 1 + (bytes * 8 + 5) / 6; }
inline constexpr std::int64_t maxStoredStateTextBytes = base64TextBytes (maxStateChunkBytes);

static_assert (maxParameterDocumentBytes < maxStateTextBytes, "a preset is applied as a state");
static_assert (maxStateChunkBytes < 0x7fffffff && maxPresetFileBytes < 0x7fffffff, "readers take an int size");
static_assert (maxStoredStateTextBytes < 0x7fffffff, "the settings file is read into one String");
} // namespace kestrum::presets
