#pragma once

#include <juce_core/juce_core.h>

namespace kestrum::state
{
// A number written in outside text (a parameter value in a state or a preset), read as the
// framework reads it, except that an exponent of more than four digits counts as 9999 of the
// same sign: the framework counts its digits in an int, which "1e11111111111" overflows. Four
// digits already make the value infinite or zero, so the result is the one the text means.
double readDecimalText (const juce::String& text);
} // namespace kestrum::state
