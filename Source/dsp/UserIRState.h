#pragma once

#include <juce_core/juce_core.h>

namespace AmpCore
{
// The parsed "KestrumUserIRState" element of saved state and preset files: which cabinets play a
// user impulse response, their stored 1-based numbers and paths, and the paths of the bank.
struct UserIRState
{
    bool found = false;
    juce::StringArray paths;
    bool cab1UseUser = false, cab2UseUser = false;
    int cab1UserIndex = 0, cab2UserIndex = 0;
    juce::String cab1UserPath, cab2UserPath;

    bool usesUser (int cab) const noexcept         { return cab == 2 ? cab2UseUser : cab1UseUser; }
    int userIndex (int cab) const noexcept         { return cab == 2 ? cab2UserIndex : cab1UserIndex; }
    const juce::String& userPath (int cab) const noexcept { return cab == 2 ? cab2UserPath : cab1UserPath; }
};

inline constexpr const char* userIRStateTag = "KestrumUserIRState";

// Replaces every child of parent named tag by one new element (the last child) describing the
// bank's paths and both cabinets' selections.
void writeUserIRStateElement (juce::XmlElement& parent, const juce::String& tag, const juce::StringArray& paths,
                              bool cab1UseUser, int cab1UserIndex, bool cab2UseUser, int cab2UserIndex);

// Reads the last direct child of element whose tag is one of acceptedTags (case-sensitive).
UserIRState parseUserIRState (const juce::XmlElement& element, const juce::StringArray& acceptedTags);

// 1-based position of path (as a full path name) in paths; 0 for a blank, relative or unlisted path.
int userIRPathIndex (const juce::StringArray& paths, const juce::String& path);

// The user number a cabinet gets after a restore that loaded loadedPaths; 0 means it falls back to
// its built-in impulse response.
int userIRNumberAfterRestore (const UserIRState& state, int cab, const juce::StringArray& loadedPaths);

// Attribute readers of the element: a boolean is true when its first non-blank character is one of
// "1tTyY"; an integer is an optionally signed run of leading digits (0 without), saturated to int.
bool readUserIRBool (const juce::String& text) noexcept;
int readUserIRInt (const juce::String& text) noexcept;
} // namespace AmpCore
