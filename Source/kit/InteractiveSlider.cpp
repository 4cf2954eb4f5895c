#include "InteractiveSlider.h"

InteractiveSlider::~InteractiveSlider()
{
    onAltOrDoubleClick = nullptr;
}

void InteractiveSlider::chooseSensitivity (const juce::ModifierKeys& mods)
{
    const auto pixels = mods.isShiftDown() ? fineDragPixels : normalDragPixels;
    if (pixels == getMouseDragSensitivity())
        return;

    setMouseDragSensitivity (pixels);

    // Re-anchor at the last drag position: from there the new rate applies to the knob's value.
    if (dragAxis() != DragAxis::none)
        dragShift = (double) pixels * (valueToProportionOfLength (getValue()) - proportionAtPress)
                  - dragDistance (lastDragPosition);
}

InteractiveSlider::DragAxis InteractiveSlider::dragAxis() const
{
    if (getVelocityBasedMode())
        return DragAxis::none;

    const auto style = getSliderStyle();
    if (style == RotaryHorizontalVerticalDrag)
        return DragAxis::both;
    if (style == RotaryHorizontalDrag)
        return DragAxis::horizontal;
    if (style == RotaryVerticalDrag)
        return DragAxis::vertical;
    if (getSliderSnapsToMousePosition())
        return DragAxis::none;
    if (style == LinearHorizontal || style == LinearBar)
        return DragAxis::horizontal;
    if (style == LinearVertical || style == LinearBarVertical)
        return DragAxis::vertical;
    return DragAxis::none;
}

// The distance JUCE's absolute drag turns into a change of proportion.
double InteractiveSlider::dragDistance (juce::Point<float> position) const
{
    const auto right = (double) (position.x - pressPosition.x), up = (double) (pressPosition.y - position.y);
    switch (dragAxis())
    {
        case DragAxis::horizontal: return right;
        case DragAxis::vertical: return up;
        case DragAxis::both: return right + up;
        case DragAxis::none: break;
    }
    return 0.0;
}

juce::MouseEvent InteractiveSlider::withDragShift (const juce::MouseEvent& e) const
{
    if (dragShift == 0.0)
        return e;

    return e.withNewPosition (dragAxis() == DragAxis::horizontal ? e.position.translated ((float) dragShift, 0.0f)
                                                                 : e.position.translated (0.0f, (float) -dragShift));
}

void InteractiveSlider::mouseDown (const juce::MouseEvent& e)
{
    altHeldAtPress = e.mods.isAltDown();
    pressPosition = lastDragPosition = e.position;
    proportionAtPress = valueToProportionOfLength (getValue());
    dragShift = 0.0;
    setMouseDragSensitivity (e.mods.isShiftDown() ? fineDragPixels : normalDragPixels);
    juce::Slider::mouseDown (e);
}

void InteractiveSlider::mouseDrag (const juce::MouseEvent& e)
{
    chooseSensitivity (e.mods);
    if (isEnabled())
        juce::Slider::mouseDrag (withDragShift (e));
    lastDragPosition = e.position;
}

void InteractiveSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);

    const bool altClick = ! e.mouseWasDraggedSinceMouseDown() && (e.mods.isAltDown() || altHeldAtPress);
    altHeldAtPress = false;

    if (altClick)
    {
        if (onAltOrDoubleClick)
            onAltOrDoubleClick();
        recommitValue();
    }
}

void InteractiveSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (isEnabled())
        juce::Slider::mouseDoubleClick (e);

    if (onAltOrDoubleClick)
        onAltOrDoubleClick();
    recommitValue();
}

void InteractiveSlider::recommitValue()
{
    const double v = getValue();
    const double lo = getMinimum(), hi = getMaximum();
    const double interval = getInterval();

    double step = interval > 0.0 ? interval * 0.5 : (hi - lo) * 1e-6;
    if (! (step > 0.0))
        step = 1e-6;

    double nudged = v;
    if (v + step <= hi)
        nudged = v + step;
    else if (v - step >= lo)
        nudged = v - step;

    if (nudged != v)
        setValue (nudged, juce::dontSendNotification);

    setValue (v, juce::sendNotificationSync);
}
