#include "WindowPlacement.h"

namespace juce::kestrum_standalone
{
namespace
{
// Read as String::getIntValue reads it (leading space, a minus, the digits up to the first other
// character) but held within maxWindowCoordinate, where the framework's reading overflows.
int readCoordinate (const String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    int value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = jmin (maxWindowCoordinate, value * 10 + (int) (*p - '0'));
    return negative ? -value : value;
}
} // namespace

Array<ScreenArea> currentScreenAreas()
{
    Array<ScreenArea> screens;
    for (const auto& d : Desktop::getInstance().getDisplays().displays)
        screens.add ({ d.totalArea, d.userArea, d.isMain });
    return screens;
}

Rectangle<int> placeWindow (int width, int height, std::optional<Point<int>> stored, const Array<ScreenArea>& screens)
{
    if (screens.isEmpty())
        return { 0, 0, width, height };

    if (stored.has_value())
    {
        // Bounded first: the edges of a window far out would overflow.
        const auto storedX = jlimit (-maxWindowCoordinate, maxWindowCoordinate, stored->x);
        const auto storedY = jlimit (-maxWindowCoordinate, maxWindowCoordinate, stored->y);
        const Rectangle<int> wanted (storedX, storedY, width, height);
        // The screen it overlaps most; on a tie the later one, as JUCE chooses.
        const ScreenArea* best = nullptr;
        auto bestArea = -1;
        for (const auto& s : screens)
        {
            const auto overlap = s.total.getIntersection (wanted);
            const auto area = overlap.getWidth() * overlap.getHeight();
            if (area >= bestArea)
            {
                bestArea = area;
                best = &s;
            }
        }
        const auto a = best->user;
        const auto x = jlimit (a.getX(), jmax (a.getX(), a.getRight() - width), storedX);
        const auto y = jlimit (a.getY(), jmax (a.getY(), a.getBottom() - height), storedY);
        return { x, y, width, height };
    }

    auto main = screens.getReference (0).user;
    for (const auto& s : screens)
        if (s.isMain)
            main = s.user;
    return { main.getCentreX() - width / 2, main.getCentreY() - height / 2, width, height };
}

std::optional<Point<int>> storedWindowPosition (const PropertySet* settings)
{
    if (settings == nullptr)
        return std::nullopt;
    const auto x = readCoordinate (settings->getValue ("windowX", "-100"));
    const auto y = readCoordinate (settings->getValue ("windowY", "-100"));
    if (x == -100 || y == -100)
        return std::nullopt;
    return Point<int> { x, y };
}
} // namespace juce::kestrum_standalone
