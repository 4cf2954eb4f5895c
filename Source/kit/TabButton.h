#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// One header of the editor's tab strip: an icon showing whether its section runs or is bypassed,
// with a hover highlight and callbacks for a click, a right-click or Ctrl-click, and a
// double-click.
class TabButton : public juce::Component
{
public:
    explicit TabButton (const juce::String& name);
    ~TabButton() override;

    std::function<void()> onClick;
    std::function<void()> onDoubleClick;
    std::function<void()> onPopupClick;  // right button or Ctrl; a plain click without it

    void setImages (const juce::Image& off, const juce::Image& on);
    void setBypassed (bool shouldBeBypassed);
    bool isBypassed() const noexcept { return bypassed; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    bool bypassed = false;
    juce::Image offImage, onImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabButton)
};
