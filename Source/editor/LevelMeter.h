#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Meter ballistics of the editor: a fast rise, a 100 ms peak hold, then a slow fall. `hold` is the
// hold time left in seconds, carried from tick to tick by the caller.
float smoothMeterLevel (float dtSeconds, float current, float target, float& hold) noexcept;

// One vertical level meter filled from the bottom, red at the top 8 px, blending into white by 24 px.
void drawLevelMeter (juce::Graphics& g, juce::Rectangle<int> bounds, float level);
