#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// How far a page knob turns: the master knobs' +-135 degrees about the top, or JUCE's own sweep.
enum class KnobSweep { masterKnob, juceDefault };

// What every knob of the editor shares: turned by dragging up and down, no text box, drawn by
// `look`. Adding it to its parent and any hover fade stay with the caller.
void setUpRotaryKnob (juce::Slider& knob, juce::LookAndFeel* look, KnobSweep sweep);
