/*
 * Tests isUsableWavHeader against WAV images built byte by byte in memory. Little-endian writers
 * and a chunk builder, whose stated length may disagree with its body, assemble each image. Each
 * row of the case table changes one thing from a good mono 24-bit PCM file. The rows mark the
 * edges the check keeps: PCM or float tags, 16, 24 or 32 bits, one or two channels, 8000 to 384000
 * Hz, a later fmt chunk checked too, and chunks that must fit the buffer.
 */
#include "dsp/WavHeaderCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

// Writes the low 16 bits least significant byte first, as RIFF stores numbers; higher bits are
// dropped.
void put16 (Bytes& b, std::uint32_t v)
{
    b.push_back ((unsigned char) (v & 0xff));
    b.push_back ((unsigned char) ((v >> 8) & 0xff));
}

void put32 (Bytes& b, std::uint32_t v)
{
    put16 (b, v & 0xffff);
    put16 (b, v >> 16);
}

void putId (Bytes& b, const char* id)
{
    b.insert (b.end(), id, id + 4);
}

// A chunk with a stated length and that many body bytes (or fewer, to cut a file short).
Bytes chunk (const char* id, std::uint32_t statedLength, Bytes body, bool pad = true)
{
    Bytes b;
    putId (b, id);
    put32 (b, statedLength);
    b.insert (b.end(), body.begin(), body.end());
    // An odd body gets a pad byte so the next chunk starts on an even offset; passing pad as false
    // lets a file end on the odd byte.
    if (pad && (body.size() & 1) != 0)
        b.push_back (0);
    return b;
}

struct Fmt
{
    std::uint32_t tag = 1, channels = 1, rate = 48000, bits = 24, length = 16;
};

Bytes fmtChunk (Fmt f)
{
    Bytes body;
    put16 (body, f.tag);
    put16 (body, f.channels);
    put32 (body, f.rate);
    // Byte rate and block align follow from the other fields: 48000 Hz mono 24-bit gives 144000
    // and 3.
    put32 (body, f.rate * f.channels * (f.bits / 8));
    put16 (body, f.channels * (f.bits / 8));
    put16 (body, f.bits);
    // Resizing after the 16 written bytes leaves length 14 without the bits field, while 18 or 40
    // appends zeroed bytes.
    body.resize (f.length, 0);  // shorter or extended format chunks
    return chunk ("fmt ", f.length, body);
}

Bytes dataChunk (std::uint32_t length = 6, bool pad = true)
{
    // The body holds length bytes of 0x11, so an odd length yields an odd body that chunk pads
    // unless told not to.
    return chunk ("data", length, Bytes (length, 0x11), pad);
}

Bytes wav (std::vector<Bytes> chunks, const char* riff = "RIFF", const char* wave = "WAVE", std::uint32_t riffSize = 0)
{
    Bytes b;
    putId (b, riff);
    put32 (b, riffSize);  // not looked at by the check
    putId (b, wave);
    for (auto& c : chunks)
        b.insert (b.end(), c.begin(), c.end());
    return b;
}

Bytes withTrailing (Bytes b, size_t n)
{
    b.insert (b.end(), n, 0xAB);
    return b;
}

Bytes truncated (Bytes b, size_t n)
{
    b.resize (n);
    return b;
}

Fmt fmtWith (std::uint32_t tag, std::uint32_t channels, std::uint32_t rate, std::uint32_t bits, std::uint32_t length = 16)
{
    return { tag, channels, rate, bits, length };
}

// One table row: a name printed on failure, the file image, and the verdict expected.
struct Case
{
    std::string what;
    Bytes bytes;
    bool usable;
};

std::vector<Case> cases()
{
    // The good file is 50 bytes: the 12-byte RIFF header, 8 + 16 for fmt and 8 + 6 for data.
    const auto good = wav ({ fmtChunk ({}), dataChunk() });

    // Cutting good to 43 bytes stops inside the data chunk's header at offsets 36 to 43. Eight
    // trailing 0xAB bytes form a chunk header whose length runs past the end, while seven are too
    // few to read as one. A length of 0xFFFFFFF8 plus its 8-byte header would wrap to 0 in 32
    // bits, and that row expects rejection.
    return {
        { "plain mono 24-bit PCM", good, true },
        { "RIFF size field ignored", wav ({ fmtChunk ({}), dataChunk() }, "RIFF", "WAVE", 0xFFFFFFFFu), true },
        { "43 bytes", truncated (good, 43), false },
        { "RIFX instead of RIFF", wav ({ fmtChunk ({}), dataChunk() }, "RIFX"), false },
        { "WAVX instead of WAVE", wav ({ fmtChunk ({}), dataChunk() }, "RIFF", "WAVX"), false },
        { "fmt length 14", wav ({ fmtChunk (fmtWith (1, 1, 48000, 24, 14)), dataChunk() }), false },
        { "fmt length 18 (cbSize) is fine", wav ({ fmtChunk (fmtWith (1, 1, 48000, 24, 18)), dataChunk() }), true },
        { "float 32-bit", wav ({ fmtChunk (fmtWith (3, 1, 48000, 32)), dataChunk (8) }), true },
        { "PCM 16-bit stereo 44.1 kHz", wav ({ fmtChunk (fmtWith (1, 2, 44100, 16)), dataChunk (8) }), true },
        { "PCM 32-bit", wav ({ fmtChunk (fmtWith (1, 1, 48000, 32)), dataChunk (8) }), true },
        { "8 bits", wav ({ fmtChunk (fmtWith (1, 1, 48000, 8)), dataChunk() }), false },
        { "3 channels", wav ({ fmtChunk (fmtWith (1, 3, 48000, 24)), dataChunk() }), false },
        { "0 channels", wav ({ fmtChunk (fmtWith (1, 0, 48000, 24)), dataChunk() }), false },
        { "extensible format tag", wav ({ fmtChunk (fmtWith (0xFFFE, 1, 48000, 24, 40)), dataChunk() }), false },
        { "format tag 2", wav ({ fmtChunk (fmtWith (2, 1, 48000, 16)), dataChunk() }), false },
        { "7999 Hz", wav ({ fmtChunk (fmtWith (1, 1, 7999, 16)), dataChunk() }), false },
        { "8000 Hz", wav ({ fmtChunk (fmtWith (1, 1, 8000, 16)), dataChunk() }), true },
        { "384000 Hz", wav ({ fmtChunk (fmtWith (1, 1, 384000, 16)), dataChunk() }), true },
        { "384001 Hz", wav ({ fmtChunk (fmtWith (1, 1, 384001, 16)), dataChunk() }), false },
        { "empty data then non-empty data", wav ({ fmtChunk ({}), dataChunk (0), dataChunk() }), false },
        { "no data chunk", wav ({ fmtChunk ({}), chunk ("LIST", 30, Bytes (30, 0)) }), false },
        { "no fmt chunk", wav ({ chunk ("LIST", 30, Bytes (30, 0)), dataChunk() }), false },
        { "data before fmt", wav ({ dataChunk(), fmtChunk ({}) }), true },
        { "second fmt chunk is bad", wav ({ fmtChunk ({}), dataChunk(), fmtChunk (fmtWith (1, 1, 48000, 8)) }), false },
        { "odd unknown chunk with pad byte before fmt", wav ({ chunk ("junk", 3, { 1, 2, 3 }), fmtChunk ({}), dataChunk() }), true },
        { "chunk runs past the end", truncated (wav ({ fmtChunk ({}), dataChunk (40) }), 12 + 24 + 8 + 20), false },
        { "fmt runs past the end", wav ({ chunk ("data", 4, Bytes (4, 0)), chunk ("fmt ", 100, Bytes (40, 0), false) }), false },
        { "huge length does not wrap", wav ({ fmtChunk ({}), dataChunk(), chunk ("junk", 0xFFFFFFF8u, {}) }), false },
        { "odd last chunk without its pad byte", wav ({ fmtChunk ({}), dataChunk (5, false) }), true },
        { "7 trailing bytes", withTrailing (good, 7), true },
        { "8 trailing bytes read as a chunk header", withTrailing (good, 8), false },
    };
}
} // namespace

TEST (WavHeaderCheck, AcceptsAndRejectsHeaders)
{
    // Each case's name is streamed into the failure message, so a failing row is named in the
    // output.
    for (const auto& c : cases())
        EXPECT_EQ (isUsableWavHeader (c.bytes.data(), c.bytes.size()), c.usable) << c.what;
}

TEST (WavHeaderCheck, NullOrEmptyInputIsRejected)
{
    EXPECT_FALSE (isUsableWavHeader (nullptr, 0));
    // A null pointer is rejected even when a nonzero size is claimed.
    EXPECT_FALSE (isUsableWavHeader (nullptr, 100));
    const unsigned char empty[1] = {};
    EXPECT_FALSE (isUsableWavHeader (empty, 0));
}
