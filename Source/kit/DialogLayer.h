#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A modal dialog drawn inside a window rather than as a window of its own. Covering the window
// stops clicks; keys need the focus kept on the topmost such dialog, and kept inside it, or they
// reach the controls and shortcuts underneath.
class DialogLayer
{
public:
    virtual ~DialogLayer() = default;

    // Gives the keyboard focus to what should take the keys while this dialog is on top.
    virtual void focusDialog() = 0;
};

namespace dialoglayers
{
// The visible dialog nearest the front among root and its descendants, or nullptr.
juce::Component* findTopmost (juce::Component& root);

// True while a dialog is open anywhere in the window that holds component.
bool isAnyOpenIn (juce::Component& componentOfTheWindow);

// Gives the keyboard focus to the topmost dialog of the window that holds component; false when
// no dialog is open there.
bool focusTopmost (juce::Component& componentOfTheWindow);

// Tab and Shift+Tab (with any modifier) move the focus round the controls inside layer that take
// it, so it never leaves the dialog. True for a Tab key, which the caller then consumes.
bool keepTabInside (juce::Component& layer, const juce::KeyPress& key);
} // namespace dialoglayers
