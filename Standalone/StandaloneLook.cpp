/*
 * Implements the standalone window's look: a fixed palette, a hover fade kept in component
 * properties, and look-and-feel classes for buttons, popup menus and the settings card.
 * HoverAnimator listens for the pointer entering and leaving its component or any child. On each
 * 16 ms tick it writes a 0 to 1 value into a named property and repaints. The draw methods read
 * that value back through getHoverAlpha, so animation and painting share state only through the
 * component's properties. StandaloneMenuLook supplies the shared menu body, item sizes and menu
 * parent; its two subclasses draw items differently, and SettingsLookAndFeel hands button drawing
 * to its own ButtonLookAndFeel member.
 */
#include "StandaloneLook.h"

#include "kit/EmbeddedFonts.h"
#include "kit/UiClock.h"

namespace juce::kestrum_standalone
{
namespace StandaloneColours
{
// Each colour is parsed from its hex string when the program's statics are initialised; other
// files reach them through the extern declarations in the header.
const Colour bannerBackground = Colour::fromString ("FF161616");
const Colour textPrimary = Colour::fromString ("FFE6E7E8");
const Colour settingsBackground = Colour::fromString ("FF1A1A1A");
const Colour settingsDivider = Colour::fromString ("FF2A2A2A");
const Colour buttonFill = Colour::fromString ("FF2D2D2D");
const Colour buttonHover = Colour::fromString ("FF4C4C4C");
const Colour controlFill = Colour::fromString ("FF282828");
const Colour accent = Colour::fromString ("FFD368AC");
const Colour danger = Colour::fromString ("FF952020");
const Colour dangerHover = Colour::fromString ("FFB03030");
const Colour meterLit = Colour::fromString ("FFE6E7E8");
const Colour meterPeak = Colour::fromString ("FF952020");
const Colour labelText = Colour::fromString ("FFE6E7E8");
const Colour toggleTickDisabled = Colour::fromString ("FF8A8A8A");
const Colour menuBackground = Colour::fromString ("FF282828");
} // namespace StandaloneColours

namespace
{
// Property keys used by attachHoverAnimator and getHoverAlpha; the alpha key must match the
// default property name the animator writes to, or the draw methods would never see the fade.
constexpr const char* animatorProperty = "orv_hover_animator";
constexpr const char* alphaProperty = "orv_hover_alpha";

// A component counts as enabled only if it and its direct parent both are; grandparents are not
// checked.
bool enabledWithParent (const Component& c)
{
    return c.isEnabled() && (c.getParentComponent() == nullptr || c.getParentComponent()->isEnabled());
}

// Disabled controls draw their fills at 0x73 of 0xFF, so they look faded but stay visible.
uint8 enabledAlpha (const Component& c) { return enabledWithParent (c) ? 0xFF : 0x73; }

// Picks where a popup menu is placed: the content component of the DocumentWindow that holds the
// target, else the target's parent, else the target itself. A null target falls back to the given
// parent.
Component* parentForMenuTarget (Component* target, Component* fallbackParent)
{
    if (target == nullptr)
        return fallbackParent;
    if (auto* window = dynamic_cast<DocumentWindow*> (target->getTopLevelComponent()))
        if (auto* content = window->getContentComponent())
            return content;
    return target->getParentComponent() != nullptr ? target->getParentComponent() : target;
}

} // namespace

HoverAnimator::HoverAnimator (Component& c, const char* property, Easing curve)
    : component (&c), alphaProperty (property), easing (curve)
{
    // The true flag also delivers events from nested children, so hovering a child keeps the fade
    // up instead of starting a fade out.
    c.addMouseListener (this, true);
}

HoverAnimator::~HoverAnimator()
{
    // The timer is stopped first so no tick runs while the animator is being destroyed; the weak
    // reference skips listener removal when the component is already gone.
    stopTimer();
    if (auto* c = component.get())
        c->removeMouseListener (this);
}

void HoverAnimator::fadeTo (float target)
{
    // Each fade starts from the current value, so reversing mid-fade carries on smoothly instead
    // of jumping. For example, leaving at 0.6 fades from 0.6 to 0 over the full 150 ms.
    fromAlpha = currentAlpha;
    toAlpha = target;
    fadeStartMs = uiclock::now();
    startTimer (16);
}

void HoverAnimator::timerCallback()
{
    auto* c = component.get();
    if (c == nullptr)
    {
        stopTimer();
        return;
    }
    // Progress is the elapsed time over 150 ms, clamped to 0 to 1. For example, 75 ms into a fade
    // from 0 to 1 gives t = 0.5, and a linear curve writes 0.5.
    const auto t = jlimit (0.0f, 1.0f, (float) uiclock::elapsed (uiclock::now(), fadeStartMs) / 150.0f);
    currentAlpha = fromAlpha + (toAlpha - fromAlpha) * (easing != nullptr ? easing (t) : t);
    // Stored as a double in the component's properties, which is where getHoverAlpha reads it.
    c->getProperties().set (alphaProperty, (double) currentAlpha);
    c->repaint();
    // The timer runs only until the fade completes, so an idle component gets no ticks.
    if (t >= 1.0f)
        stopTimer();
}

HoverAnimatorHolder::HoverAnimatorHolder (Component& c, const char* property, HoverAnimator::Easing easing)
    : animator (new HoverAnimator (c, property, easing))
{
    // Seeding the property with 0 makes the component read as not hovered until its first mouse
    // event, instead of falling back to the caller's flag in getHoverAlpha.
    c.getProperties().set (property, 0.0);
}

void attachHoverAnimator (Component& component)
{
    // A second call on the same component stops here, so a component never gets two animators
    // listening to it.
    if (component.getProperties().contains (animatorProperty))
        return;
    // The var holds the holder by reference count, so the animator is released when the property
    // is removed or the component's properties are destroyed.
    component.getProperties().set (animatorProperty, var (new HoverAnimatorHolder (component)));
}

float getHoverAlpha (Component& component, bool fallbackOn)
{
    // A disabled control, or one inside a disabled parent, shows no hover at all.
    if (! enabledWithParent (component))
        return 0.0f;
    const auto* value = component.getProperties().getVarPointer (alphaProperty);
    // With no animator attached, the caller's own hover flag decides, as fully on or fully off.
    if (value == nullptr)
        return fallbackOn ? 1.0f : 0.0f;
    return jlimit (0.0f, 1.0f, (float) (double) *value);
}

Component* menuParentFor (const PopupMenu::Options& options)
{
    return parentForMenuTarget (options.getTargetComponent(), options.getParentComponent());
}

// ------------------------------------------------------------------------------------------------
ButtonLookAndFeel::ButtonLookAndFeel()
{
    setColour (TextButton::textColourOffId, Colours::white);
    setColour (TextButton::textColourOnId, Colours::white);
}

Colour ButtonLookAndFeel::backgroundFor (Button& button, bool highlighted, bool down)
{
    auto base = StandaloneColours::buttonFill;
    auto hover = StandaloneColours::buttonHover;

    const auto& props = button.getProperties();
    const auto on = button.getToggleState();
    // A button turns red only when its flag matches its toggle state: dangerWhenOn while on,
    // dangerWhenOff while off.
    if (((bool) props.getWithDefault ("dangerWhenOn", false) && on)
        || ((bool) props.getWithDefault ("dangerWhenOff", false) && ! on))
    {
        // orv_danger_alpha sets how far the fill turns red. For example, 0.5 mixes the grey fill
        // and hover halfway toward the danger colours, and 1 (the default) goes all the way.
        const auto s = jlimit (0.0f, 1.0f, (float) (double) props.getWithDefault ("orv_danger_alpha", 1.0));
        base = base.interpolatedWith (StandaloneColours::danger, s);
        hover = hover.interpolatedWith (StandaloneColours::dangerHover, s);
    }

    // The fill blends from base toward hover by the fade value; without an animator, a highlighted
    // or pressed button counts as fully hovered.
    auto colour = base.interpolatedWith (hover, getHoverAlpha (button, highlighted || down));
    if (down)
        colour = colour.brighter (0.04f);
    return colour.withAlpha (enabledAlpha (button));
}

void ButtonLookAndFeel::drawButtonBackground (Graphics& g, Button& button, const Colour&, bool highlighted, bool down)
{
    g.setColour (backgroundFor (button, highlighted, down));
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), 12.0f);
}

void ButtonLookAndFeel::drawButtonText (Graphics& g, TextButton& button, bool, bool)
{
    // Disabled text drops to 0x66, fainter than the background's 0x73.
    g.setColour (Colours::white.withAlpha ((uint8) (enabledWithParent (button) ? 0xFF : 0x66)));
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.drawText (button.getButtonText(), button.getLocalBounds(), Justification::centred, false);
}

// ------------------------------------------------------------------------------------------------
StandaloneMenuLook::StandaloneMenuLook (int inset, int extraWidth) : separatorInset (inset), extraItemWidth (extraWidth) {}

void StandaloneMenuLook::drawPopupMenuBackground (Graphics& g, int width, int height)
{
    g.setColour (StandaloneColours::menuBackground);
    g.fillRoundedRectangle (Rectangle<int> (width, height).toFloat(), 12.0f);
}

bool StandaloneMenuLook::drawItemBase (Graphics& g, const Rectangle<int>& area, bool isSeparator, bool isActive,
                                       bool isHighlighted, const Colour* textColour, Rectangle<int>& itemArea)
{
    if (isSeparator)
    {
        g.setColour (StandaloneColours::buttonHover);
        // A 1 px line across the row's vertical middle, inset on both sides; jmax keeps a narrow
        // menu from producing a negative width.
        g.fillRect (area.getX() + separatorInset, area.getY() + area.getHeight() / 2,
                    jmax (0, area.getWidth() - 2 * separatorInset), 1);
        return false;
    }

    // Items are inset 6 px at the sides and 2 px at top and bottom, so the rounded highlight sits
    // clear of the menu's rounded body.
    itemArea = area.reduced (6, 2);
    if (isHighlighted && isActive)
    {
        g.setColour (StandaloneColours::buttonHover);
        g.fillRoundedRectangle (itemArea.toFloat(), 8.0f);
    }
    auto colour = textColour != nullptr ? *textColour : Colours::white;
    if (! isActive)
        colour = colour.withAlpha ((uint8) 0x66);
    g.setColour (colour);
    g.setFont (makeMontserratMediumFont (15.0f));
    return true;
}

void StandaloneMenuLook::getIdealPopupMenuItemSize (const String& text, bool isSeparator, int standardHeight,
                                                    int& idealWidth, int& idealHeight)
{
    OrvGlobalLNF::getIdealPopupMenuItemSize (text, isSeparator, standardHeight, idealWidth, idealHeight);
    // Heights ignore standardHeight: 10 px for separators, 30 px for items. The base class still
    // sizes the width from the text, and extraItemWidth is then added (42 for settings menus, 34
    // for the file menu).
    idealHeight = isSeparator ? 10 : 30;
    if (! isSeparator)
        idealWidth += extraItemWidth;
}

Font StandaloneMenuLook::getPopupMenuFont() { return makeMontserratMediumFont (15.0f); }

Component* StandaloneMenuLook::getParentComponentForMenuOptions (const PopupMenu::Options& options)
{
    return menuParentFor (options);
}

// Non-opaque, so the corners outside the rounded body stay see-through.
void StandaloneMenuLook::preparePopupMenuWindow (Component& window) { window.setOpaque (false); }

void FileMenuLookAndFeel::drawPopupMenuItem (Graphics& g, const Rectangle<int>& area, bool isSeparator, bool isActive,
                                             bool isHighlighted, bool, bool, const String& text, const String&,
                                             const Drawable*, const Colour* textColour)
{
    Rectangle<int> r;
    // The text sits 10 px further in than the highlight and is left-aligned.
    if (drawItemBase (g, area, isSeparator, isActive, isHighlighted, textColour, r))
        g.drawText (text, r.reduced (10, 0), Justification::centredLeft, true);
}

// ------------------------------------------------------------------------------------------------
SettingsLookAndFeel::SettingsLookAndFeel() : StandaloneMenuLook (10, 42)
{
    using namespace StandaloneColours;
    // The settings card's menus use a 10 px separator inset and 42 px of extra item width, passed
    // to StandaloneMenuLook in the initialiser.
    setColour (ResizableWindow::backgroundColourId, settingsBackground);
    setColour (Label::textColourId, labelText);
    setColour (Label::backgroundColourId, Colours::transparentBlack);
    setColour (TextButton::textColourOffId, Colours::white);
    setColour (TextButton::textColourOnId, Colours::white);
    setColour (ComboBox::backgroundColourId, controlFill);
    setColour (ComboBox::textColourId, Colours::white);
    setColour (ComboBox::outlineColourId, Colours::transparentBlack);
    setColour (ComboBox::focusedOutlineColourId, accent);
    setColour (ComboBox::arrowColourId, Colours::white);
    setColour (PopupMenu::backgroundColourId, menuBackground);
    setColour (PopupMenu::textColourId, Colours::white);
    setColour (PopupMenu::highlightedTextColourId, Colours::white);
    setColour (PopupMenu::highlightedBackgroundColourId, buttonHover);
    setColour (ListBox::backgroundColourId, settingsBackground);
    setColour (ListBox::outlineColourId, Colours::transparentBlack);
    setColour (ScrollBar::trackColourId, buttonHover);
    setColour (ScrollBar::thumbColourId, accent.withAlpha ((uint8) 0xD9));
    setColour (ToggleButton::textColourId, labelText);
    setColour (ToggleButton::tickColourId, accent);
    setColour (ToggleButton::tickDisabledColourId, toggleTickDisabled);
}

void SettingsLookAndFeel::drawScrollbar (Graphics& g, ScrollBar&, int x, int y, int width, int height, bool isVertical,
                                         int thumbStart, int thumbSize, bool, bool)
{
    // A thumb under 1 px means there is nothing to scroll, so nothing is drawn, not even a track.
    if (thumbSize < 1)
        return;
    // The thumb is inset 2 px on every side; jmax keeps a tiny thumb from getting a negative size.
    const auto thumb = isVertical ? Rectangle<int> (x + 2, thumbStart + 2, jmax (0, width - 4), jmax (0, thumbSize - 4))
                                  : Rectangle<int> (thumbStart + 2, y + 2, jmax (0, thumbSize - 4), jmax (0, height - 4));
    g.setColour (StandaloneColours::accent.withAlpha ((uint8) 0xD9));
    g.fillRoundedRectangle (thumb.toFloat(), 3.0f);
}

void SettingsLookAndFeel::drawToggleButton (Graphics& g, ToggleButton& button, bool, bool)
{
    const auto h = button.getHeight();
    // The box is at most 24 px wide and as tall as the button, and the label gets the rest. For
    // example, a 200×24 button gets a 20×20 box at (2,2) and a 16×16 accent fill when on, with the
    // text starting at x = 24.
    const auto b = jmin (button.getWidth(), 24);
    g.setColour (StandaloneColours::controlFill);
    g.fillRoundedRectangle (Rectangle<int> (2, 2, jmax (0, b - 4), jmax (0, h - 4)).toFloat(), 6.0f);
    if (button.getToggleState())
    {
        g.setColour (StandaloneColours::accent);
        g.fillRoundedRectangle (Rectangle<int> (4, 4, jmax (0, b - 8), jmax (0, h - 8)).toFloat(), 4.0f);
    }
    else if (button.isMouseOver (false))
    {
        g.setColour (Colours::white.withAlpha ((uint8) 0x14));
        g.fillRoundedRectangle (Rectangle<int> (3, 3, jmax (0, b - 6), jmax (0, h - 6)).toFloat(), 5.0f);
    }
    g.setColour (button.findColour (ToggleButton::textColourId));
    g.setFont (makeMontserratMediumFont (15.0f));
    g.drawText (button.getButtonText(), Rectangle<int> (b, 0, jmax (0, button.getWidth() - b), h),
                Justification::centredLeft, false);
}

void SettingsLookAndFeel::drawTickBox (Graphics& g, Component& c, float x, float y, float w, float h, bool ticked,
                                       bool, bool, bool)
{
    g.setColour (StandaloneColours::controlFill);
    g.fillRoundedRectangle (x, y, w, h, 6.0f);
    // Uses the same layering as drawToggleButton: an accent fill 2 px in when ticked, otherwise a
    // faint white wash 1 px in while the pointer is over the box.
    if (ticked)
    {
        g.setColour (StandaloneColours::accent);
        g.fillRoundedRectangle (x + 2, y + 2, w - 4, h - 4, 4.0f);
    }
    else if (c.isMouseOver (false))
    {
        g.setColour (Colours::white.withAlpha ((uint8) 0x14));
        g.fillRoundedRectangle (x + 1, y + 1, w - 2, h - 2, 5.0f);
    }
}

void SettingsLookAndFeel::drawPopupMenuItem (Graphics& g, const Rectangle<int>& area, bool isSeparator, bool isActive,
                                             bool isHighlighted, bool isTicked, bool, const String& text,
                                             const String&, const Drawable*, const Colour* textColour)
{
    Rectangle<int> r;
    if (! drawItemBase (g, area, isSeparator, isActive, isHighlighted, textColour, r))
        return;

    // A ticked item (the current choice) shows a dot on the left and gives up as much on the
    // right, so its text stays centred.
    auto textArea = r.reduced (12, 0);
    // For example, a 200 px wide item gives r 188 px (6 px off each side) and textArea 164 px.
    // When ticked, the dot takes the left 18 px and another 18 px come off the right, leaving 128
    // px of centred text.
    if (isTicked)
    {
        const auto column = textArea.removeFromLeft (18).toFloat();
        g.fillEllipse (Rectangle<float> (8.0f, 8.0f).withCentre (column.getCentre()));
        textArea.removeFromRight (18);
    }
    g.drawText (text, textArea, Justification::centred, true);
}

Font SettingsLookAndFeel::getComboBoxFont (ComboBox&) { return makeMontserratMediumFont (15.0f); }
Font SettingsLookAndFeel::getLabelFont (Label&) { return makeMontserratMediumFont (15.0f); }


void SettingsLookAndFeel::drawComboBox (Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                        ComboBox& box)
{
    const auto enabled = enabledWithParent (box);
    // The fill blends toward buttonHover by the fade value; without an animator, a pressed box or
    // a pointer over the box or its children counts as full hover.
    const auto hover = getHoverAlpha (box, isButtonDown || box.isMouseOver (true));
    g.setColour (StandaloneColours::controlFill.interpolatedWith (StandaloneColours::buttonHover, hover)
                     .withAlpha (enabledAlpha (box)));
    g.fillRoundedRectangle (Rectangle<int> (width, height).toFloat(), 12.0f);

    // The accent ring, 1.4 px wide and inset half a pixel, is drawn only while the box itself
    // holds keyboard focus.
    if (box.hasKeyboardFocus (false))
    {
        g.setColour (StandaloneColours::accent);
        g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 12.0f, 1.4f);
    }

    Path arrow;
    // A chevron 10 px wide whose tip is 18 px from the right edge, to the right of the text label,
    // which positionComboBoxText ends 28 px from the right.
    const auto mid = (float) height / 2.0f;
    arrow.startNewSubPath ((float) width - 23.0f, mid - 2.5f);
    arrow.lineTo ((float) width - 18.0f, mid + 3.0f);
    arrow.lineTo ((float) width - 13.0f, mid - 2.5f);
    g.setColour (Colours::white.withAlpha ((uint8) (enabled ? 0xF2 : 0x59)));
    g.strokePath (arrow, PathStrokeType (1.8f, PathStrokeType::curved, PathStrokeType::rounded));
}

void SettingsLookAndFeel::positionComboBoxText (ComboBox& box, Label& label)
{
    // The label starts 8 px in and ends 28 px short of the right edge, so centred text never runs
    // under the arrow.
    label.setBounds (8, 1, box.getWidth() - 36, box.getHeight() - 2);
    label.setFont (makeMontserratMediumFont (15.0f));
    label.setColour (Label::textColourId, Colours::white);
    label.setJustificationType (Justification::centred);
}

PopupMenu::Options SettingsLookAndFeel::getOptionsForComboBoxPopupMenu (ComboBox& box, Label& label)
{
    auto options = OrvGlobalLNF::getOptionsForComboBoxPopupMenu (box, label);
    // Keeps the base options but chooses the menu's parent by the same rule as the other menus, so
    // the combo's list opens inside the window's content.
    return options.withParentComponent (parentForMenuTarget (&box, nullptr));
}

void SettingsLookAndFeel::drawLabel (Graphics& g, Label& label)
{
    // While the label is being edited its editor draws the text, so drawing it here as well would
    // show it twice.
    if (label.isBeingEdited())
        return;
    g.setColour (label.findColour (Label::textColourId));
    g.setFont (makeMontserratMediumFont (15.0f));
    g.drawText (label.getText(), label.getLocalBounds(), label.getJustificationType(), false);
}

int SettingsLookAndFeel::litSegments (float level)
{
    // The level is clamped to 0 to 1 and rounded to the nearest of seven steps. For example, 0.6
    // gives 4.2, so 4 segments; 1.3 clamps to 7.
    return jlimit (0, 7, roundToInt (jlimit (0.0f, 1.0f, level) * 7.0f));
}

void SettingsLookAndFeel::drawLevelMeter (Graphics& g, int width, int height, float level)
{
    const auto lit = litSegments (level);
    // Segments take the meter's height less 2 px. The six 5 px gaps take 30 px of width and the
    // rest is split seven ways. For example, a 100 px meter gets segments 68/7 ≈ 9.71 px wide, one
    // every 14.71 px.
    const auto sh = (float) jmax (0, height - 2);
    const auto sw = (float) (jmax (0, width - 2) - 30) / 7.0f;
    const auto step = sw + 5.0f;
    const auto corner = jmin (0.4f * sh, 0.45f * sw);
    for (int i = 0; i < 7; ++i)
    {
        // Only the seventh segment uses the peak colour, and only when all seven are lit.
        const auto colour = i < lit ? (i == 6 ? StandaloneColours::meterPeak : StandaloneColours::meterLit)
                                    : StandaloneColours::controlFill;
        g.setColour (colour);
        g.fillRoundedRectangle (1.0f + (float) i * step, 1.0f, jmax (0.0f, sw), sh, jmax (0.0f, corner));
    }
}
} // namespace juce::kestrum_standalone
