#pragma once

#include <juce_events/juce_events.h>

namespace kestrum::test
{
// Runs the JUCE message loop on this (the message) thread for about the given time, so timers,
// async updates and posted messages get delivered.
inline void runMessageLoopFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Runs the message loop until the predicate holds or the time runs out; returns the predicate.
template <typename Predicate>
bool runMessageLoopUntil (Predicate&& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return done();
        runMessageLoopFor (5);
    }
    return true;
}
} // namespace kestrum::test
