#pragma once

namespace kestrum::test
{
// Real key presses through the X server (XTest): the window gets the keyboard focus, then the key
// goes down and up as if typed. The key is an X keysym (a letter's own code, or 0xff1b Escape).
void focusWindow (void* nativeWindowHandle);
void typeKey (unsigned long keysym);
// Holds a key down (a modifier such as 0xffe3 Control_L or 0xffe1 Shift_L) or lets it go.
void holdKey (unsigned long keysym, bool down);
// A release of the key sent to the window while it stays down on the keyboard, as the framework
// reads a held key's repeat whose press has not arrived with its release.
void sendReleaseWhileHeld (void* nativeWindowHandle, unsigned long keysym);
// Lets a held key go just after one more of its repeats, which the window reads only once the
// key is up on the keyboard, as a busy program reads the last repeat of a key let go.
void releaseAfterALateRepeat (void* nativeWindowHandle, unsigned long keysym);
// The keys an open dialog must keep from everything beneath it, whatever holds its focus: Tab,
// Shift+Tab, Space and each letter the editor takes as a shortcut.
void typeKeysADialogMustHold();
// Keys that type a Return or come with one, none of which answers a question: Ctrl+M and Ctrl+J
// (which type Return's characters), and Return with Shift, Ctrl or Alt.
void typeReturnsThatAnswerNothing();
} // namespace kestrum::test
