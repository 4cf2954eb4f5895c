#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// A window that can show a modal message over itself; a page finds it among its parents, so the
// page needs nothing of the window that holds it.
class MessageHost
{
public:
    virtual ~MessageHost() = default;

    // onDismiss runs after the message closed.
    virtual void showMessage (juce::String title, juce::String message, std::function<void()> onDismiss) = 0;
};
