#include "PhysicalKeys.h"

// The framework's own display connection on X11: the repeat setting belongs to the connection
// that asks for it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrum::platform
{
#if JUCE_LINUX
namespace
{
// The X library the framework loads itself, reached the same way, so the program links no more.
struct XKeyboardCalls
{
    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    using KeysymToKeycode = unsigned char (*) (void*, unsigned long);
    using QueryKeymap = int (*) (void*, char*);
    using SetDetectableAutoRepeat = int (*) (void*, int, int*);

    juce::DynamicLibrary library { "libX11.so.6" };
    OpenDisplay openDisplay = reinterpret_cast<OpenDisplay> (library.getFunction ("XOpenDisplay"));
    CloseDisplay closeDisplay = reinterpret_cast<CloseDisplay> (library.getFunction ("XCloseDisplay"));
    KeysymToKeycode keysymToKeycode = reinterpret_cast<KeysymToKeycode> (library.getFunction ("XKeysymToKeycode"));
    QueryKeymap queryKeymap = reinterpret_cast<QueryKeymap> (library.getFunction ("XQueryKeymap"));
    SetDetectableAutoRepeat setDetectableAutoRepeat = reinterpret_cast<SetDetectableAutoRepeat> (library.getFunction ("XkbSetDetectableAutoRepeat"));

    bool isComplete() const noexcept { return openDisplay && closeDisplay && keysymToKeycode && queryKeymap; }
};

const XKeyboardCalls& xKeyboardCalls()
{
    static const XKeyboardCalls calls;
    return calls;
}

bool isDown (const char (&keymap)[32], unsigned char keycode) noexcept
{
    return keycode != 0 && ((static_cast<unsigned char> (keymap[keycode / 8]) >> (keycode % 8)) & 1) != 0;
}
} // namespace

std::optional<bool> isReturnKeyPhysicallyDown()
{
    const auto& x = xKeyboardCalls();
    if (! x.isComplete())
        return std::nullopt;

    // A connection of its own: the keyboard's state is the server's, whoever asks. Asked only as
    // keys go down or up while a question is open.
    auto* display = x.openDisplay (nullptr);
    if (display == nullptr)
        return std::nullopt;

    constexpr unsigned long returnKeysym = 0xff0d, keypadEnterKeysym = 0xff8d;
    char keymap[32] = {};
    const auto asked = x.queryKeymap (display, keymap) != 0;
    const auto down = isDown (keymap, x.keysymToKeycode (display, returnKeysym))
                   || isDown (keymap, x.keysymToKeycode (display, keypadEnterKeysym));
    x.closeDisplay (display);
    return asked ? std::optional<bool> (down) : std::nullopt;
}

bool askForKeyRepeatsWithoutReleases()
{
    const auto& x = xKeyboardCalls();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (x.setDetectableAutoRepeat == nullptr || windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return false;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    int supported = 0;
    return x.setDetectableAutoRepeat (windowSystem->getDisplay(), 1, &supported) != 0 && supported != 0;
}
#else
std::optional<bool> isReturnKeyPhysicallyDown()
{
    return std::nullopt;
}

bool askForKeyRepeatsWithoutReleases()
{
    return false;
}
#endif
} // namespace kestrum::platform
