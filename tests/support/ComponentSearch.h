#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace kestrum::test
{
// The first component of a type below root, depth first, that matches (any, without a test).
template <typename Type>
Type* findDescendant (juce::Component& root, const std::function<bool (Type&)>& matches = {})
{
    for (auto* child : root.getChildren())
    {
        if (auto* t = dynamic_cast<Type*> (child); t != nullptr && (! matches || matches (*t)))
            return t;
        if (auto* found = findDescendant<Type> (*child, matches))
            return found;
    }
    return nullptr;
}

// Every component below root that takes the keyboard focus, hidden ones too (a page or a card
// not shown yet may be shown later).
inline std::vector<juce::Component*> focusTakersBelow (juce::Component& root)
{
    std::vector<juce::Component*> found;
    for (auto* child : root.getChildren())
    {
        if (child->getWantsKeyboardFocus())
            found.push_back (child);
        const auto below = focusTakersBelow (*child);
        found.insert (found.end(), below.begin(), below.end());
    }
    return found;
}
} // namespace kestrum::test
