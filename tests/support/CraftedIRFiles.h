#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>
#include <vector>

// Small WAV, RF64 and AIFF files built byte by byte: the damaged and hostile ones that once
// crashed or stalled the framework's readers, and the pieces to build sound ones.
namespace kestrum::test::crafted
{
inline juce::MemoryBlock bytes (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock all;
    for (const auto& part : parts)
        all.append (part.getData(), part.getSize());
    return all;
}

inline juce::MemoryBlock text (const char* s) { return juce::MemoryBlock (s, std::strlen (s)); }

// A chunk: id, size (its body's, unless another is claimed) and body, padded to an even length
// unless told not to.
inline juce::MemoryBlock chunk (const char* id, const juce::MemoryBlock& body, bool bigEndian = false,
                                juce::int64 claimedSize = -1, bool pad = true)
{
    juce::MemoryOutputStream out;
    out.write (id, 4);
    const auto size = (juce::uint32) (claimedSize < 0 ? (juce::int64) body.getSize() : claimedSize);
    if (bigEndian)
        out.writeIntBigEndian ((int) size);
    else
        out.writeInt ((int) size);
    out << body;
    if (pad && (body.getSize() & 1) != 0)
        out.writeByte (0);
    return out.getMemoryBlock();
}

inline juce::MemoryBlock riff (const juce::MemoryBlock& chunks)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (4 + chunks.getSize()));
    out.write ("WAVE", 4);
    out << chunks;
    return out.getMemoryBlock();
}

// An RF64 file: its ds64 chunk gives riffSize (by default the true one) and dataSize.
inline juce::MemoryBlock rf64 (const juce::MemoryBlock& chunks, juce::uint64 dataSize, juce::int64 riffSize = -1)
{
    juce::MemoryOutputStream ds64;
    ds64.writeInt64 (riffSize < 0 ? (juce::int64) (4 + 36 + chunks.getSize()) : riffSize);
    ds64.writeInt64 ((juce::int64) dataSize);
    ds64.writeInt64 (0); // sample count
    ds64.writeInt (0);   // table length
    juce::MemoryOutputStream out;
    out.write ("RF64", 4);
    out.writeInt (-1);
    out.write ("WAVE", 4);
    out << chunk ("ds64", ds64.getMemoryBlock()) << chunks;
    return out.getMemoryBlock();
}

// A WAV format chunk's body; extensible when given a sub-format's first GUID field.
inline juce::MemoryBlock wavFormat (int format, int channels, juce::uint32 rate, int bits, int blockAlign = -1,
                                    juce::uint32 bytesPerSecond = 0, int subFormat = 0, juce::uint32 mask = 0)
{
    if (blockAlign < 0)
        blockAlign = channels * bits / 8;
    juce::MemoryOutputStream out;
    out.writeShort ((short) format);
    out.writeShort ((short) channels);
    out.writeInt ((int) rate);
    out.writeInt ((int) (bytesPerSecond != 0 ? bytesPerSecond : rate * (juce::uint32) blockAlign));
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) bits);
    if (format == 0xfffe)
    {
        const juce::uint8 guidTail[] = { 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
        out.writeShort (22);
        out.writeShort ((short) bits);
        out.writeInt ((int) mask);
        out.writeInt (subFormat);
        out.write (guidTail, sizeof (guidTail));
    }
    return out.getMemoryBlock();
}

// frames x channels 16-bit samples of a decay (little- or big-endian).
inline juce::MemoryBlock decay16 (int frames, int channels = 1, bool bigEndian = false)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto v = (short) std::lround (20000.0 * std::exp (-0.05 * i) / (ch + 1));
            if (bigEndian)
                out.writeShortBigEndian (v);
            else
                out.writeShort (v);
        }
    return out.getMemoryBlock();
}

inline juce::MemoryBlock soundWavChunks()
{
    return bytes ({ chunk ("fmt ", wavFormat (1, 1, 48000, 16)), chunk ("data", decay16 (64)) });
}

// A sound 64-frame 16-bit mono WAV file at 48 kHz.
inline juce::MemoryBlock soundWav() { return riff (soundWavChunks()); }

// An integer rate as an 80-bit extended float.
inline juce::MemoryBlock extendedRate (juce::uint32 rate)
{
    juce::uint8 b[10] = {};
    if (rate != 0)
    {
        int top = 31;
        while ((rate >> top) == 0)
            --top;
        const auto exponent = 16383 + top;
        const auto mantissa = (juce::uint64) rate << (63 - top);
        b[0] = (juce::uint8) (exponent >> 8);
        b[1] = (juce::uint8) exponent;
        for (int i = 0; i < 8; ++i)
            b[2 + i] = (juce::uint8) (mantissa >> (56 - 8 * i));
    }
    return juce::MemoryBlock (b, sizeof (b));
}

inline juce::MemoryBlock aiffFormat (int channels, juce::int32 frames, int bits, const juce::MemoryBlock& rate,
                                     const char* compression = nullptr)
{
    juce::MemoryOutputStream out;
    out.writeShortBigEndian ((short) channels);
    out.writeIntBigEndian (frames);
    out.writeShortBigEndian ((short) bits);
    out << rate;
    if (compression != nullptr)
    {
        out.write (compression, 4);
        out.writeByte (0); // an empty name
        out.writeByte (0);
    }
    return out.getMemoryBlock();
}

inline juce::MemoryBlock aiffSamples (const juce::MemoryBlock& samples)
{
    juce::MemoryOutputStream out;
    out.writeIntBigEndian (0); // offset
    out.writeIntBigEndian (0); // block size
    out << samples;
    return out.getMemoryBlock();
}

inline juce::MemoryBlock form (const char* kind, const juce::MemoryBlock& chunks)
{
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian ((int) (4 + chunks.getSize()));
    out.write (kind, 4);
    out << chunks;
    return out.getMemoryBlock();
}

struct File
{
    juce::String name;       // with the extension the loaders accept
    juce::MemoryBlock bytes;
    bool soundAudio = false; // sound samples: only a chunk the reader has no use for is hostile
};

// A sample chunk that claims many loops, in a chunk that claims more than the file holds.
inline juce::MemoryBlock manyLoops (juce::uint32 loops)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < 7; ++i)
        out.writeInt (0);
    out.writeInt ((int) loops);
    out.writeInt (0);
    return out.getMemoryBlock();
}

// What reached the framework's readers unchecked, and what they did with it: each of these
// crashed, stalled or poisoned a restore.
inline std::vector<File> hostileFiles()
{
    const auto pcm = chunk ("fmt ", wavFormat (1, 1, 48000, 16));
    const auto samples = chunk ("data", decay16 (64));
    const auto rate48k = extendedRate (48000);
    const auto dataBytes = (juce::uint64) decay16 (64).getSize();

    juce::MemoryOutputStream label; // a cue label of one character: an odd length
    label.writeInt (1);
    label.writeByte ('x');
    const auto adtl = bytes ({ text ("adtl"), chunk ("labl", label.getMemoryBlock(), false, -1, false) });

    std::vector<File> files;
    // Zero bytes per frame (4-bit samples) named only after the samples: a division by zero.
    files.push_back ({ "aiff-zero-bytes-per-frame.aif",
                       form ("AIFF", bytes ({ chunk ("SSND", aiffSamples (decay16 (8)), true),
                                              chunk ("COMM", aiffFormat (1, 16, 4, rate48k), true) })) });
    // Rate -1 and 0x80000000 bytes a second with a depth over 64: INT_MIN / -1.
    files.push_back ({ "wav-format-at-integer-limits.wav",
                       riff (bytes ({ chunk ("fmt ", wavFormat (1, 1, 0xffffffffu, -1, 0, 0x80000000u)), samples })) });
    // A cue-label list whose odd length ends the file without its pad byte: an endless loop.
    files.push_back ({ "wav-list-adtl-odd-end.wav", riff (bytes ({ pcm, samples, chunk ("LIST", adtl, false, -1, false) })), true });
    // RF64 chunks that claim 2 GiB: allocated, zeroed and scanned.
    files.push_back ({ "rf64-large-bext.wav",
                       rf64 (bytes ({ pcm, chunk ("bext", text (juce::String::repeatedString ("a", 700).toRawUTF8()), false, 0x7ffffff0), samples }), dataBytes) });
    files.push_back ({ "rf64-smpl-many-loops.wav",
                       rf64 (bytes ({ pcm, chunk ("smpl", manyLoops (400000), false, 0x7ffffff0), samples }), dataBytes) });
    files.push_back ({ "rf64-smpl-4-gib.wav",
                       rf64 (bytes ({ pcm, chunk ("smpl", manyLoops (1), false, 0xffffffff), samples }), dataBytes) });
    // A data length near INT64_MAX: a signed overflow.
    files.push_back ({ "rf64-data-length-near-int64-max.wav",
                       rf64 (bytes ({ pcm, chunk ("data", decay16 (64), false, 0xffffffff) }), 0x7fffffffffffffffull) });
    // 200 channels with mask 0: channel types beyond the framework's range.
    files.push_back ({ "wav-extensible-200-channels.wav",
                       riff (bytes ({ chunk ("fmt ", wavFormat (0xfffe, 200, 48000, 16, -1, 0, 1, 0)), chunk ("data", decay16 (4, 200)) })) });
    // Malformed UTF-8 in the broadcast-metadata XML, ending in a cut sequence.
    files.push_back ({ "wav-axml-malformed-utf8.wav",
                       riff (bytes ({ pcm, chunk ("axml", text ("<ebucore:ebuCoreMain a='\xf7\xbf\xbf\xbf\xc0\xaf'>\xed\xa0\x80\xf0\x9f")),
                                      samples })),
                       true });
    // 12-bit samples: accepted, but no sample was ever decoded.
    files.push_back ({ "wav-12-bit.wav", riff (bytes ({ chunk ("fmt ", wavFormat (1, 2, 48000, 12, 3)), chunk ("data", juce::MemoryBlock (128, true)) })) });
    files.push_back ({ "aiff-12-bit.aif",
                       form ("AIFF", bytes ({ chunk ("COMM", aiffFormat (2, 42, 12, rate48k), true),
                                              chunk ("SSND", aiffSamples (decay16 (64)), true) })) });
    return files;
}

// Format values the reader does not decode, each in an otherwise sound file.
inline std::vector<File> undecodedFiles()
{
    const auto samples = chunk ("data", decay16 (64));
    const auto ssnd = chunk ("SSND", aiffSamples (decay16 (64, 1, true)), true);
    juce::uint8 infinite[10] = { 0x7f, 0xff, 0x80 };

    std::vector<File> files;
    files.push_back ({ "block-align-zero.wav", riff (bytes ({ chunk ("fmt ", wavFormat (1, 1, 48000, 16, 0)), samples })) });
    files.push_back ({ "block-align-wrong.wav", riff (bytes ({ chunk ("fmt ", wavFormat (1, 1, 48000, 16, 4)), samples })) });
    files.push_back ({ "float-16-bit.wav", riff (bytes ({ chunk ("fmt ", wavFormat (3, 1, 48000, 16)), samples })) });
    files.push_back ({ "float-64-bit.wav", riff (bytes ({ chunk ("fmt ", wavFormat (3, 1, 48000, 64)), samples })) });
    files.push_back ({ "adpcm.wav", riff (bytes ({ chunk ("fmt ", wavFormat (2, 1, 48000, 16)), samples })) });
    files.push_back ({ "extensible-unknown.wav", riff (bytes ({ chunk ("fmt ", wavFormat (0xfffe, 1, 48000, 16, -1, 0, 7)), samples })) });
    files.push_back ({ "rate-zero.wav", riff (bytes ({ chunk ("fmt ", wavFormat (1, 1, 0, 16)), samples })) });
    files.push_back ({ "no-channels.wav", riff (bytes ({ chunk ("fmt ", wavFormat (1, 0, 48000, 16, 2)), samples })) });
    files.push_back ({ "data-before-format.wav", riff (bytes ({ samples, chunk ("fmt ", wavFormat (1, 1, 48000, 16)) })) });
    files.push_back ({ "two-data-chunks.wav", riff (bytes ({ soundWavChunks(), samples })) });
    files.push_back ({ "rf64-without-ds64.wav", [&]
                       {
                           auto b = soundWav();
                           std::memcpy (b.getData(), "RF64", 4);
                           return b;
                       }() });
    files.push_back ({ "rf64-data-past-the-end.wav", rf64 (soundWavChunks(), 130) });
    files.push_back ({ "aiff-negative-channels.aif", form ("AIFF", bytes ({ chunk ("COMM", aiffFormat (-1, 64, 16, extendedRate (48000)), true), ssnd })) });
    files.push_back ({ "aiff-infinite-rate.aif", form ("AIFF", bytes ({ chunk ("COMM", aiffFormat (1, 64, 16, juce::MemoryBlock (infinite, 10)), true), ssnd })) });
    files.push_back ({ "aiff-ulaw.aif", form ("AIFC", bytes ({ chunk ("COMM", aiffFormat (1, 64, 16, extendedRate (48000), "ulaw"), true), ssnd })) });
    files.push_back ({ "aiff-float-16-bit.aif", form ("AIFC", bytes ({ chunk ("COMM", aiffFormat (1, 64, 16, extendedRate (48000), "fl32"), true), ssnd })) });
    files.push_back ({ "aiff-no-frames.aif", form ("AIFF", bytes ({ chunk ("COMM", aiffFormat (1, 0, 16, extendedRate (48000)), true), ssnd })) });
    return files;
}
} // namespace kestrum::test::crafted
