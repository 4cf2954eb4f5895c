#include "InteractiveSlider.h"

InteractiveSlider::~InteractiveSlider()
{
    onAltOrDoubleClick = nullptr;
}

void InteractiveSlider::chooseSensitivity (const juce::ModifierKeys& mods)
{
    setMouseDragSensitivity (mods.isShiftDown() ? fineDragPixels : normalDragPixels);
}

void InteractiveSlider::mouseDown (const juce::MouseEvent& e)
{
    altHeldAtPress = e.mods.isAltDown();
    chooseSensitivity (e.mods);
    juce::Slider::mouseDown (e);
}

void InteractiveSlider::mouseDrag (const juce::MouseEvent& e)
{
    chooseSensitivity (e.mods);
    if (isEnabled())
        juce::Slider::mouseDrag (e);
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
