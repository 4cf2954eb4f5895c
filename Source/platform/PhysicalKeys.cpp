#include "PhysicalKeys.h"

#include <juce_core/juce_core.h>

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

    juce::DynamicLibrary library { "libX11.so.6" };
    OpenDisplay openDisplay = reinterpret_cast<OpenDisplay> (library.getFunction ("XOpenDisplay"));
    CloseDisplay closeDisplay = reinterpret_cast<CloseDisplay> (library.getFunction ("XCloseDisplay"));
    KeysymToKeycode keysymToKeycode = reinterpret_cast<KeysymToKeycode> (library.getFunction ("XKeysymToKeycode"));
    QueryKeymap queryKeymap = reinterpret_cast<QueryKeymap> (library.getFunction ("XQueryKeymap"));

    bool isComplete() const noexcept { return openDisplay && closeDisplay && keysymToKeycode && queryKeymap; }
};

bool isDown (const char (&keymap)[32], unsigned char keycode) noexcept
{
    return keycode != 0 && ((static_cast<unsigned char> (keymap[keycode / 8]) >> (keycode % 8)) & 1) != 0;
}
} // namespace

std::optional<bool> isReturnKeyPhysicallyDown()
{
    static const XKeyboardCalls x;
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
#else
std::optional<bool> isReturnKeyPhysicallyDown()
{
    return std::nullopt;
}
#endif
} // namespace kestrum::platform
