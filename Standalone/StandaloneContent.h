#pragma once

#include "BrandedOkDialog.h"
#include "StandaloneBanner.h"
#include "StandaloneSettingsComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace juce::kestrum_standalone
{
class OrvStandaloneWindow;

// The window's one content: the banner over the processor's editor, with the settings card and
// the message dialog as overlays. Children bottom to top: editor, banner, settings host, dialog.
class StandaloneContent : public Component, private ComponentListener
{
public:
    using Banner = StandaloneBanner;

    explicit StandaloneContent (OrvStandaloneWindow& window);
    ~StandaloneContent() override;

    void resized() override;
    // afterClose runs once the user has closed the dialog.
    void showMessageDialog (const String& title, const String& message, std::function<void()> afterClose = {});
    void setSettingsVisible();
    void closeSettings();

    Banner& getBanner() { return banner; }
    AudioProcessorEditor* getEditor() { return editor.get(); }
    StandaloneSettingsHost* getSettingsHost() { return settingsHost.get(); }
    orvStandaloneStartup::BrandedOkDialog* getMessageDialog() { return messageDialog.get(); }

    static constexpr int bannerHeight = StandaloneBanner::height;

private:
    void componentMovedOrResized (Component&, bool wasMoved, bool wasResized) override;
    void followEditor();
    void focusTopmostDialogOrEditor();

    OrvStandaloneWindow& window;
    Banner banner;
    std::unique_ptr<AudioProcessorEditor> editor;
    std::unique_ptr<StandaloneSettingsHost> settingsHost;
    std::unique_ptr<orvStandaloneStartup::BrandedOkDialog> messageDialog;
    bool resizingEditor = false;

    JUCE_DECLARE_NON_COPYABLE (StandaloneContent)
};
} // namespace juce::kestrum_standalone
