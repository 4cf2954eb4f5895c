#include "DialogReturnKey.h"

namespace
{
bool isAReturnKeyDown()
{
    // Without a window of ours nothing has seen a key go down (and there may be no display to ask).
    if (juce::ComponentPeer::getNumPeers() == 0)
        return false;
    if (juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::returnKey))
        return true;
#if JUCE_LINUX
    // The keypad's Enter is a key of its own: the framework names keypad keys by the low byte of
    // their X keysym (0xff8d here) with the extended flag numberPad0 carries.
    const auto keypadEnter = (juce::KeyPress::numberPad0 & ~0xff) | 0x8d;
    return juce::KeyPress::isKeyCurrentlyDown (keypadEnter);
#else
    return false;
#endif
}
} // namespace

DialogReturnKey::DialogReturnKey() : heldSinceOpening (isAReturnKeyDown()) {}

bool DialogReturnKey::isReturnLike (const juce::KeyPress& key)
{
    const auto c = key.getTextCharacter();
    return key.getKeyCode() == juce::KeyPress::returnKey || c == '\r' || c == '\n';
}

bool DialogReturnKey::isFreshPress (const juce::KeyPress& key) const
{
    // The key code, not the character: Ctrl+M arrives as 'm' typing a carriage return.
    return key.getKeyCode() == juce::KeyPress::returnKey && ! heldSinceOpening;
}

bool DialogReturnKey::answers (const juce::KeyPress& key) const
{
    const auto mods = key.getModifiers();
    return isFreshPress (key) && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown() && ! mods.isCommandDown();
}

void DialogReturnKey::keyStateChanged()
{
    if (heldSinceOpening && ! isAReturnKeyDown())
        heldSinceOpening = false;
}
