/*
 * Keeps three process-wide registries of per-component animation state, found by linear search on
 * weak component references. Components register or trigger entries, and the editors' timers call
 * the tick functions, which advance or repaint entries and drop dead or finished ones. Paint code
 * reads the current mix, alpha, texts or colour through the getters. Timed entries store a uiclock
 * start time and compute progress on each read, with 0 meaning never started.
 */
#include "UiAnimations.h"

#include <algorithm>

namespace
{
// A full swing takes 0.15 s, so a 60 Hz tick of about 0.0167 s steps the mix by about 0.111, and a
// full swing takes about nine ticks.
constexpr float hoverFullSwingSeconds = 0.15f;

// The last time any editor advanced the hover fades (0 before the first tick), on which clock.
uiclock::Reading lastHoverTick;

// A null component never matches, and an entry whose component died holds null, so it is never
// found either.
template <typename Entry>
Entry* findEntry (std::vector<Entry>& registry, const juce::Component* component)
{
    if (component == nullptr)
        return nullptr;

    for (auto& entry : registry)
        if (entry.component.get() == component)
            return &entry;

    return nullptr;
}

bool isEnabledWithParents (const juce::Component& c)
{
    // Component::isEnabled already folds in every parent.
    return c.isEnabled();
}

// Counts c itself as under root, so forgetting a root also drops the root's own entries.
bool isUnder (const juce::Component* c, const juce::Component* root)
{
    for (; c != nullptr; c = c->getParentComponent())
        if (c == root)
            return true;
    return false;
}

template <typename Entry>
void tickTimedEntries (std::vector<Entry>& registry, juce::int32 (*lengthOf) (const Entry&))
{
    const auto now = uiclock::now();

    // Walks backwards so that erasing the current entry does not skip the next one.
    for (auto i = registry.size(); i-- > 0;)
    {
        auto& entry = registry[i];
        auto* c = entry.component.get();

        // Live, running entries get a repaint so their painters read the new alpha or progress.
        // Dead, unstarted or finished entries are removed, after which their getters report
        // nothing.
        if (c != nullptr && entry.startMs != 0 && uiclock::elapsed (now, entry.startMs) < lengthOf (entry))
            c->repaint();
        else
            registry.erase (registry.begin() + (std::ptrdiff_t) i);
    }
}
} // namespace

std::vector<HoverFadeEntry>& hoverFadeRegistry()
{
    static std::vector<HoverFadeEntry> registry;
    return registry;
}

std::vector<ClickFlashEntry>& clickFlashRegistry()
{
    static std::vector<ClickFlashEntry> registry;
    return registry;
}

std::vector<CrossFadeEntry>& crossFadeRegistry()
{
    static std::vector<CrossFadeEntry> registry;
    return registry;
}

//==============================================================================
HoverFadeEntry* findHoverEntry (const juce::Component* component)
{
    return findEntry (hoverFadeRegistry(), component);
}

void registerHoverFade (juce::Component* component, bool includeChildren)
{
    // A second registration is ignored, so the first includeChildren setting stays.
    if (findHoverEntry (component) != nullptr)
        return;

    HoverFadeEntry entry;
    entry.component = component;
    entry.includeChildren = includeChildren;
    hoverFadeRegistry().push_back (std::move (entry));
}

void setHoverForced (juce::Component& component, bool forced)
{
    auto* entry = findHoverEntry (&component);
    if (entry == nullptr)
    {
        // A component forced before being registered gets an entry that also counts hovering over
        // its children.
        registerHoverFade (&component, true);
        entry = findHoverEntry (&component);
    }

    entry->forced = forced;
    component.repaint();
}

float getHoverMix (const juce::Component* component, bool whenAbsent)
{
    if (const auto* entry = findHoverEntry (component))
        return juce::jlimit (0.0f, 1.0f, entry->mix);

    // Without an entry, the caller's fallback decides: 1 or 0, with no fade.
    return whenAbsent ? 1.0f : 0.0f;
}

juce::Colour hoverBlendedColour (juce::Colour from, juce::Colour to, const juce::Component* component, bool whenAbsent)
{
    return from.interpolatedWith (to, getHoverMix (component, whenAbsent));
}

void tickHoverFades (float dtSeconds)
{
    // Every editor's timer calls this; the step is bounded by the time the clock moved since the
    // previous call from any of them, so N editors do not make the fades N times faster.
    const auto now = uiclock::now();
    auto dt = juce::jmax (0.0f, dtSeconds);
    // Example: two editors tick with dtSeconds 0.0167, the second 2 ms after the first, so they
    // step by 0.0167 s and 0.002 s and the fades follow wall-clock time.
    if (const auto sinceLastTick = lastHoverTick.elapsedSince (now))
        dt = juce::jmin (dt, (float) juce::jmax (0, *sinceLastTick) / 1000.0f);
    lastHoverTick = uiclock::Reading::take (now);

    auto& registry = hoverFadeRegistry();
    const auto step = dt / hoverFullSwingSeconds;

    for (auto i = registry.size(); i-- > 0;)
    {
        auto& entry = registry[i];
        auto* c = entry.component.get();

        if (c == nullptr)
        {
            registry.erase (registry.begin() + (std::ptrdiff_t) i);
            continue;
        }

        // A disabled component, or one under a disabled parent, fades out even while forced.
        const bool on = isEnabledWithParents (*c) && (entry.forced || c->isMouseOver (entry.includeChildren));
        const float target = on ? 1.0f : 0.0f;
        const float before = entry.mix;

        // Moves toward the target by at most one step and never passes it.
        entry.mix = target > entry.mix ? juce::jmin (entry.mix + step, target)
                                       : juce::jmax (entry.mix - step, target);

        // Entries at rest skip the repaint, so idle components are not redrawn on every tick.
        if (std::abs (entry.mix - before) > 0.001f)
            c->repaint();
    }
}

//==============================================================================
ClickFlashEntry* findClickFlashEntry (const juce::Component* component)
{
    return findEntry (clickFlashRegistry(), component);
}

void triggerClickFlash (juce::Component* component)
{
    auto* entry = findClickFlashEntry (component);
    if (entry == nullptr)
    {
        // A new entry is appended only when none exists, and a retrigger restarts the existing
        // one. Appending can move the vector, so the pointer is taken from back() afterwards.
        clickFlashRegistry().push_back ({});
        entry = &clickFlashRegistry().back();
        entry->component = component;
    }

    entry->startMs = uiclock::now();
    entry->fadeInMs = 50;
    entry->fadeOutMs = 300;

    if (component != nullptr)
        component->repaint();
}

float getClickFlashAlpha (const juce::Component* component)
{
    const auto* entry = findClickFlashEntry (component);
    if (entry == nullptr || entry->startMs == 0)
        return 0.0f;

    const auto t = uiclock::elapsed (uiclock::now(), entry->startMs);
    const auto rise = entry->fadeInMs;
    const auto fall = entry->fadeOutMs;

    // With rise 50 and fall 300: t = 25 gives 0.5, t = 50 gives 1, t = 200 gives 1 - 150/300 =
    // 0.5, and from t = 350 on the result is 0.
    if (t <= 0 || t >= rise + fall)
        return 0.0f;

    const float alpha = t < rise ? (float) t / (float) rise
                                 : 1.0f - (float) (t - rise) / (float) fall;
    return juce::jlimit (0.0f, 1.0f, alpha);
}

void tickClickFlashes()
{
    tickTimedEntries<ClickFlashEntry> (clickFlashRegistry(),
                                       [] (const ClickFlashEntry& e) { return e.fadeInMs + e.fadeOutMs; });
}

//==============================================================================
CrossFadeEntry* findCrossFadeEntry (const juce::Component* component)
{
    return findEntry (crossFadeRegistry(), component);
}

static CrossFadeEntry& crossFadeEntryFor (juce::Component* component, bool& isNew)
{
    auto* entry = findCrossFadeEntry (component);
    isNew = entry == nullptr;
    if (isNew)
    {
        // Appending can reallocate the vector and move every entry, so no entry reference should
        // be held across a start call.
        crossFadeRegistry().push_back ({});
        entry = &crossFadeRegistry().back();
        entry->component = component;
    }
    return *entry;
}

void startTextCrossFade (juce::Component* component, const juce::String& fromText, const juce::String& toText, int durationMs)
{
    bool isNew = false;
    auto& entry = crossFadeEntryFor (component, isNew);

    // Only a new text entry has its colours reset; an existing entry keeps its colours.
    if (isNew)
        entry.fromColour = entry.toColour = juce::Colours::transparentBlack;

    entry.startMs = uiclock::now();
    entry.durationMs = juce::jmax (1, durationMs);
    entry.fromText = fromText;
    entry.toText = toText;
    entry.isText = true;

    if (component != nullptr)
        component->repaint();
}

void startColourFade (juce::Component* component, juce::Colour from, juce::Colour to, int durationMs)
{
    bool isNew = false;
    auto& entry = crossFadeEntryFor (component, isNew);

    entry.startMs = uiclock::now();
    entry.durationMs = juce::jmax (1, durationMs);
    entry.fromColour = from;
    entry.toColour = to;
    // A colour fade clears the texts and the isText flag, which ends any text fade on the same
    // component.
    entry.fromText = {};
    entry.toText = {};
    entry.isText = false;

    if (component != nullptr)
        component->repaint();
}

static bool crossFadeProgress (const CrossFadeEntry& entry, float& progress)
{
    if (entry.startMs == 0)
        return false;

    const auto t = uiclock::elapsed (uiclock::now(), entry.startMs);
    // A fade that never started, a reading before its start, or a fade past its duration all
    // report no fade.
    if (t < 0 || t >= entry.durationMs)
        return false;

    // Example: durationMs 200 and t = 50 give progress 0.25.
    progress = entry.durationMs > 0 ? juce::jlimit (0.0f, 1.0f, (float) t / (float) entry.durationMs) : 1.0f;
    return true;
}

bool getTextCrossFade (const juce::Component* component, juce::String& fromOut, juce::String& toOut, float& progressOut)
{
    const auto* entry = findCrossFadeEntry (component);
    float progress = 0.0f;

    // Only text entries count here, so a colour fade on the same component yields false.
    if (entry == nullptr || ! entry->isText || ! crossFadeProgress (*entry, progress))
        return false;

    fromOut = entry->fromText;
    toOut = entry->toText;
    progressOut = progress;
    return true;
}

bool getColourFade (const juce::Component* component, juce::Colour& colourOut)
{
    const auto* entry = findCrossFadeEntry (component);
    float progress = 0.0f;

    if (entry == nullptr || ! crossFadeProgress (*entry, progress))
        return false;

    colourOut = entry->fromColour.interpolatedWith (entry->toColour, progress);
    return true;
}

void tickCrossFades()
{
    tickTimedEntries<CrossFadeEntry> (crossFadeRegistry(), [] (const CrossFadeEntry& e) { return e.durationMs; });
}

//==============================================================================
void forgetUiAnimationsUnder (const juce::Component* root)
{
    auto forget = [root] (auto& registry)
    {
        registry.erase (std::remove_if (registry.begin(), registry.end(),
                                        [root] (const auto& entry)
                                        {
                                            const auto* c = entry.component.get();
                                            // Dead entries are removed along with those at or
                                            // under root.
                                            return c == nullptr || isUnder (c, root);
                                        }),
                        registry.end());
    };

    forget (hoverFadeRegistry());
    forget (clickFlashRegistry());
    forget (crossFadeRegistry());
}
