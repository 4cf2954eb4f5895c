/*
 * Checks, without decoding any audio, that a memory block is a RIFF/WAVE file whose chunks each
 * fit inside the block and that holds a usable format chunk and a non-empty data chunk. Fields are
 * read byte by byte in little-endian order, so the walk needs no alignment and does not depend on
 * the host's byte order.
 */
#include "WavHeaderCheck.h"

#include <cstdint>
#include <cstring>

namespace
{
    std::uint32_t readLE16 (const unsigned char* p) noexcept
    {
        return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8);
    }

    std::uint32_t readLE32 (const unsigned char* p) noexcept
    {
        return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8)
             | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
    }

    bool isUsableFormatChunk (const unsigned char* body, std::uint64_t length) noexcept
    {
        // The bits-per-sample field sits at bytes 14 and 15, so a shorter chunk cannot hold it.
        if (length < 16)
            return false;

        const auto formatTag = readLE16 (body);
        const auto channels = readLE16 (body + 2);
        const auto sampleRate = readLE32 (body + 4);
        const auto bitsPerSample = readLE16 (body + 14);

        // Format tag 1 is integer PCM and 3 is IEEE float.
        return (formatTag == 1 || formatTag == 3)
            && (channels == 1 || channels == 2)
            && sampleRate >= 8000 && sampleRate <= 384000
            && (bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32);
    }
}

bool isUsableWavHeader (const void* data, std::size_t size) noexcept
{
    // 44 bytes is the least that holds the RIFF and WAVE header (12), a 16-byte format chunk with
    // its header (24) and a data chunk header (8).
    if (data == nullptr || size < 44)
        return false;

    const auto* bytes = static_cast<const unsigned char*> (data);

    if (std::memcmp (bytes, "RIFF", 4) != 0 || std::memcmp (bytes + 8, "WAVE", 4) != 0)
        return false;

    // 64-bit offsets: a 32-bit chunk length must not wrap around the end check.
    const auto total = (std::uint64_t) size;
    std::uint64_t offset = 12;
    bool formatSeen = false, dataSeen = false;

    while (offset + 8 <= total)
    {
        const auto* header = bytes + offset;
        const std::uint64_t length = readLE32 (header + 4);

        // A chunk running past the end rejects the whole file, even when both needed chunks came
        // earlier.
        if (offset + 8 + length > total)
            return false;

        if (std::memcmp (header, "fmt ", 4) == 0)
        {
            // Every format chunk is checked, and any unusable one fails the file.
            if (! isUsableFormatChunk (header + 8, length))
                return false;

            formatSeen = true;
        }
        else if (std::memcmp (header, "data", 4) == 0)
        {
            if (length == 0)
                return false;

            dataSeen = true;
        }

        // Chunks are padded to an even length. For example, a 13-byte chunk at offset 12 moves the
        // offset to 12 + 8 + 13 + 1 = 34. A padding byte past the end simply ends the loop.
        offset += 8 + length + (length & 1);
    }

    // Other chunk types are skipped; both required chunks must appear, in either order.
    return formatSeen && dataSeen;
}
