#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace juce::kestrum_standalone
{
struct ScreenArea
{
    Rectangle<int> total, user;  // user: without task bars
    bool isMain = false;
};

// The screens JUCE reports now.
Array<ScreenArea> currentScreenAreas();

// Far beyond any screen, and far from where arithmetic on a window's edges overflows.
inline constexpr int maxWindowCoordinate = 1 << 20;

// Where a window of this size opens: at the stored top-left pulled into the user area of the screen
// the window overlaps most, or centred on the main screen when nothing (or -100 for either
// coordinate) is stored. No screen at all: the origin.
Rectangle<int> placeWindow (int width, int height, std::optional<Point<int>> stored, const Array<ScreenArea>& screens);

// The stored position from the settings ("windowX"/"windowY"), within maxWindowCoordinate; none
// when unset or either is -100.
std::optional<Point<int>> storedWindowPosition (const PropertySet* settings);
} // namespace juce::kestrum_standalone
