#include "DialogReturnKey.h"

#include "platform/PhysicalKeys.h"

namespace
{
bool isAReturnKeyDown()
{
    // Without a window of ours nothing has seen a key go down (and there may be no display to ask).
    if (juce::ComponentPeer::getNumPeers() == 0)
        return false;
    // The keyboard itself: the framework's own record ends a hold at the first repeat whose press
    // it has not read yet, and the next repeat would then answer.
    if (const auto down = kestrum::platform::isReturnKeyPhysicallyDown())
        return *down;
    return juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::returnKey);
}
} // namespace

DialogReturnKey::DialogReturnKey()
{
    // Asked before the hold is noted: from then on only a key really coming up ends it.
    if (juce::ComponentPeer::getNumPeers() > 0)
        kestrum::platform::askForKeyRepeatsWithoutReleases();
    heldSinceOpening = isAReturnKeyDown();
}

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

void DialogReturnKey::keyStateChanged (bool isKeyDown)
{
    if (heldSinceOpening && ! isKeyDown && ! isAReturnKeyDown())
        heldSinceOpening = false;
}
