#pragma once

#include "TunerResult.h"

#include <mutex>

// The latest tuner result, shared between the analysis thread and the editor. The mutex is only
// ever held for the copy of the record, never on the audio thread.
struct TunerResultSlot
{
    std::mutex mutex;
    TunerResult result;

    void publish (const TunerResult& r)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        result = r;
    }

    TunerResult read()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return result;
    }
};
