#include "OrvStandaloneWindow.h"

namespace juce::kestrum_standalone
{
OrvStandaloneWindow::OrvStandaloneWindow (const String& title, Colour backgroundColour,
                                          std::unique_ptr<OrvStandalonePluginHolder> holder)
    : DocumentWindow (title, backgroundColour, DocumentWindow::minimiseButton | DocumentWindow::closeButton),
      pluginHolder (std::move (holder))
{
    setUsingNativeTitleBar (true);
    setResizable (false, false);

    if (auto* processor = pluginHolder->processor.get())
    {
        if (auto* editor = processor->hasEditor() ? processor->createEditorIfNeeded() : nullptr)
            setContentOwned (editor, true);
        else
            setContentOwned (new GenericAudioProcessorEditor (*processor), true);
    }

    centreWithSize (getWidth(), getHeight());
}

OrvStandaloneWindow::~OrvStandaloneWindow()
{
    // The editor goes before the processor it shows.
    clearContentComponent();
    pluginHolder.reset();
}

void OrvStandaloneWindow::closeButtonPressed()
{
    pluginHolder->savePluginState();
    JUCEApplicationBase::quit();
}
} // namespace juce::kestrum_standalone
