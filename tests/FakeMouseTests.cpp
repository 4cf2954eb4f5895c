// The real-click helpers themselves: a late click on a loaded machine may close what holds the
// component, and the helpers must not touch it afterwards.

#include "support/FakeMouse.h"
#include "support/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

using namespace kestrum::test;

TEST (FakeMouse, RealClickOnAComponentDeletedWhileItWaitsClicksNothingAndWaitsForTheOutcome)
{
    juce::Component window;
    auto button = std::make_unique<juce::TextButton> ("late");
    int clicks = 0;
    button->onClick = [&] { ++clicks; };
    window.addAndMakeVisible (*button);
    window.setBounds (200, 200, 240, 120);
    button->setBounds (window.getLocalBounds());
    window.addToDesktop (0);
    window.setVisible (true);
    runMessageLoopUntil ([&] { return window.isShowing(); }, 5000);

    // Deleted while the helper waits for the window to settle, as a dialog closing would be.
    bool closed = false;
    juce::Timer::callAfterDelay (40, [&] { button.reset(); closed = true; });
    EXPECT_TRUE (clickOnScreenUntil (*button, [&] { return closed; }));
    EXPECT_EQ (clicks, 0);
}
