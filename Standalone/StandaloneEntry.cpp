// The standalone program's application factory, kept apart so that other programs built on the
// shared code (test drivers) can bring their own.
#include "OrvStandaloneApplication.h"

juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new juce::kestrum_standalone::OrvStandaloneApplication();
}
