#pragma once

namespace kestrum::test
{
// A real left click through the X server (XTest) at a point of the screen.
void clickAtScreenPoint (int x, int y);
} // namespace kestrum::test
