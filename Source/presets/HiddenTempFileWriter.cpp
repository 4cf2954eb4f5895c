#include "HiddenTempFileWriter.h"

#include <cstdio>

namespace kestrum::presets
{
juce::File makeHiddenTemporaryFor (const juce::File& target)
{
    const auto suffix = juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    return target.getSiblingFile ("." + target.getFileName() + "." + suffix + ".tmp");
}

bool writeThroughHiddenTemporary (const juce::File& target, const void* data, size_t numBytes)
{
    if (target.getFullPathName().isEmpty() || (data == nullptr && numBytes > 0))
        return false;

    const auto temp = makeHiddenTemporaryFor (target);
    bool ok = false;
    {
        juce::FileOutputStream out (temp, 32768);
        if (out.openedOk() && out.setPosition (0) && out.truncate().wasOk())
        {
            ok = out.write (data, numBytes);
            out.flush();
            ok = ok && out.getStatus().wasOk();
        }
    }

    // rename() replaces a file atomically and refuses to replace a folder.
    if (ok)
        ok = std::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;

    if (! ok)
        temp.deleteFile();
    return ok;
}
} // namespace kestrum::presets

namespace kestrum::presets
{
bool writePresetTextFile (const juce::File& target, const juce::String& text)
{
    const auto bytes = text.removeCharacters ("\r").toStdString();
    if (bytes.empty() || ! writeThroughHiddenTemporary (target, bytes.data(), bytes.size()))
        return false;
    return target.existsAsFile() && target.getSize() >= 1;
}
} // namespace kestrum::presets
