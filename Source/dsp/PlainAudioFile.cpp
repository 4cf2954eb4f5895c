#include "PlainAudioFile.h"

#include <cstring>

namespace AmpCore
{
namespace
{
using u8 = juce::uint8;
using u32 = juce::uint32;
using u64 = juce::uint64;

u32 le16 (const u8* p) noexcept { return (u32) p[0] | ((u32) p[1] << 8); }
u32 be16 (const u8* p) noexcept { return ((u32) p[0] << 8) | (u32) p[1]; }
u32 le24 (const u8* p) noexcept { return (u32) p[0] | ((u32) p[1] << 8) | ((u32) p[2] << 16); }
u32 be24 (const u8* p) noexcept { return ((u32) p[0] << 16) | ((u32) p[1] << 8) | (u32) p[2]; }
u32 le32 (const u8* p) noexcept { return le16 (p) | (le16 (p + 2) << 16); }
u32 be32 (const u8* p) noexcept { return (be16 (p) << 16) | be16 (p + 2); }
u64 le64 (const u8* p) noexcept { return (u64) le32 (p) | ((u64) le32 (p + 4) << 32); }

bool isId (const u8* p, const char* id) noexcept { return std::memcmp (p, id, 4) == 0; }

// A chunk inside a container: its id and where its body lies.
struct Chunk
{
    const u8* id;
    u64 body;
    u64 size;
};

// The chunks from `start` to the container's end, which is clamped to the file as the
// framework's readers clamp it. Each one must fit the file; sizeOf may replace a chunk's own
// size field (RF64 keeps the data size in its ds64 chunk).
template <typename SizeOf, typename Visit>
bool walkChunks (const u8* bytes, u64 fileSize, u64 start, u64 end, SizeOf sizeOf, Visit visit)
{
    end = juce::jmin (end, fileSize);
    for (u64 pos = start; pos < end && fileSize - pos >= 8;)
    {
        const u64 body = pos + 8;
        const u64 size = sizeOf (bytes + pos);
        if (size > fileSize - body)
            return false;
        if (! visit (Chunk { bytes + pos, body, size }))
            return false;
        pos = body + size + (size & 1);
    }
    return true;
}

bool depthIsDecoded (int bits, bool isFloat) noexcept
{
    return isFloat ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

bool rateIsSane (double rate) noexcept
{
    return rate >= minPlainAudioSampleRate && rate <= maxPlainAudioSampleRate;
}

// The extensible format's sub-formats, as their GUIDs are stored. The framework reads the
// ambisonic one as plain PCM, so it is kept for the files that always loaded.
constexpr u8 pcmSubFormat[16] = { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
constexpr u8 floatSubFormat[16] = { 3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
constexpr u8 ambisonicSubFormat[16] = { 1, 0, 0, 0, 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0, 0, 0 };

bool readWavFormat (const u8* fmt, u64 size, PlainAudioLayout& layout)
{
    if (size < 16)
        return false;

    const auto format = le16 (fmt);
    bool isFloat = false;
    if (format == 3)
        isFloat = true;
    else if (format == 0xfffe)
    {
        if (size < 40)
            return false;
        const auto* guid = fmt + 24;
        if (std::memcmp (guid, floatSubFormat, 16) == 0)
            isFloat = true;
        else if (std::memcmp (guid, pcmSubFormat, 16) != 0 && std::memcmp (guid, ambisonicSubFormat, 16) != 0)
            return false;
    }
    else if (format != 1)
        return false;

    const auto channels = (int) le16 (fmt + 2);
    const auto rate = (double) (juce::int32) le32 (fmt + 4);
    const auto blockAlign = (int) le16 (fmt + 12);
    const auto bits = (int) le16 (fmt + 14);
    if (channels < 1 || channels > maxPlainAudioChannels || ! depthIsDecoded (bits, isFloat)
        || blockAlign != channels * (bits / 8) || ! rateIsSane (rate))
        return false;

    layout.encoding = isFloat ? PlainAudioLayout::Encoding::float32
                              : (bits == 8 ? PlainAudioLayout::Encoding::unsignedInt : PlainAudioLayout::Encoding::signedInt);
    layout.channels = channels;
    layout.bytesPerSample = bits / 8;
    layout.bigEndian = false;
    layout.sampleRate = rate;
    return true;
}

std::optional<PlainAudioLayout> findWavLayout (const u8* bytes, u64 size, bool rf64)
{
    u64 start = 12, end = 0, rf64DataSize = 0;
    if (rf64)
    {
        // The ds64 chunk comes first and gives the container's and the data's true sizes.
        if (size < 20 + 28 || ! isId (bytes + 12, "ds64"))
            return {};
        const u64 ds64Size = le32 (bytes + 16);
        if (ds64Size < 28 || ds64Size > size - 20)
            return {};
        // The container's size is bounded by the file, as a RIFF header's is: some writers count
        // the whole file in it.
        const auto riffSize = juce::jmin (le64 (bytes + 20), size - 8);
        rf64DataSize = le64 (bytes + 28);
        start = 20 + ds64Size + (ds64Size & 1);
        end = 8 + riffSize;
    }
    else
    {
        end = 8 + (u64) le32 (bytes + 4);
    }

    PlainAudioLayout layout;
    bool haveFormat = false, haveData = false;
    u64 dataSize = 0;
    const auto sizeOf = [rf64, rf64DataSize] (const u8* header)
    { return rf64 && isId (header, "data") ? rf64DataSize : (u64) le32 (header + 4); };

    const bool walked = walkChunks (bytes, size, start, end, sizeOf, [&] (const Chunk& chunk)
    {
        if (isId (chunk.id, "fmt "))
        {
            if (haveFormat)
                return false;
            haveFormat = true;
            return readWavFormat (bytes + chunk.body, chunk.size, layout);
        }
        if (isId (chunk.id, "data"))
        {
            // Samples before their format are not read by the framework either.
            if (haveData || ! haveFormat)
                return false;
            haveData = true;
            layout.dataOffset = (juce::int64) chunk.body;
            dataSize = chunk.size;
        }
        return true;
    });
    if (! walked || ! haveFormat || ! haveData)
        return {};

    layout.frames = (juce::int64) (dataSize / (u64) (layout.channels * layout.bytesPerSample));
    if (layout.frames < 1)
        return {};
    return layout;
}

// An AIFF sample rate is an 80-bit extended float. It is read as the framework reads it: only
// exponents that give 2 to 2^30, the top 32 bits of the mantissa, the fraction dropped.
bool readAiffRate (const u8* extended, double& rate)
{
    if (extended[0] != 0x40 || extended[1] > 0x1c)
        return false;
    const auto shift = 16414 - (int) be16 (extended);
    rate = (double) (int) (be32 (extended + 2) >> shift);
    return rateIsSane (rate);
}

std::optional<PlainAudioLayout> findAiffLayout (const u8* bytes, u64 size)
{
    const auto formSize = (juce::int32) be32 (bytes + 4);
    if (formSize < 4)
        return {};

    PlainAudioLayout layout;
    bool haveFormat = false, haveData = false;
    juce::int64 declaredFrames = 0;
    u64 dataSize = 0;
    const auto sizeOf = [] (const u8* header) { return (u64) be32 (header + 4); };

    const bool walked = walkChunks (bytes, size, 12, 8 + (u64) formSize, sizeOf, [&] (const Chunk& chunk)
    {
        const auto* body = bytes + chunk.body;
        if (isId (chunk.id, "COMM"))
        {
            if (haveFormat || chunk.size < 18)
                return false;
            haveFormat = true;

            const auto channels = (int) (juce::int16) be16 (body);
            declaredFrames = (juce::int32) be32 (body + 2);
            const auto bits = (int) (juce::int16) be16 (body + 6);

            // A format chunk without a compression type holds big-endian integers.
            bool isFloat = false, littleEndian = false;
            if (chunk.size > 18)
            {
                if (chunk.size < 22)
                    return false;
                const auto* type = body + 18;
                if (isId (type, "sowt"))
                    littleEndian = true;
                else if (isId (type, "fl32") || isId (type, "FL32"))
                    isFloat = true;
                else if (! isId (type, "NONE") && ! isId (type, "twos"))
                    return false;
            }

            double rate = 0.0;
            if (channels < 1 || channels > maxPlainAudioChannels || ! depthIsDecoded (bits, isFloat) || ! readAiffRate (body + 8, rate))
                return false;

            layout.encoding = isFloat ? PlainAudioLayout::Encoding::float32 : PlainAudioLayout::Encoding::signedInt;
            layout.channels = channels;
            layout.bytesPerSample = bits / 8;
            layout.bigEndian = ! littleEndian;
            layout.sampleRate = rate;
            return true;
        }
        if (isId (chunk.id, "SSND"))
        {
            if (haveData || chunk.size < 8)
                return false;
            haveData = true;
            const u64 offset = be32 (body);
            if (offset > chunk.size - 8)
                return false;
            layout.dataOffset = (juce::int64) (chunk.body + 8 + offset);
            dataSize = chunk.size - 8 - offset;
        }
        return true;
    });
    if (! walked || ! haveFormat || ! haveData)
        return {};

    // The format chunk counts the frames; no more are read than the sample chunk holds.
    const auto framesInData = (juce::int64) (dataSize / (u64) (layout.channels * layout.bytesPerSample));
    layout.frames = juce::jmin (declaredFrames, framesInData);
    if (layout.frames < 1)
        return {};
    return layout;
}

// A sample widened to 32 bits, as the framework's integer formats widen it.
juce::int32 widened (const u8* p, const PlainAudioLayout& layout) noexcept
{
    u32 v = 0;
    switch (layout.bytesPerSample)
    {
        case 1: v = (u32) (layout.encoding == PlainAudioLayout::Encoding::unsignedInt ? (u8) (p[0] ^ 0x80) : p[0]) << 24; break;
        case 2: v = (layout.bigEndian ? be16 (p) : le16 (p)) << 16; break;
        case 3: v = (layout.bigEndian ? be24 (p) : le24 (p)) << 8; break;
        default: v = layout.bigEndian ? be32 (p) : le32 (p); break;
    }
    return (juce::int32) v;
}
} // namespace

std::optional<PlainAudioLayout> findPlainAudioLayout (const void* data, size_t size)
{
    const auto* bytes = static_cast<const u8*> (data);
    if (bytes == nullptr || size < 12)
        return {};

    if ((isId (bytes, "RIFF") || isId (bytes, "RF64")) && isId (bytes + 8, "WAVE"))
        return findWavLayout (bytes, (u64) size, isId (bytes, "RF64"));
    if (isId (bytes, "FORM") && (isId (bytes + 8, "AIFF") || isId (bytes + 8, "AIFC")))
        return findAiffLayout (bytes, (u64) size);
    return {};
}

void decodePlainAudio (const void* data, const PlainAudioLayout& layout, juce::AudioBuffer<float>& dest)
{
    // The framework's fixed-to-float factor, written as it writes it.
    constexpr auto scale = 1.0f / static_cast<float> (0x7fffffff);

    const auto* first = static_cast<const u8*> (data) + layout.dataOffset;
    const auto frameBytes = (size_t) (layout.channels * layout.bytesPerSample);
    const auto channels = juce::jmin (dest.getNumChannels(), layout.channels);
    const auto frames = (int) juce::jmin ((juce::int64) dest.getNumSamples(), layout.frames);

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* out = dest.getWritePointer (ch);
        const auto* channelStart = first + (size_t) ch * (size_t) layout.bytesPerSample;
        for (int i = 0; i < frames; ++i)
        {
            const auto* p = channelStart + (size_t) i * frameBytes;
            if (layout.encoding == PlainAudioLayout::Encoding::float32)
            {
                const auto bits = layout.bigEndian ? be32 (p) : le32 (p);
                std::memcpy (out + i, &bits, sizeof (float));
            }
            else
            {
                out[i] = (float) widened (p, layout) * scale;
            }
        }
    }
}
} // namespace AmpCore
