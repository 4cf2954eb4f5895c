#pragma once

#include "OrvStandalonePluginHolder.h"
#include "OrvStandaloneWindow.h"
#include "StandaloneSettingsFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::kestrum_standalone
{
// The standalone program: fixes where the settings live and the preferred device setup, creates the
// plug-in holder (with the main window when there is a display) and orders quitting and shutdown so
// that processor state, device state and window position reach the settings file.
class OrvStandaloneApplication : public JUCEApplication
{
public:
    OrvStandaloneApplication();
    ~OrvStandaloneApplication() override;

    const String getApplicationName() override { return "Kestrum"; }
    const String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const String&) override {}
    void systemRequestedQuit() override;

    // Creates a holder on the user's settings and brings its device into the preferred setup.
    std::unique_ptr<OrvStandalonePluginHolder> createPluginHolder();

    // The running holder: the window's, or the headless one.
    OrvStandalonePluginHolder* getPluginHolder();
    SharedSettingsFile* getUserSettings();

private:
    void installQuitSignals();
    void tellFailedSavesInWindow();
    // Quits once nothing modal is left. When told to, a failed save of the settings is shown in
    // the window first and the quit waits for its OK.
    void requestQuit (bool tellFailedSave);
    void quitTellingFailedSave();
    // Puts the processor state, the device setup and the window position into the settings.
    void storeStateInSettings();

    std::unique_ptr<SharedSettingsFile> userSettings;
    AudioDeviceManager::AudioDeviceSetup preferredSetup;
    std::unique_ptr<OrvStandaloneWindow> mainWindow;
    std::unique_ptr<OrvStandalonePluginHolder> pluginHolder;
};
} // namespace juce::kestrum_standalone
