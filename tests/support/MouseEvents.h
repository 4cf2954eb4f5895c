#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrum::test
{
// A mouse event at a point of a component (its own coordinates), for calling its handlers directly.
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                      juce::Point<float> pressedAt, juce::ModifierKeys mods = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, pressedAt, now, clicks, position != pressedAt);
}

inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position)
{
    return mouseEventAt (component, position, position);
}
} // namespace kestrum::test
