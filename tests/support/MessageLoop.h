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
// Runs the message loop until a timer of the given interval, started now, has fired the given
// number of times: a timer of the same interval that was already running has then fired at least
// one time fewer. For checks that a running animation holds still: they need its ticks, not time.
inline bool runTimerTicks (int ticks, int intervalMs = 16, int timeoutMs = 5000)
{
    struct Counter : juce::Timer
    {
        void timerCallback() override { ++fired; }
        int fired = 0;
    } counter;
    counter.startTimer (intervalMs);
    return runMessageLoopUntil ([&counter, ticks] { return counter.fired >= ticks; }, timeoutMs);
}
} // namespace kestrum::test
