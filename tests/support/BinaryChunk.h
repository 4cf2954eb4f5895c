#pragma once

#include <juce_core/juce_core.h>

namespace kestrum::test
{
// Any text in the plug-in's binary state wrapper ("VC2!", the little-endian length, the text
// and its terminating zero), as a host hands a chunk over, whether or not the text is XML.
inline juce::MemoryBlock binaryChunkOf (const juce::String& text)
{
    juce::MemoryBlock chunk ("VC2!", 4);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.getNumBytesAsUTF8() + 1);
    chunk.append (&length, 4);
    chunk.append (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    return chunk;
}
} // namespace kestrum::test
