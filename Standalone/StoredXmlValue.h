#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace juce::kestrum_standalone
{
// XML documents kept as settings values: the framework parses them and writes them back on one
// line, and neither step may meet something it cannot survive.

// Longest channel mask, rate or buffer size a stored device setup may hold: a bit per channel of
// the largest device, with room to spare. The framework parses a mask in time that grows with the
// square of its length.
inline constexpr int maxDeviceSetupNumberChars = 1024;

// False when an element in the tree holds text and elements together: the framework's one-line
// writer follows a null pointer at an element that comes after text.
bool canBeWrittenOnOneLine (const XmlElement& element);

// The document of a stored XML value; null when the guarded reader refuses it, it cannot be
// written on one line, or a device-setup number in it is longer than maxDeviceSetupNumberChars.
std::unique_ptr<XmlElement> parseStoredXmlValue (const String& text);
} // namespace juce::kestrum_standalone
