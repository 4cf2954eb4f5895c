#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Orvane::presets
{
// A per-component hover fade kept in the component's properties: "hoverFader" holds the fader,
// "hoverAlpha" (0..1) is what painting reads. It moves 1/9 per 16 ms tick towards 1 while the
// mouse is over the component (or it is forced) and towards 0 otherwise, then stops.
void attachHoverFader (juce::Component&);
bool hasHoverFader (juce::Component&);
void setHoverFaderForced (juce::Component&, bool forced);
float getHoverAlpha (juce::Component&, bool fallback);
} // namespace Orvane::presets
