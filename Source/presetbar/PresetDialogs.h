#pragma once

#include "kit/DialogLayer.h"
#include "kit/DialogReturnKey.h"
#include "kit/HoverFadeButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Orvane::presets
{
// Dims its parent, swallows clicks outside its dialog, keeps Tab inside it, and owns the dialog.
class ModalOverlay : public juce::Component, public DialogLayer
{
public:
    ModalOverlay();
    ~ModalOverlay() override;

    void setDialog (std::unique_ptr<juce::Component> dialog, juce::Component* focusTarget);
    juce::Component* getDialog() const noexcept { return dialog.get(); }

    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusDialog() override;

private:
    std::unique_ptr<juce::Component> dialog;
    juce::Component::SafePointer<juce::Component> focusTarget;
};

// The dialog card with its "Orvane  |" header and the title.
class OrvDialogBase : public juce::Component
{
public:
    explicit OrvDialogBase (const juce::String& title);

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyStateChanged (bool isKeyDown) override;

    juce::Label& getTitleLabel() noexcept { return titleLabel; }

protected:
    juce::String title;
    juce::Label headerLabel, titleLabel;
    DialogReturnKey returnKeyGate;
};

// A rounded button that fades from dark to the accent under the mouse.
class DialogButton : public HoverFadeButton<juce::TextButton>
{
public:
    explicit DialogButton (const juce::String& text);

    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;
};

class OrvNamePrompt : public OrvDialogBase
{
public:
    class FocusTextEditor : public juce::TextEditor
    {
    public:
        std::function<void()> onFocusGained, onFocusLost;
        void focusGained (FocusChangeType) override;
        void focusLost (FocusChangeType) override;
        // A single-line field leaves Return to the prompt, which reads the name at once: the
        // field's own Return is posted, and a key typed after it would join the name.
        bool keyPressed (const juce::KeyPress&) override;
    };

    class EditorBg : public juce::Component
    {
    public:
        bool focused = false;
        void paint (juce::Graphics&) override;
    };

    OrvNamePrompt (const juce::String& title, const juce::String& message, const juce::String& defaultText,
                   std::function<void (const juce::String&)> onConfirm, std::function<void()> onCancel);

    void parentHierarchyChanged() override;
    void resized() override;
    // Return and Escape answer the prompt, also when Tab has taken the focus off the field.
    bool keyPressed (const juce::KeyPress&) override;

    FocusTextEditor& getTextField() noexcept { return field; }
    EditorBg& getFieldBackground() noexcept { return fieldBackground; }
    DialogButton& getSaveButton() noexcept { return saveButton; }
    DialogButton& getCancelButton() noexcept { return cancelButton; }
    juce::Label& getMessageLabel() noexcept { return messageLabel; }

private:
    void confirm();

    std::function<void (const juce::String&)> onConfirm;
    std::function<void()> onCancel;
    juce::String offeredText;
    bool singleLine = true;
    juce::Label messageLabel;
    EditorBg fieldBackground;
    FocusTextEditor field;
    DialogButton saveButton { "SAVE" }, cancelButton { "CANCEL" };
    bool focusRequested = false;
};

class OrvOK : public OrvDialogBase
{
public:
    OrvOK (const juce::String& title, const juce::String& message, std::function<void()> onOk, const juce::String& buttonText);

    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    const juce::String& getMessage() const noexcept { return message; }
    DialogButton& getButton() noexcept { return button; }

private:
    std::function<void()> onOk;
    juce::String message;
    DialogButton button;
};

class OrvConfirm : public OrvDialogBase
{
public:
    OrvConfirm (const juce::String& title, const juce::String& message, std::function<void()> onConfirm,
                std::function<void()> onCancel, const juce::String& confirmText, const juce::String& cancelText);

    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    const juce::String& getMessage() const noexcept { return message; }
    DialogButton& getConfirmButton() noexcept { return confirmButton; }
    DialogButton& getCancelButton() noexcept { return cancelButton; }

private:
    std::function<void()> onConfirm, onCancel;
    juce::String message;
    DialogButton confirmButton, cancelButton;
};

// Each shows its dialog over parent in a new overlay that closes itself after the first answer;
// a second answer (a fast double click, a key during the close) runs nothing.
void showPresetNamePrompt (juce::Component& parent, const juce::String& title, const juce::String& message,
                           const juce::String& defaultText, std::function<void (const juce::String&)> onConfirm,
                           std::function<void()> onCancel);
void showPresetConfirm (juce::Component& parent, const juce::String& title, const juce::String& message,
                        std::function<void()> onConfirm, std::function<void()> onCancel, const juce::String& confirmText,
                        const juce::String& cancelText);
void showPresetMessage (juce::Component& parent, const juce::String& title, const juce::String& message,
                        std::function<void()> onOk, const juce::String& buttonText);

// How the preset flows show their dialogs; tests put a recorder in its place.
class DialogPresenter
{
public:
    virtual ~DialogPresenter() = default;
    virtual void showNamePrompt (juce::Component& parent, const juce::String& title, const juce::String& message,
                                 const juce::String& defaultText, std::function<void (const juce::String&)> onConfirm,
                                 std::function<void()> onCancel) = 0;
    virtual void showConfirm (juce::Component& parent, const juce::String& title, const juce::String& message,
                              std::function<void()> onConfirm, std::function<void()> onCancel, const juce::String& confirmText,
                              const juce::String& cancelText) = 0;
    virtual void showMessage (juce::Component& parent, const juce::String& title, const juce::String& message,
                              std::function<void()> onOk, const juce::String& buttonText) = 0;
};

// The presenter that shows the dialogs above.
DialogPresenter& getOverlayDialogPresenter();
} // namespace Orvane::presets
