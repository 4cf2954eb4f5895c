#include "WavDataLength.h"

#include <limits>

namespace juce::kestrum_standalone
{
namespace
{
constexpr int maxChunksBeforeData = 64;
constexpr int maxChunksAfterData = 64;

// The WAV writer starts a RIFF file with a JUNK chunk that, with the format chunk right after it,
// takes the bytes of the "ds64" and extensible format chunks that start its RF64 files.
constexpr int64 rf64HeadStart = 12;
constexpr int64 rf64HeadBytes = (8 + 28) + (8 + 40);

// Where the sizes live in the header, as needed to read or rewrite them.
struct WavLayout
{
    bool rf64 = false;
    int64 riffSizeAt = 4;     // 32-bit RIFF size, or the 64-bit one in "ds64"
    int64 dataSizeAt = 0;     // 32-bit data chunk size, or the 64-bit one in "ds64"
    int64 dataStart = 0;
    int64 claimedBytes = 0;
    int blockAlign = 0;
    double sampleRate = 0;
    int64 fileSize = 0;
    bool roomForRf64 = false; // a RIFF file whose head the writer laid out to become RF64
    uint8 format[40] {};      // the format chunk's body, when there is that room

    int64 claimedFrames() const { return claimedBytes / blockAlign; }
    int64 presentFrames() const { return jmax<int64> (0, fileSize - dataStart) / blockAlign; }
    int64 countableFrames() const
    {
        if (rf64)
            return std::numeric_limits<int64>::max() / blockAlign;
        // The 32-bit RIFF size counts all after it, with the pad byte that odd data gets.
        return (0xffffffffLL - (dataStart - 8) - 1) / blockAlign;
    }
};

bool isChunkId (int id)
{
    for (int i = 0; i < 4; ++i)
        if (const auto c = (id >> (8 * i)) & 0xff; c < 0x20 || c > 0x7e)
            return false;
    return true;
}

// True when what follows the claimed data is a run of chunks that ends exactly at the end of the
// file: a chunk written after the audio, not audio the header failed to count.
bool chunksFollowTheData (FileInputStream& in, const WavLayout& layout)
{
    auto at = layout.dataStart + layout.claimedBytes + (layout.claimedBytes & 1);
    for (int i = 0; i < maxChunksAfterData && at + 8 <= layout.fileSize; ++i)
    {
        if (! in.setPosition (at))
            return false;
        const auto id = in.readInt();
        const auto size = (int64) (uint32) in.readInt();
        if (! isChunkId (id))
            return false;
        at += 8 + size + (size & 1);
        if (at == layout.fileSize || (at == layout.fileSize + 1 && (size & 1) != 0))
            return true;
    }
    return false;
}

bool readLayout (FileInputStream& in, WavLayout& layout)
{
    if (! in.openedOk())
        return false;

    layout.fileSize = in.getTotalLength();
    const auto riff = in.readInt();
    in.readInt();
    if ((riff != (int) ByteOrder::littleEndianInt ("RIFF") && riff != (int) ByteOrder::littleEndianInt ("RF64"))
        || in.readInt() != (int) ByteOrder::littleEndianInt ("WAVE"))
        return false;
    layout.rf64 = riff == (int) ByteOrder::littleEndianInt ("RF64");

    int64 ds64DataSize = -1;
    int64 junkEnd = -1;
    for (int i = 0; i < maxChunksBeforeData && ! in.isExhausted(); ++i)
    {
        const auto id = in.readInt();
        const auto size = (int64) (uint32) in.readInt();
        const auto bodyStart = in.getPosition();

        if (id == (int) ByteOrder::littleEndianInt ("ds64") && size >= 16 && layout.rf64)
        {
            layout.riffSizeAt = bodyStart;
            in.readInt64();
            ds64DataSize = in.readInt64();
        }
        else if (id == (int) ByteOrder::littleEndianInt ("JUNK") && i == 0 && ! layout.rf64)
        {
            junkEnd = bodyStart + size + (size & 1);
        }
        else if (id == (int) ByteOrder::littleEndianInt ("fmt ") && size >= 16)
        {
            uint8 body[40] {};
            if (in.read (body, (int) jmin<int64> (size, 40)) < 16)
                return false;
            layout.sampleRate = (double) ByteOrder::littleEndianInt (body + 4);
            layout.blockAlign = (int) ByteOrder::littleEndianShort (body + 12);

            const auto tag = ByteOrder::littleEndianShort (body);
            const auto fillsTheRoom = junkEnd == bodyStart - 8 && bodyStart + size == rf64HeadStart + rf64HeadBytes;
            if (fillsTheRoom && ((tag == 0xfffe && size == 40) || ((tag == 1 || tag == 3) && size < 40)))
            {
                layout.roomForRf64 = true;
                std::copy (std::begin (body), std::end (body), layout.format);
            }
        }
        else if (id == (int) ByteOrder::littleEndianInt ("data"))
        {
            layout.dataStart = bodyStart;
            if (layout.rf64)
            {
                if (ds64DataSize < 0)
                    return false;
                layout.dataSizeAt = layout.riffSizeAt + 8;
                layout.claimedBytes = ds64DataSize;
            }
            else
            {
                layout.dataSizeAt = bodyStart - 4;
                layout.claimedBytes = size;
            }
            return layout.blockAlign > 0;
        }

        if (! in.setPosition (bodyStart + size + (size & 1)))
            return false;
    }
    return false;
}

// The head of an RF64 file as the WAV writer lays it out: "ds64" with the sizes, then the format
// as WAVE_FORMAT_EXTENSIBLE, which the writer uses for RF64 whatever the channels.
MemoryBlock makeRf64Head (const WavLayout& layout, int64 riffSize, int64 dataBytes)
{
    MemoryOutputStream head;
    head.write ("ds64", 4);
    head.writeInt (28);
    head.writeInt64 (riffSize);
    head.writeInt64 (dataBytes);
    head.writeRepeatedByte (0, 12); // sample count and table length, left 0 as the writer does

    head.write ("fmt ", 4);
    head.writeInt (40);
    const auto tag = ByteOrder::littleEndianShort (layout.format);
    if (tag == 0xfffe)
    {
        head.write (layout.format, 40);
    }
    else
    {
        head.writeShort ((short) 0xfffe);
        head.write (layout.format + 2, 14); // channels, rate, bytes per second, block align, bits
        head.writeShort (22);
        head.write (layout.format + 14, 2); // valid bits
        head.writeInt (0);                  // no channel mask, as for the layouts a plain format holds
        const uint8 guidTail[] = { 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        head.writeInt (tag); // PCM or float sub-format
        head.writeShort (0);
        head.writeShort (0x10);
        head.write (guidTail, sizeof (guidTail));
    }
    jassert ((int64) head.getDataSize() == rf64HeadBytes);
    return head.getMemoryBlock();
}
} // namespace

WavDataLength readWavDataLength (const File& file)
{
    FileInputStream in (file);
    WavLayout layout;
    if (! readLayout (in, layout))
        return {};
    return { true, layout.claimedFrames(), layout.presentFrames(), layout.sampleRate, layout.countableFrames() };
}

bool fitWavHeaderToContents (const File& file)
{
    WavLayout layout;
    {
        FileInputStream in (file);
        if (! readLayout (in, layout))
            return false;
        // What follows the counted audio is another chunk: the header is right as it is.
        if (layout.claimedFrames() < layout.presentFrames() && chunksFollowTheData (in, layout))
            return true;
    }

    // A RIFF header counts about 4 GiB: past that the file becomes RF64 where the writer left room
    // for it; without that room the header counts what it can and no audio is cut off.
    const auto present = layout.presentFrames();
    const auto toRf64 = ! layout.rf64 && present > layout.countableFrames() && layout.roomForRf64;
    const auto keepLength = ! layout.rf64 && ! toRf64 && present > layout.countableFrames();
    const auto frames = keepLength ? layout.countableFrames() : present;
    const auto dataBytes = frames * layout.blockAlign;
    // The pad byte after odd data stays only when the file already holds it.
    auto end = layout.dataStart + dataBytes;
    if ((dataBytes & 1) != 0 && layout.fileSize > end)
        ++end;

    {
        // Opens without truncating; the sizes are overwritten where they are, so a full disk takes them.
        // Unbuffered, so each write lands or fails where it is made and the first failure ends the fit.
        FileOutputStream out (file, 0);
        if (! out.openedOk())
            return false;

        auto ok = true;
        if (toRf64)
        {
            // The whole new head goes in one write: a failing disk leaves the RIFF head or the RF64
            // one, never a mix that no reader can walk. RF64 readers take the data size from "ds64",
            // so the data chunk's own size can follow.
            MemoryOutputStream head;
            head.write ("RF64", 4);
            head.writeInt (-1);
            head.write ("WAVE", 4);
            head << makeRf64Head (layout, end - 8, dataBytes);
            ok = out.setPosition (0) && out.write (head.getData(), head.getDataSize())
              && out.setPosition (layout.dataStart - 4) && out.writeInt (-1);
        }
        else if (layout.rf64)
        {
            ok = out.setPosition (layout.riffSizeAt) && out.writeInt64 (end - 8)
              && out.setPosition (layout.dataSizeAt) && out.writeInt64 (dataBytes);
        }
        else
        {
            ok = out.setPosition (layout.riffSizeAt) && out.writeInt ((int) (uint32) (end - 8))
              && out.setPosition (layout.dataSizeAt) && out.writeInt ((int) (uint32) dataBytes);
        }
        if (! keepLength)
            ok = ok && out.setPosition (end) && out.truncate().wasOk();
        out.flush();
        if (! ok || out.getStatus().failed())
            return false;
    }

    const auto check = readWavDataLength (file);
    return check.readable && check.claimedFrames == check.presentFrames && check.claimedFrames == frames;
}
} // namespace juce::kestrum_standalone
