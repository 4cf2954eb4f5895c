/*
 * Owns a KestrumAmpAudioProcessor, by default prepared for two inputs and two outputs at 48 kHz
 * and 512-sample blocks. A test opens the editor either bare or as a desktop window, reads and
 * writes parameters by id, and the destructor tears the editor down before releasing the
 * processor.
 */
#pragma once

#include "editor/KestrumAmpAudioProcessorEditor.h"
#include "processor/KestrumAmpAudioProcessor.h"
#include "support/MessageLoop.h"
#include "support/WindowManager.h"

#include <memory>

namespace kestrum::test
{
// A prepared processor and its editor, the editor optionally in a real window (under Xvfb).
struct EditorRig
{
    explicit EditorRig (bool prepared = true)
    {
        if (prepared)
        {
            processor.setPlayConfigDetails (2, 2, 48000.0, 512);
            processor.prepareToPlay (48000.0, 512);
        }
    }

    ~EditorRig()
    {
        // The editor was built on this processor, so it goes before releaseResources runs.
        editor.reset();
        processor.releaseResources();
    }

    KestrumAmpAudioProcessorEditor& open()
    {
        // A second open destroys the previous editor and replaces it.
        editor = std::make_unique<KestrumAmpAudioProcessorEditor> (processor);
        return *editor;
    }

    KestrumAmpAudioProcessorEditor& openInWindow()
    {
        ensureWindowManager();
        open();
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        editor->toFront (true);
        // Waits at most 2000 ms and returns the editor whether or not it is showing by then.
        runMessageLoopUntil ([this] { return editor->isShowing(); }, 2000);
        return *editor;
    }

    void setParameter (const juce::String& id, float plainValue)
    {
        auto* p = processor.apvts.getParameter (id);
        // setValueNotifyingHost takes a normalized 0 to 1 value, so the plain value is converted
        // first.
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    float value (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }

    KestrumAmpAudioProcessor processor;
    std::unique_ptr<KestrumAmpAudioProcessorEditor> editor;
};
} // namespace kestrum::test
