#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Which Return may answer a dialog. Only a plain Return or keypad Enter (no Shift, Ctrl or Alt)
// that went down while the dialog was open: Ctrl+M and Ctrl+J type the same character but are
// other keys, and a Return held from before the dialog opened only repeats (X repeats a held key),
// so it counts once it has been let go. Made as the dialog opens; the dialog passes on its
// keyStateChanged calls.
class DialogReturnKey
{
public:
    DialogReturnKey();

    // The Return key, with any modifiers, or a key that types a carriage return or line feed.
    static bool isReturnLike (const juce::KeyPress& key);

    // A press of the Return key (any modifiers) that did not begin before the dialog opened.
    bool isFreshPress (const juce::KeyPress& key) const;
    // A fresh press without Shift, Ctrl or Alt: the one that answers.
    bool answers (const juce::KeyPress& key) const;

    // From the dialog's keyStateChanged: the hold from before ends when a key goes up and no
    // Return is down on the keyboard. A key going down never ends it: a repeat read only after
    // the key came up would then count as a fresh press.
    void keyStateChanged (bool isKeyDown);

private:
    bool heldSinceOpening;
};
