#pragma once

#include "CardPainter.h"

namespace Orvane::presets
{
// The card of the preset menu and of the shared menu popup, tinted by an accent colour.
CardStyle makePopupCardStyle (juce::Colour accent);
} // namespace Orvane::presets
