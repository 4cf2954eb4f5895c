#include "InteractiveSlider.h"

InteractiveSlider::~InteractiveSlider()
{
    onAltOrDoubleClick = nullptr;
}

// True when the rate changed.
bool InteractiveSlider::chooseSensitivity (const juce::ModifierKeys& mods)
{
    const auto pixels = mods.isShiftDown() ? fineDragPixels : normalDragPixels;
    if (pixels == getMouseDragSensitivity())
        return false;

    setMouseDragSensitivity (pixels);
    return true;
}

// The drag mode JUCE picks for an event: Ctrl, Alt or Cmd (its default swap keys, which no owner
// changes) swap a slider between absolute and velocity drags, and a slider whose pixel is finer than
// its interval always drags absolutely.
bool InteractiveSlider::dragsAbsolutely (const juce::ModifierKeys& mods) const
{
    const auto swapped = getVelocityModeIsSwappable() && mods.testFlags (juce::ModifierKeys::ctrlAltCommandModifiers);
    if (getVelocityBasedMode() == swapped)
        return true;

    auto regionSize = 1;
    if (isHorizontal() || isVertical())
    {
        const auto bounds = getLookAndFeel().getSliderLayout (*const_cast<InteractiveSlider*> (this)).sliderBounds;
        regionSize = isHorizontal() ? bounds.getWidth() : bounds.getHeight();
    }
    return (getMaximum() - getMinimum()) / regionSize < getInterval();
}

// From the last drag position the current rate applies to the knob's value.
void InteractiveSlider::reanchor()
{
    if (dragAxis() != DragAxis::none)
        dragShift = (double) getMouseDragSensitivity() * (valueToProportionOfLength (getValue()) - anchorProportion)
                  - dragDistance (lastDragPosition);
}

// JUCE hides the pointer during a velocity drag; when a modifier change brings back the absolute
// drag it shows the pointer again on the knob, and a rotary knob's drag then starts afresh from there.
void InteractiveSlider::followPointerRestore (const juce::MouseInputSource& source)
{
    const auto value = getValue();
    if (! isRotary())
    {
        // A linear slider keeps its anchor; only the pointer moves, to the thumb.
        if (isHorizontal() || isVertical())
        {
            const auto along = getPositionOfValue (value);
            lastDragPosition = { isHorizontal() ? along : (float) getWidth() * 0.5f,
                                 isVertical() ? along : (float) getHeight() * 0.5f };
        }
        anchorStale = true;
        return;
    }

    // Where JUCE puts the pointer: the press point moved by the knob's travel, kept on the knob.
    const auto delta = (float) (getMouseDragSensitivity() * (anchorProportion - valueToProportionOfLength (value)));
    auto position = source.getLastMouseDownPosition();
    if (getSliderStyle() == RotaryHorizontalDrag)
        position += juce::Point<float> (-delta, 0.0f);
    else if (getSliderStyle() == RotaryVerticalDrag)
        position += juce::Point<float> (0.0f, delta);
    else
        position += juce::Point<float> (delta / -2.0f, delta / 2.0f);
    position = getScreenBounds().reduced (4).toFloat().getConstrainedPoint (position);

    anchorPosition = lastDragPosition = getLocalPoint (nullptr, position);
    anchorProportion = valueToProportionOfLength (value);
    dragShift = 0.0;
    anchorStale = false;
}

InteractiveSlider::DragAxis InteractiveSlider::dragAxis() const
{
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
    const auto right = (double) (position.x - anchorPosition.x), up = (double) (anchorPosition.y - position.y);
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
    anchorPosition = lastDragPosition = e.position;
    anchorProportion = valueToProportionOfLength (getValue());
    dragShift = 0.0;
    anchorStale = false;
    pointerWasUnbounded = false;
    setMouseDragSensitivity (e.mods.isShiftDown() ? fineDragPixels : normalDragPixels);
    juce::Slider::mouseDown (e);
}

void InteractiveSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (pointerWasUnbounded && ! e.source.isUnboundedMouseMovementEnabled())
        followPointerRestore (e.source);

    const auto rateChanged = chooseSensitivity (e.mods);
    if (dragsAbsolutely (e.mods))
    {
        if (rateChanged || anchorStale)
            reanchor();
        anchorStale = false;
    }
    else
    {
        // The value moves away from what the absolute mapping gives: re-anchor when it is back.
        anchorStale = true;
    }

    if (isEnabled())
        juce::Slider::mouseDrag (withDragShift (e));
    pointerWasUnbounded = e.source.isUnboundedMouseMovementEnabled();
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
