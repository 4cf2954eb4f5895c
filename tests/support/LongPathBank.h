#pragma once

#include "CraftedIRFiles.h"

#include <juce_core/juce_core.h>

namespace kestrum::test
{
// A full bank of tiny sound impulse-response files in one folder below a temporary one, reached
// through the given folder names, each path padded to pathBytes UTF-8 bytes. Removed with it.
struct LongPathBank
{
    static constexpr int size = 512;

    LongPathBank (const juce::StringArray& folderNames, int pathBytes)
    {
        auto folder = top;
        for (const auto& name : folderNames)
            folder = folder.getChildFile (name);
        if (! folder.createDirectory())
            return;

        const auto wav = crafted::soundWav();
        for (int i = 0; i < size; ++i)
        {
            const auto start = folder.getFullPathName() + "/" + juce::String (i) + "-";
            const auto padding = pathBytes - (int) start.getNumBytesAsUTF8() - 4;
            const juce::File file (start + juce::String::repeatedString ("x", juce::jmax (0, padding)) + ".wav");
            // Written in place: a replacement's temporary name beside it would be longer than the system takes.
            juce::FileOutputStream out (file);
            if (! out.openedOk() || ! out.write (wav.getData(), wav.getSize()))
                return;
            paths.add (file.getFullPathName());
        }
    }

    ~LongPathBank() { top.deleteRecursively(); }

    bool isWhole() const { return paths.size() == size; }

    // Folder names of 84 CJK letters (252 bytes) each.
    static juce::StringArray cjkFolders (int depth)
    {
        juce::StringArray names;
        for (int d = 0; d < depth; ++d)
        {
            juce::String name;
            for (int i = 0; i < 84; ++i)
                name << juce::String::charToString ((juce::juce_wchar) (0x97f3 + (i + d) % 64));
            names.add (name);
        }
        return names;
    }

    // Folder names of 255 bytes that the XML writer grows most: quotes and ampersands.
    static juce::StringArray quoteFolders (int depth)
    {
        juce::StringArray names;
        for (int d = 0; d < depth; ++d)
            names.add (juce::String::repeatedString ("\"\"&", 85));
        return names;
    }

    juce::File top { juce::File::createTempFile ("kestrum-bank") };
    juce::StringArray paths;
};
} // namespace kestrum::test
