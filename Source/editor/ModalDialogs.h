#pragma once

#include "kit/HoverFadeButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The editor's own modal message dialogs: a rounded card in the middle of a dimmed host.

// Paints the dialog card.
class OrvDravoDialogCard : public juce::Component
{
public:
    OrvDravoDialogCard();
    void paint (juce::Graphics&) override;
};

// A card the dialog host can drive from the keyboard: Return submits, Escape cancels.
class OrvDravoModalContent : public OrvDravoDialogCard
{
public:
    virtual bool acceptsReturnKey() { return true; }
    virtual void submit() {}
    virtual void cancel() {}
};

// The dialog's one button: a dark rounded body that fades to the accent colour under the mouse.
class OrvDialogButton : public HoverFadeButton<juce::Button>
{
public:
    OrvDialogButton (const juce::String& buttonText, juce::Font font);

    bool keyPressed (const juce::KeyPress&) override { return false; }
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::Font font;
};

// Brand, title, message and one button. Return, Escape and the button all confirm: the dialog
// closes first, then onOk runs, in a later turn of the message loop than the key or click.
class OrvDravoOkDialogContent : public OrvDravoModalContent
{
public:
    OrvDravoOkDialogContent (juce::String title, juce::String message, std::function<void()> onClose,
                             std::function<void()> onOk, juce::String buttonText);

    void resized() override;
    bool acceptsReturnKey() override { return true; }
    void submit() override { button.triggerClick(); }
    void cancel() override { button.triggerClick(); }

    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getMessageLabel() noexcept { return messageLabel; }
    OrvDialogButton& getButton() noexcept { return button; }

private:
    juce::String title, message;
    juce::Label brandLabel, titleLabel, messageLabel;
    std::function<void()> onClose, onOk;
    OrvDialogButton button;
};

// Scrollbars, text editors, menus and labels of the dialogs.
class OrvDravoDialogLookAndFeel : public juce::LookAndFeel_V4
{
public:
    OrvDravoDialogLookAndFeel();

    // The shared instance, created on first use and kept to process exit.
    static OrvDravoDialogLookAndFeel& instance();

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth() override { return 10; }
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getLabelFont (juce::Label&) override;

private:
    juce::Colour accent;
};

// Removes the look-and-feel set on the component and on every descendant, depth first.
void clearLookAndFeelRecursively (juce::Component& component);
