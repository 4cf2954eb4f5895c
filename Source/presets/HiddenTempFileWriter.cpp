#include "HiddenTempFileWriter.h"

#include <cerrno>
#include <cstdio>

namespace kestrum::presets
{
juce::File makeHiddenTemporaryFor (const juce::File& target)
{
    const auto suffix = juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    return target.getSiblingFile ("." + target.getFileName() + "." + suffix + ".tmp");
}

bool writeThroughHiddenTemporary (const juce::File& target, const void* data, size_t numBytes, int* errorNumber)
{
    int error = 0;
    const auto ok = [&]
    {
        if (target.getFullPathName().isEmpty() || (data == nullptr && numBytes > 0))
            return false;

        const auto temp = makeHiddenTemporaryFor (target);
        bool written = false;
        {
            errno = 0;
            juce::FileOutputStream out (temp, 32768);
            if (out.openedOk() && out.setPosition (0) && out.truncate().wasOk())
            {
                written = out.write (data, numBytes);
                out.flush();
                written = written && out.getStatus().wasOk();
            }
            if (! written)
                error = errno;
        }

        // rename() replaces a file atomically and refuses to replace a folder.
        if (written && std::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        {
            error = errno;
            written = false;
        }

        if (! written)
            temp.deleteFile();
        return written;
    }();

    if (errorNumber != nullptr)
        *errorNumber = ok ? 0 : error;
    return ok;
}
} // namespace kestrum::presets

namespace kestrum::presets
{
bool writePresetTextFile (const juce::File& target, const juce::String& text, int* errorNumber)
{
    const auto bytes = text.removeCharacters ("\r").toStdString();
    if (errorNumber != nullptr)
        *errorNumber = 0;
    if (bytes.empty() || ! writeThroughHiddenTemporary (target, bytes.data(), bytes.size(), errorNumber))
        return false;
    return target.existsAsFile() && target.getSize() >= 1;
}
} // namespace kestrum::presets
