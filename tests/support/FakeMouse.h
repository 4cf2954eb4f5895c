#pragma once

namespace kestrum::test
{
// A real left click through the X server (XTest) at a screen position in physical pixels.
void clickAtScreen (int x, int y);
} // namespace kestrum::test
