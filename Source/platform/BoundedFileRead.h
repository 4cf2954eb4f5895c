#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kestrum::platform
{
// Reads a whole regular file of 1 to maxBytes bytes into memory. The file is opened without
// blocking and tested on the open descriptor, so a FIFO, a device or a folder (also one swapped
// in after an earlier test) is refused instead of hanging or streaming forever. Empty for
// anything else, including files that change size while being read.
std::optional<juce::MemoryBlock> readWholeRegularFile (const juce::File& file, juce::int64 maxBytes);

// Why readWholeRegularFile gave nothing.
enum class FileReadRefusal
{
    none,
    unopenable,  // missing, or no permission to read
    notRegular,  // a FIFO, a device, a folder, a socket
    empty,
    tooLarge,    // judged by its size before anything is read
    readFailed   // failed or changed size while being read
};

// The same read, saying why it refused.
std::optional<juce::MemoryBlock> readWholeRegularFile (const juce::File& file, juce::int64 maxBytes, FileReadRefusal& refusal);
} // namespace kestrum::platform
