/*
 * Writes and reads the XML element recording the user impulse-response bank and each cabinet's
 * selection, then maps a restored selection onto the paths actually loaded.
 * writeUserIRStateElement stores both a 1-based number and a path for each cabinet.
 * parseUserIRState reads them back through lenient attribute readers. userIRNumberAfterRestore
 * prefers the stored path and uses the number only when no path was stored.
 */
#include "UserIRState.h"

#include "platform/PlatformFiles.h"

#include <limits>

namespace AmpCore
{
bool readUserIRBool (const juce::String& text) noexcept
{
    // An empty or all-blank string yields the terminating null character here, so it reads as
    // false.
    const auto c = text.trimStart()[0];
    return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

int readUserIRInt (const juce::String& text) noexcept
{
    const auto trimmed = text.trimStart(); // keep the text alive while walking it
    auto p = trimmed.getCharPointer();
    bool negative = false;
    // A sign with no digits after it reads as 0.
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    // Digits beyond the int range saturate rather than overflow.
    juce::int64 value = 0;
    while (*p >= '0' && *p <= '9')
    {
        // Capping at the int maximum plus one stops long digit runs from overflowing the 64-bit
        // accumulator and still lets "-2147483648" reach the int minimum. For example,
        // "99999999999" stops at 2147483648 and is clamped to 2147483647 below.
        value = juce::jmin (value * 10 + (juce::int64) (p.getAndAdvance() - '0'), (juce::int64) std::numeric_limits<int>::max() + 1);
    }
    if (negative)
        value = -value;
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), value);
}

void writeUserIRStateElement (juce::XmlElement& parent, const juce::String& tag, const juce::StringArray& paths,
                              bool cab1UseUser, int cab1UserIndex, bool cab2UseUser, int cab2UserIndex)
{
    // The next sibling is fetched first because removeChildElement with true deletes the current
    // child.
    for (auto* child = parent.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->getTagName() == tag)
            parent.removeChildElement (child, true);
        child = next;
    }

    // A path is written only for a cabinet that uses a user response and whose number lies within
    // the bank; otherwise the attribute is empty.
    const auto pathAt = [&paths] (bool useUser, int number)
    { return (useUser && number >= 1 && number <= paths.size()) ? paths[number - 1] : juce::String(); };

    auto* element = parent.createNewChildElement (tag);
    element->setAttribute ("schemaVersion", 1);
    element->setAttribute ("cab1UseUser", cab1UseUser ? "1" : "0");
    element->setAttribute ("cab2UseUser", cab2UseUser ? "1" : "0");
    // A cabinet using a user response stores at least 1; one not using it stores 0.
    element->setAttribute ("cab1UserIndex", cab1UseUser ? juce::jmax (1, cab1UserIndex) : 0);
    element->setAttribute ("cab2UserIndex", cab2UseUser ? juce::jmax (1, cab2UserIndex) : 0);
    element->setAttribute ("cab1UserPath", pathAt (cab1UseUser, cab1UserIndex));
    element->setAttribute ("cab2UserPath", pathAt (cab2UseUser, cab2UserIndex));
    for (const auto& path : paths)
        element->createNewChildElement ("ir")->setAttribute ("path", path);
}

UserIRState parseUserIRState (const juce::XmlElement& element, const juce::StringArray& acceptedTags)
{
    UserIRState result;
    // Each accepted child overwrites the result, so the last one wins. With no match, found stays
    // false.
    for (auto* child : element.getChildIterator())
    {
        if (! acceptedTags.contains (child->getTagName()))
            continue;

        UserIRState state;
        state.found = true;
        state.cab1UseUser = readUserIRBool (child->getStringAttribute ("cab1UseUser"));
        state.cab2UseUser = readUserIRBool (child->getStringAttribute ("cab2UseUser"));
        state.cab1UserIndex = readUserIRInt (child->getStringAttribute ("cab1UserIndex"));
        state.cab2UserIndex = readUserIRInt (child->getStringAttribute ("cab2UserIndex"));
        state.cab1UserPath = child->getStringAttribute ("cab1UserPath");
        state.cab2UserPath = child->getStringAttribute ("cab2UserPath");
        for (auto* ir : child->getChildWithTagNameIterator ("ir"))
        {
            // Paths are trimmed, and blank ones are dropped, so the bank numbering counts only
            // non-blank entries.
            const auto path = ir->getStringAttribute ("path").trim();
            if (path.isNotEmpty())
                state.paths.add (path);
        }
        result = std::move (state);
    }
    return result;
}

int userIRPathIndex (const juce::StringArray& paths, const juce::String& path)
{
    // A relative path names a different file in every working folder, and one too long to open
    // names none: they match nothing.
    const auto file = kestrum::platform::fileForStoredPath (path);
    if (! file)
        return 0;

    const auto fullPath = file->getFullPathName();
    // Matching is exact string equality against the full path name.
    for (int i = 0; i < paths.size(); ++i)
        if (paths[i] == fullPath)
            return i + 1;
    return 0;
}

int userIRNumberAfterRestore (const UserIRState& state, int cab, const juce::StringArray& loadedPaths)
{
    if (! state.found || ! state.usesUser (cab))
        return 0;

    // The stored path takes priority, so it still finds the right record when earlier files failed
    // to load and shifted the numbers.
    if (const auto byPath = userIRPathIndex (loadedPaths, state.userPath (cab)); byPath >= 1)
        return byPath;

    const auto stored = state.userIndex (cab);
    // The stored number is used only when no path was saved. A saved path that no longer matches
    // gives 0 rather than whatever record now sits at that position.
    if (state.userPath (cab).trim().isEmpty() && stored >= 1 && stored <= loadedPaths.size())
        return stored;

    return 0;
}
} // namespace AmpCore
