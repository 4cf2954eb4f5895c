#pragma once

#include "kit/DialogLayer.h"
#include "kit/DialogReturnKey.h"
#include "kit/WrappedMessageText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvStandaloneStartup
{
// A 150 ms S-curve hover fade kept in "orv_startup_hover_alpha".
void attachStartupHoverAnimator (juce::Component& component);
// 0 when disabled; else the fade value, or (without one) 1 while the pointer is over it.
float getStartupHoverAlpha (juce::Component& component);

class StartupButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    juce::Font getTextButtonFont (juce::TextButton&, int) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override;
};

// The standalone's message box: a dimmed overlay over the whole window content with a centred
// card (title, message, OK). An ordinary child, not a modal loop: it blocks clicks by covering.
// It never removes itself; onClose tells the owner. Return and Escape answer it; Tab stays in it.
class BrandedOkDialog : public juce::Component, public DialogLayer
{
public:
    BrandedOkDialog (const juce::String& title, const juce::String& message, std::function<void()> onClose);
    ~BrandedOkDialog() override;

    struct Layout
    {
        juce::Rectangle<int> card, title, message, okButton;
    };
    // The card for a message of the usual height; a taller message (messageHeight) makes the
    // card taller, as far as the content leaves 16 px above and below it.
    static Layout layoutFor (int width, int height, int messageHeight = 0);

    const Layout& getLayout() const noexcept { return layout; }
    const WrappedMessage& getWrappedMessage() const noexcept { return wrapped; }

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void resized() override;
    void focusDialog() override { grabKeyboardFocus(); }

    juce::TextButton& getOkButton() { return okButton; }

private:
    juce::String title, message;
    std::function<void()> onClose;
    StartupButtonLookAndFeel buttonLookAndFeel;
    juce::TextButton okButton { "OK" };
    Layout layout;
    WrappedMessage wrapped;
    DialogReturnKey returnKeyGate;

    JUCE_DECLARE_NON_COPYABLE (BrandedOkDialog)
};
} // namespace orvStandaloneStartup
