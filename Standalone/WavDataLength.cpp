#include "WavDataLength.h"

namespace juce::kestrum_standalone
{
namespace
{
constexpr int maxChunksBeforeData = 64;
constexpr int maxChunksAfterData = 64;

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

    int64 claimedFrames() const { return claimedBytes / blockAlign; }
    int64 presentFrames() const { return jmax<int64> (0, fileSize - dataStart) / blockAlign; }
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
    for (int i = 0; i < maxChunksBeforeData && ! in.isExhausted(); ++i)
    {
        const auto id = in.readInt();
        const auto size = (int64) (uint32) in.readInt();
        const auto bodyStart = in.getPosition();

        if (id == (int) ByteOrder::littleEndianInt ("ds64") && size >= 16)
        {
            layout.riffSizeAt = bodyStart;
            in.readInt64();
            ds64DataSize = in.readInt64();
        }
        else if (id == (int) ByteOrder::littleEndianInt ("fmt ") && size >= 16)
        {
            in.setPosition (bodyStart + 4);
            layout.sampleRate = (double) (uint32) in.readInt();
            in.setPosition (bodyStart + 12);
            layout.blockAlign = (int) (uint16) in.readShort();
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

// The whole frames the data chunk is to hold. A header that claims more than the file holds
// gets what is there; one that claims less (never rewritten after a failed write, so often 0)
// gets every whole frame present.
int64 framesToKeep (const WavLayout& layout)
{
    const auto present = layout.presentFrames();
    if (layout.claimedFrames() >= present)
        return present;

    // A RIFF header counts at most 4 GiB.
    const auto riffLimit = layout.rf64 ? present : (0xffffffffLL - (layout.dataStart - 8) - 1) / layout.blockAlign;
    return jmin (present, riffLimit);
}
} // namespace

WavDataLength readWavDataLength (const File& file)
{
    FileInputStream in (file);
    WavLayout layout;
    if (! readLayout (in, layout))
        return {};
    return { true, layout.claimedFrames(), layout.presentFrames(), layout.sampleRate };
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

    const auto frames = framesToKeep (layout);
    const auto dataBytes = frames * layout.blockAlign;
    // The pad byte after odd data stays only when the file already holds it.
    auto end = layout.dataStart + dataBytes;
    if ((dataBytes & 1) != 0 && layout.fileSize > end)
        ++end;

    {
        // Opens without truncating; the sizes are overwritten where they are, so a full disk takes them.
        FileOutputStream out (file);
        if (! out.openedOk())
            return false;

        auto ok = true;
        if (layout.rf64)
        {
            ok = out.setPosition (layout.riffSizeAt) && out.writeInt64 (end - 8)
              && out.setPosition (layout.dataSizeAt) && out.writeInt64 (dataBytes);
        }
        else
        {
            ok = out.setPosition (layout.riffSizeAt) && out.writeInt ((int) (uint32) (end - 8))
              && out.setPosition (layout.dataSizeAt) && out.writeInt ((int) (uint32) dataBytes);
        }
        ok = ok && out.setPosition (end) && out.truncate().wasOk();
        out.flush();
        if (! ok || out.getStatus().failed())
            return false;
    }

    const auto check = readWavDataLength (file);
    return check.readable && check.claimedFrames == check.presentFrames && check.claimedFrames == frames;
}
} // namespace juce::kestrum_standalone
