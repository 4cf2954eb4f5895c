#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The knob of every page: a JUCE slider with a fine-drag mode while Shift is held, a callback for
// an Alt-click (without drag) and a double-click, and a value re-commit that sends the current
// value to the listeners (and so the parameter attachment) again.
class InteractiveSlider : public juce::Slider
{
public:
    InteractiveSlider() = default;
    ~InteractiveSlider() override;

    std::function<void()> onAltOrDoubleClick;

    int normalDragPixels = 500;   // mouse travel in pixels for the full range
    int fineDragPixels = 4000;    // the same while Shift is held

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    // Nudges the value by half an interval (or a millionth of the range) without notification,
    // then sets it back with a synchronous notification.
    void recommitValue();

private:
    // How JUCE's absolute drag measures the distance from the press point: along x, up along y,
    // or both added; none for styles that follow the pointer itself.
    enum class DragAxis { none, horizontal, vertical, both };

    bool chooseSensitivity (const juce::ModifierKeys& mods);
    bool dragsAbsolutely (const juce::ModifierKeys& mods) const;
    void reanchor();
    void followPointerRestore (const juce::MouseInputSource& source);
    DragAxis dragAxis() const;
    double dragDistance (juce::Point<float> position) const;
    juce::MouseEvent withDragShift (const juce::MouseEvent&) const;

    bool altHeldAtPress = false;

    // JUCE measures an absolute drag from its anchor (the press point, or where it put the pointer
    // back after a velocity drag); after a change of rate or of drag mode the events it sees are
    // shifted by dragShift pixels, so the knob carries on from where it is. A velocity drag reads
    // only the steps between events, so there the shift stays as it is.
    juce::Point<float> anchorPosition, lastDragPosition;
    double anchorProportion = 0.0;
    double dragShift = 0.0;
    bool anchorStale = false;
    bool pointerWasUnbounded = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InteractiveSlider)
};
