#include "TabButton.h"

#include "UiAnimations.h"

TabButton::TabButton (const juce::String& name) : juce::Component (name)
{
    // Only the button itself, not its children, counts as hovered for the fade.
    registerHoverFade (this, false);
}

TabButton::~TabButton() = default;

void TabButton::setImages (const juce::Image& off, const juce::Image& on)
{
    offImage = off;
    onImage = on;
    repaint();
}

void TabButton::setBypassed (bool shouldBeBypassed)
{
    bypassed = shouldBeBypassed;
    repaint();
}

void TabButton::mouseEnter (const juce::MouseEvent&) { repaint(); }
void TabButton::mouseExit (const juce::MouseEvent&) { repaint(); }

void TabButton::mouseDown (const juce::MouseEvent& e)
{
    // Acts on press rather than release; without onPopupClick, a right-click or Ctrl-click falls
    // through to onClick.
    if (onPopupClick && (e.mods.isRightButtonDown() || e.mods.isCtrlDown()))
        onPopupClick();
    else if (onClick)
        onClick();
}

void TabButton::mouseUp (const juce::MouseEvent&) {}

void TabButton::mouseDoubleClick (const juce::MouseEvent&)
{
    if (onDoubleClick)
        onDoubleClick();
}

void TabButton::paint (juce::Graphics& g)
{
    // A bypassed section shows the off image, a running one the on image.
    const auto& icon = bypassed ? offImage : onImage;

    if (icon.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (icon, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }

    // If the hover entry is gone, the mix falls back to whether the mouse is over the button or a
    // child.
    const float m = getHoverMix (this, isMouseOver (true));
    if (m > 0.0f && isEnabled())
    {
        g.setColour (juce::Colours::white.withAlpha (m * 0.15f));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
    }
}
