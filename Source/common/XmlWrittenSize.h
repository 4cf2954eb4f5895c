#pragma once

#include <juce_core/juce_core.h>

namespace kestrum::state
{
// The bytes the framework's XML writer makes of this text as an element's text content: each
// character it does not write plainly becomes an entity or a character reference.
juce::int64 writtenXmlTextBytes (const juce::String& text);
} // namespace kestrum::state
