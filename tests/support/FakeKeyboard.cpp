/*
 * Drives real keyboard input through the X server for GUI tests, over one display connection
 * opened on first use and shared by every function here. XTest events pass through the server's
 * keyboard state as if typed, so they reach whichever window holds the focus; call focusWindow
 * first. sendKeyEvent instead hands a synthetic event straight to one window, which leaves the
 * keyboard state as it was and so lets a release arrive while the key stays down. Each function
 * does nothing when the display cannot be opened.
 */
#include "FakeKeyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <initializer_list>
#include <thread>
#include <utility>

namespace kestrum::test
{
namespace
{
Display* testDisplay()
{
    // Opened once, on the first call; a null result is kept too, so every later call skips its
    // work.
    static Display* display = XOpenDisplay (nullptr);
    return display;
}
} // namespace

void focusWindow (void* nativeWindowHandle)
{
    if (auto* display = testDisplay())
    {
        // Focus can only go to a viewable window: wait for the window manager to map it.
        for (int i = 0; i < 200; ++i)
        {
            XWindowAttributes attributes {};
            // Up to 200 checks of 10 ms, about two seconds; after that it goes on to set the focus
            // anyway.
            if (XGetWindowAttributes (display, (Window) nativeWindowHandle, &attributes) && attributes.map_state == IsViewable)
                break;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        // The window manager may still move the focus as it maps the window: set it until it stays.
        for (int i = 0; i < 100; ++i)
        {
            XSetInputFocus (display, (Window) nativeWindowHandle, RevertToParent, CurrentTime);
            // XSync waits until the server has handled the focus request, so the read-back below
            // sees its result.
            XSync (display, False);
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            Window focus = 0;
            int revert = 0;
            // Up to 100 tries of 20 ms, about two seconds; if the focus never stays, it returns
            // without a signal.
            XGetInputFocus (display, &focus, &revert);
            if (focus == (Window) nativeWindowHandle)
                break;
        }
    }
}

void typeKey (unsigned long keysym)
{
    if (auto* display = testDisplay())
    {
        // A keysym missing from the current keymap gives keycode 0.
        const auto code = XKeysymToKeycode (display, (KeySym) keysym);
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, code, False, CurrentTime);
        // XFlush only sends the events; it does not wait for the server to handle them, unlike
        // XSync.
        XFlush (display);
    }
}

void typeKeysADialogMustHold()
{
    constexpr unsigned long tab = 0xff09, shift = 0xffe1, space = 0x20;
    typeKey (tab);
    // Shift held around the second Tab makes it Shift+Tab.
    holdKey (shift, true);
    typeKey (tab);
    holdKey (shift, false);
    typeKey (space);
    for (auto letter : { 'm', 't', 'p', 'a', 'c', 's', 'i' })
        typeKey ((unsigned long) letter);
    holdKey (shift, true); // in either case
    typeKey ('m');
    typeKey ('t');
    holdKey (shift, false);
}

void typeReturnsThatAnswerNothing()
{
    constexpr unsigned long returnKey = 0xff0d, shift = 0xffe1, control = 0xffe3, alt = 0xffe9;
    const std::pair<unsigned long, unsigned long> chords[] = {
        { control, 'm' }, { control, 'j' }, { shift, returnKey }, { control, returnKey }, { alt, returnKey },
    };
    // Each chord runs in the same order: modifier down, key typed, modifier up, so no modifier
    // leaks into the next chord.
    for (const auto& [modifier, key] : chords)
    {
        holdKey (modifier, true);
        typeKey (key);
        holdKey (modifier, false);
    }
}

namespace
{
void sendKeyEvent (Display* display, void* nativeWindowHandle, unsigned long keysym, bool press)
{
    XEvent event {};
    auto& key = event.xkey;
    key.type = press ? KeyPress : KeyRelease;
    key.display = display;
    key.window = (Window) nativeWindowHandle;
    key.root = DefaultRootWindow (display);
    key.time = CurrentTime;
    key.keycode = XKeysymToKeycode (display, (KeySym) keysym);
    key.same_screen = True;
    // Delivered only to this window, with propagation allowed; the server's record of which keys
    // are down is not touched.
    XSendEvent (display, (Window) nativeWindowHandle, True, press ? KeyPressMask : KeyReleaseMask, &event);
}
} // namespace

void sendReleaseWhileHeld (void* nativeWindowHandle, unsigned long keysym)
{
    if (auto* display = testDisplay())
    {
        sendKeyEvent (display, nativeWindowHandle, keysym, false);
        XFlush (display);
    }
}

void releaseAfterALateRepeat (void* nativeWindowHandle, unsigned long keysym)
{
    // The caller is the window's own thread, so the window reads nothing before both are queued.
    if (auto* display = testDisplay())
    {
        sendKeyEvent (display, nativeWindowHandle, keysym, true);
        // The real release follows the sent press, and XSync returns only once the server has
        // handled both.
        XTestFakeKeyEvent (display, XKeysymToKeycode (display, (KeySym) keysym), False, CurrentTime);
        XSync (display, False);
    }
}

void holdKey (unsigned long keysym, bool down)
{
    if (auto* display = testDisplay())
    {
        XTestFakeKeyEvent (display, XKeysymToKeycode (display, (KeySym) keysym), down ? True : False, CurrentTime);
        XFlush (display);
    }
}
} // namespace kestrum::test
