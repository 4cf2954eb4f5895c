#pragma once

#include "ScopedTempHome.h"
#include "WindowManager.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace kestrum::test
{
// The body of every test executable's main(): a temporary HOME first, then JUCE's GUI
// initialisation on the main thread, which stays the message thread for all tests.
inline int runAllTests (int argc, char** argv)
{
    ScopedTempHome home;
    ::testing::InitGoogleTest (&argc, argv);
    ensureWindowManagerForSelectedTests();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
} // namespace kestrum::test
