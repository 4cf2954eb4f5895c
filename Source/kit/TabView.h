#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Base of the device pages: a component painting a background picture decoded from embedded
// image data (shared through JUCE's image cache), stretched over its bounds; black without one.
class TabView : public juce::Component
{
public:
    TabView (const void* imageData, size_t imageDataSize);
    ~TabView() override;

    void paint (juce::Graphics&) override;

    const juce::Image& getBackgroundImage() const noexcept { return backgroundImage; }

private:
    juce::Image backgroundImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabView)
};
