#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace juce::kestrum_standalone
{
// A folder made only so that a chooser can open in it and offer it. Whatever it had to create
// (the folder and any missing parents) is removed again when it is destroyed, unless the user
// chose it or something inside it, or put something there meanwhile.
class OfferedFolder
{
public:
    explicit OfferedFolder (const File& folder);
    ~OfferedFolder();

    // The chooser's result (File() when cancelled): the created folders it lies in stay.
    void keep (const File& chosen);

private:
    std::vector<File> created; // outermost first

    JUCE_DECLARE_NON_COPYABLE (OfferedFolder)
};
} // namespace juce::kestrum_standalone
