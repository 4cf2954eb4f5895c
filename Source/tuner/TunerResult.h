#pragma once

#include <cstdint>

// What the tuner's analysis publishes once per analysed frame.
struct TunerResult
{
    bool notePresent = false;       // a note is shown: locked, or held after the last detection
    float frequencyHz = 0.0f;       // this frame's pitch estimate; 0 without a note
    std::int32_t midiNote = 0;      // locked note (69 = A4); 0 without a note
    float cents = 0.0f;             // smoothed deviation from midiNote; 0 without a note
    float confidence = 0.0f;        // 0..1
    float level = 0.0f;             // input level 0..1 over -69..0 dBFS; 0 in silence
    double timestampSeconds = 0.0;  // high-resolution clock at publication
};
