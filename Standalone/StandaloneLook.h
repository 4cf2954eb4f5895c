#pragma once

#include "kit/OrvGlobalLNF.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::kestrum_standalone
{
// The standalone's own dark palette, apart from the editor's.
namespace StandaloneColours
{
extern const Colour bannerBackground, textPrimary, settingsBackground, settingsDivider, buttonFill,
    buttonHover, controlFill, accent, danger, dangerHover, meterLit, meterPeak, labelText,
    toggleTickDisabled, menuBackground;
}

// Fades "orv_hover_alpha" linearly toward 1 while the pointer is over the component (or a child)
// and toward 0 after it leaves, over 150 ms, ticking every 16 ms only while a fade runs.
class HoverAnimator : public ReferenceCountedObject, public MouseListener, public Timer
{
public:
    // The curve from 0 to 1 over the fade's time; linear unless given.
    using Easing = float (*) (float t);

    explicit HoverAnimator (Component& component, const char* alphaProperty = "orv_hover_alpha",
                            Easing easing = nullptr);
    ~HoverAnimator() override;

    void mouseEnter (const MouseEvent&) override { fadeTo (1.0f); }
    void mouseExit (const MouseEvent&) override { fadeTo (0.0f); }
    void timerCallback() override;

private:
    void fadeTo (float target);

    WeakReference<Component> component;
    const char* alphaProperty;
    Easing easing;
    float currentAlpha = 0, fromAlpha = 0, toAlpha = 0;
    uint32 fadeStartMs = 0;
};

// Kept in a property of the component ("orv_hover_animator"), so the animator goes with its properties.
class HoverAnimatorHolder : public DynamicObject
{
public:
    explicit HoverAnimatorHolder (Component& component, const char* alphaProperty = "orv_hover_alpha",
                                  HoverAnimator::Easing easing = nullptr);
    HoverAnimator& getAnimator() { return *animator; }

private:
    ReferenceCountedObjectPtr<HoverAnimator> animator;
};

// A 150 ms linear hover fade kept in the component's "orv_hover_alpha" property; at most one per
// component, living as long as the component's properties.
void attachHoverAnimator (Component& component);
// 0 for a disabled component (or parent); else the fade value, or fallbackOn when none is attached.
float getHoverAlpha (Component& component, bool fallbackOn);

// Text buttons: grey, or red while "dangerWhenOn"/"dangerWhenOff" applies (scaled by "orv_danger_alpha").
class ButtonLookAndFeel : public Orvane::presets::OrvGlobalLNF
{
public:
    ButtonLookAndFeel();
    void drawButtonBackground (Graphics&, Button&, const Colour&, bool highlighted, bool down) override;
    void drawButtonText (Graphics&, TextButton&, bool highlighted, bool down) override;

    // The fill drawn for a button in its current state (what drawButtonBackground paints).
    static Colour backgroundFor (Button& button, bool highlighted, bool down);
};

// Menus open inside the window's content, not as desktop windows.
Component* menuParentFor (const PopupMenu::Options& options);

// The menus' shared look: a rounded dark body, 30 px items with a rounded highlight, thin separators.
class StandaloneMenuLook : public Orvane::presets::OrvGlobalLNF
{
public:
    StandaloneMenuLook (int separatorInset, int extraItemWidth);

    void drawPopupMenuBackground (Graphics&, int width, int height) override;
    void getIdealPopupMenuItemSize (const String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    Font getPopupMenuFont() override;
    Component* getParentComponentForMenuOptions (const PopupMenu::Options&) override;
    void preparePopupMenuWindow (Component&) override;
    int getPopupMenuBorderSize() override { return 0; }

protected:
    // Draws a separator, or an item's highlight and sets the colour and area for its text; false
    // for a separator (nothing left to draw).
    bool drawItemBase (Graphics&, const Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                       const Colour* textColour, Rectangle<int>& itemArea);

private:
    int separatorInset, extraItemWidth;
};

class FileMenuLookAndFeel : public StandaloneMenuLook
{
public:
    FileMenuLookAndFeel() : StandaloneMenuLook (12, 34) {}
    void drawPopupMenuItem (Graphics&, const Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const String& text,
                            const String& shortcutKeyText, const Drawable* icon, const Colour* textColour) override;
};

// Everything on the settings card.
class SettingsLookAndFeel : public StandaloneMenuLook
{
public:
    SettingsLookAndFeel();

    void drawButtonBackground (Graphics& g, Button& b, const Colour& c, bool h, bool d) override
    {
        buttons.drawButtonBackground (g, b, c, h, d);
    }
    void drawButtonText (Graphics& g, TextButton& b, bool h, bool d) override { buttons.drawButtonText (g, b, h, d); }

    void drawScrollbar (Graphics&, ScrollBar&, int x, int y, int width, int height, bool isVertical,
                        int thumbStart, int thumbSize, bool over, bool down) override;
    int getDefaultScrollbarWidth() override { return 10; }
    void drawToggleButton (Graphics&, ToggleButton&, bool highlighted, bool down) override;
    void drawTickBox (Graphics&, Component&, float x, float y, float w, float h, bool ticked, bool enabled,
                      bool highlighted, bool down) override;
    void drawPopupMenuItem (Graphics&, const Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const String& text,
                            const String& shortcutKeyText, const Drawable* icon, const Colour* textColour) override;
    void drawComboBox (Graphics&, int width, int height, bool isButtonDown, int, int, int, int, ComboBox&) override;
    Font getComboBoxFont (ComboBox&) override;
    void positionComboBoxText (ComboBox&, Label&) override;
    PopupMenu::Options getOptionsForComboBoxPopupMenu (ComboBox&, Label&) override;
    void drawLabel (Graphics&, Label&) override;
    Font getLabelFont (Label&) override;
    void drawLevelMeter (Graphics&, int width, int height, float level) override;

    // How many of the meter's seven segments a level lights.
    static int litSegments (float level);

private:
    ButtonLookAndFeel buttons;
};
} // namespace juce::kestrum_standalone
