#pragma once

#include "kit/ControllerStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace Orvane::presets
{
struct SharedMenuItem
{
    juce::String text;
    bool ticked = false;
    bool isSeparator = false;
    bool enabled = true;
    std::function<void()> action;
};

struct SharedMenuRequest
{
    juce::Component* parent = nullptr;  // the call-out box shows inside it
    juce::Rectangle<int> targetArea;    // in parent's coordinates
    ControllerStyle style;
    std::vector<SharedMenuItem> items;
    int rowHeight = 0;                  // below 1: the style's
    int scrollToRow = 0;
    std::function<void()> onDismiss;    // runs whenever the menu goes away
};

// Shows a call-out menu; an open menu in the same parent window closes first. Each window has at
// most one shared menu, and menus of other windows (other plug-in instances) are left alone.
juce::CallOutBox* showSharedMenuPopup (const SharedMenuRequest&);

// Closes the shared menus shown in the window that holds scope (or inside scope). Any thread:
// off the message thread it posts the close, which then closes the menus shown in scope itself
// that were already shown when it was asked; a menu shown since then stays open.
void dismissSharedMenuPopup (juce::Component& scope);

// The open shared menu of the window holding scope, or null. For tests.
juce::CallOutBox* findSharedMenuPopup (juce::Component& scope);

// Size of the popup for a request: width max(target width, 220), rows capped by the style.
juce::Rectangle<int> sharedMenuPopupSize (const SharedMenuRequest&);
} // namespace Orvane::presets
