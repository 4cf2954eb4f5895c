#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps a knob's hover highlight on while it is dragged, even when the pointer leaves it; at the
// drag's end the highlight follows the pointer again. Adds to the knob's drag callbacks.
void holdHoverWhileDragging (juce::Slider& knob);
