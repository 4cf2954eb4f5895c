#pragma once

#include "kit/TabView.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Stand-ins for the device pages, so the shell lays out, shows and switches them until the real
// ones are plugged into the editor in their place.

class PagePlaceholder : public TabView
{
public:
    explicit PagePlaceholder (const juce::String& title);
    void paint (juce::Graphics&) override;
};
