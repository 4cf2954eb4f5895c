#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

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
} // namespace kestrum::test
