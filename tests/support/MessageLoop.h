#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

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

// Runs the message loop until every message posted before this call (async updates, posted
// clicks, callAsync) has been delivered: the queue is first in, first out. False on time-out.
inline bool deliverPostedMessages (int timeoutMs = 5000)
{
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return runMessageLoopUntil ([delivered] { return delivered->load(); }, timeoutMs);
}
} // namespace kestrum::test
