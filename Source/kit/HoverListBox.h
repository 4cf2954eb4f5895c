#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Orvane::presets
{
// A list box that knows the row under the mouse, so its model can paint a hover highlight.
class HoverListBox : public juce::ListBox
{
public:
    using juce::ListBox::ListBox;
    ~HoverListBox() override;

    std::function<void()> onMouseExit;
    int getHoverRow() const noexcept { return hoverRow; }

    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void updateHoverRow (const juce::MouseEvent&);

private:
    juce::Component::SafePointer<juce::Component> listenedTo;
    int hoverRow = -1;
};

// Makes a call-out box draw nothing of its own: the content paints its own card.
class TransparentCalloutLnf : public juce::LookAndFeel_V4
{
public:
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override {}
    int getCallOutBoxBorderSize (const juce::CallOutBox&) override { return 0; }
};
} // namespace Orvane::presets
