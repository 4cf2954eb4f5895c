#pragma once

#include "KestrumAmpAudioProcessorEditor.h"
#include "ModalDialogs.h"
#include "kit/DialogLayer.h"
#include "kit/DialogReturnKey.h"

// Dims the whole editor behind a modal dialog, swallows every click, hands Return and Escape to
// its content and keeps Tab inside.
class KestrumAmpAudioProcessorEditor::DialogHost : public juce::Component, public DialogLayer
{
public:
    explicit DialogHost (std::unique_ptr<juce::Component> content = {});

    void setContent (std::unique_ptr<juce::Component> newContent);
    juce::Component* getContent() const noexcept { return content.get(); }

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusDialog() override { grabKeyboardFocus(); }

    std::function<void()> closeAction;

private:
    std::unique_ptr<juce::Component> content;
    DialogReturnKey returnKeyGate;
};

// Transparent, full-editor catcher behind the tuner overlay: a click outside the card closes it.
class KestrumAmpAudioProcessorEditor::OverlayClickCatcher : public juce::Component
{
public:
    explicit OverlayClickCatcher (std::function<void()> onClick);
    void mouseDown (const juce::MouseEvent&) override;

private:
    std::function<void()> callback;
};
