#pragma once

#include "OrvStandalonePluginHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::kestrum_standalone
{
// The program's main window: owns the plug-in holder and shows the processor's editor. Closing it
// saves the processor state and quits.
class OrvStandaloneWindow : public DocumentWindow
{
public:
    OrvStandaloneWindow (const String& title, Colour backgroundColour, std::unique_ptr<OrvStandalonePluginHolder> holder);
    ~OrvStandaloneWindow() override;

    OrvStandalonePluginHolder& getPluginHolder() { return *pluginHolder; }

    void closeButtonPressed() override;

private:
    std::unique_ptr<OrvStandalonePluginHolder> pluginHolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvStandaloneWindow)
};
} // namespace juce::kestrum_standalone
