/*
 * Creates a folder and any missing parents so that a chooser can open in it, remembering each one
 * it made, outermost first. On destruction it deletes them innermost first, except those that keep
 * took off the list.
 */
#include "OfferedFolder.h"

#include <algorithm>

namespace juce::kestrum_standalone
{
OfferedFolder::OfferedFolder (const File& folder)
{
    std::vector<File> missing;
    // The walk climbs from the folder while the path does not exist, and stops at an existing
    // ancestor, an empty path or the root, whose parent is itself.
    for (auto f = folder; f.getFullPathName().isNotEmpty() && ! f.exists(); f = f.getParentDirectory())
    {
        missing.push_back (f);
        if (f.getParentDirectory() == f)
            break;
    }

    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    {
        // Folders are made from the outside in, and the loop stops at the first failure, so
        // created lists only folders actually made.
        if (! it->createDirectory().wasOk())
            break;
        created.push_back (*it);
    }
}

OfferedFolder::~OfferedFolder()
{
    // Innermost first; removing a folder that is not empty fails and leaves it as it is.
    for (auto it = created.rbegin(); it != created.rend(); ++it)
        if (! it->isDirectory() || ! it->deleteFile())
            break;
}

void OfferedFolder::keep (const File& chosen)
{
    // A cancelled chooser keeps nothing.
    if (chosen == File())
        return;
    // Each created folder that equals the choice or contains it is dropped from the list. With
    // created = [A, A/B], choosing A/B/x keeps both, while choosing A keeps A and still deletes
    // A/B.
    created.erase (std::remove_if (created.begin(), created.end(),
                                   [&chosen] (const File& f) { return chosen == f || chosen.isAChildOf (f); }),
                   created.end());
}
} // namespace juce::kestrum_standalone
