#include "ScopedGlobalLook.h"

#include "OrvGlobalLNF.h"

namespace
{
struct GlobalLookState
{
    int users = 0;
    std::unique_ptr<Orvane::presets::OrvGlobalLNF> look;
    juce::WeakReference<juce::LookAndFeel> previous;
};

GlobalLookState& state()
{
    static GlobalLookState s;
    return s;
}

void installDefault (juce::LookAndFeel* look)
{
    juce::LookAndFeel::setDefaultLookAndFeel (look);
    // Faces resolved under the old default stay cached by name (and plain fonts even pick up the
    // cached default face directly), so the cache must start again.
    juce::Typeface::clearTypefaceCache();
}
} // namespace

ScopedGlobalLook::ScopedGlobalLook()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& s = state();

    if (s.users++ > 0)
        return;

    s.previous = &juce::LookAndFeel::getDefaultLookAndFeel();
    s.look = std::make_unique<Orvane::presets::OrvGlobalLNF>();
    installDefault (s.look.get());
}

ScopedGlobalLook::~ScopedGlobalLook()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& s = state();

    if (--s.users > 0)
        return;

    installDefault (s.previous.get());
    s.previous = nullptr;
    s.look.reset();
}

bool ScopedGlobalLook::isActive() noexcept
{
    return state().users > 0;
}
