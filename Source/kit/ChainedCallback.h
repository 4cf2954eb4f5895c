#pragma once

#include <functional>
#include <utility>

// A control's callback slot often has an owner already (a value label, another page's hook); these
// add to it instead of replacing it.

// From now on the slot runs what it held before, then `after`.
inline void chainCallback (std::function<void()>& slot, std::function<void()> after)
{
    slot = [previous = std::move (slot), after = std::move (after)]
    {
        if (previous)
            previous();
        after();
    };
}

// From now on the slot runs `first`, then what it held before.
inline void chainCallbackBefore (std::function<void()>& slot, std::function<void()> first)
{
    slot = [previous = std::move (slot), first = std::move (first)]
    {
        first();
        if (previous)
            previous();
    };
}
