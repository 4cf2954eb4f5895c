#pragma once

#include <cstdint>
#include <mutex>

// The tuner thread's latest reading.
struct TunerResult
{
    bool notePresent = false;
    float frequencyHz = 0.0f;
    std::int32_t midiNote = 0;
    float cents = 0.0f;
    float confidence = 0.0f;
    float level = 0.0f;
    double timestampSeconds = 0.0;
};

// Written by the tuner thread, copied by readers, each under the mutex.
struct TunerResultSlot
{
    std::mutex mutex;
    TunerResult result;
};
