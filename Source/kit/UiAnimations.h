#pragma once

#include "UiClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Process-wide hover fades, click flashes and timed text or colour cross-fades, so that any
// component can animate without owning a timer. Entries are keyed by weak references: a deleted
// component's entry is dropped on the next walk. Message thread only.
//
// The editors' timers drive the registries; several editors (plug-in instances in one process)
// share them, and each entry still advances once per tick of time however many editors tick.

struct HoverFadeEntry
{
    juce::WeakReference<juce::Component> component;
    bool includeChildren = false;
    bool forced = false;  // highlight held on whatever the mouse does (open menu, knob drag)
    float mix = 0.0f;     // 0..1
};

struct ClickFlashEntry
{
    juce::WeakReference<juce::Component> component;
    uiclock::Millis startMs = 0;
    juce::int32 fadeInMs = 50;
    juce::int32 fadeOutMs = 300;
};

struct CrossFadeEntry
{
    juce::WeakReference<juce::Component> component;
    uiclock::Millis startMs = 0;
    juce::int32 durationMs = 1;
    juce::Colour fromColour, toColour;
    juce::String fromText, toText;
    bool isText = false;
};

// The registries themselves, in insertion order.
std::vector<HoverFadeEntry>& hoverFadeRegistry();
std::vector<ClickFlashEntry>& clickFlashRegistry();
std::vector<CrossFadeEntry>& crossFadeRegistry();

// ---- hover fades (150 ms for a full swing)
void registerHoverFade (juce::Component* component, bool includeChildren);
void setHoverForced (juce::Component& component, bool forced);
float getHoverMix (const juce::Component* component, bool whenAbsent);
juce::Colour hoverBlendedColour (juce::Colour from, juce::Colour to, const juce::Component* component, bool whenAbsent);
// Advances every mix by dtSeconds, but never by more than the clock moved since the previous
// call from any editor.
void tickHoverFades (float dtSeconds);
HoverFadeEntry* findHoverEntry (const juce::Component* component);

// ---- click flashes (50 ms rise, 300 ms fall)
void triggerClickFlash (juce::Component* component);
float getClickFlashAlpha (const juce::Component* component);
void tickClickFlashes();
ClickFlashEntry* findClickFlashEntry (const juce::Component* component);

// ---- cross-fades (one per component: a text fade and a colour fade replace each other)
void startTextCrossFade (juce::Component* component, const juce::String& fromText, const juce::String& toText, int durationMs);
void startColourFade (juce::Component* component, juce::Colour from, juce::Colour to, int durationMs);
bool getTextCrossFade (const juce::Component* component, juce::String& fromOut, juce::String& toOut, float& progressOut);
bool getColourFade (const juce::Component* component, juce::Colour& colourOut);
void tickCrossFades();
CrossFadeEntry* findCrossFadeEntry (const juce::Component* component);

// Drops every entry of root and its descendants, and every dead entry, from all three registries.
void forgetUiAnimationsUnder (const juce::Component* root);
