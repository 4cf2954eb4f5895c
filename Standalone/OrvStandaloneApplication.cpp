#include "OrvStandaloneApplication.h"

#include "PreferredDeviceSetup.h"
#include "QuitSignals.h"
#include "RecordingsFolder.h"
#include "StandaloneSettingsFile.h"

namespace juce::kestrum_standalone
{
OrvStandaloneApplication::OrvStandaloneApplication()
{
    preferredSetup.outputDeviceName = {};
    preferredSetup.inputDeviceName = {};
    preferredSetup.sampleRate = 0;
    preferredSetup.bufferSize = 128;
    preferredSetup.inputChannels.clear();
    preferredSetup.inputChannels.setBit (0);
    preferredSetup.useDefaultInputChannels = false;
    preferredSetup.outputChannels.clear();
    preferredSetup.useDefaultOutputChannels = true;
}

OrvStandaloneApplication::~OrvStandaloneApplication()
{
    pluginHolder.reset();
    mainWindow.reset();
    userSettings.reset();
}

SharedSettingsFile* OrvStandaloneApplication::getUserSettings()
{
    if (userSettings == nullptr)
        userSettings = openUserSettings();
    return userSettings.get();
}

OrvStandalonePluginHolder* OrvStandaloneApplication::getPluginHolder()
{
    if (pluginHolder != nullptr)
        return pluginHolder.get();
    return mainWindow != nullptr ? &mainWindow->getPluginHolder() : nullptr;
}

std::unique_ptr<OrvStandalonePluginHolder> OrvStandaloneApplication::createPluginHolder()
{
    Array<OrvStandalonePluginHolder::PluginInOuts> channels;
    channels.add ({ 1, 2 });
    auto holder = std::make_unique<OrvStandalonePluginHolder> (getUserSettings(), false, String(), &preferredSetup,
                                                               channels, false);
    applyPreferredDeviceSetup (holder->deviceManager, holder->settings.get(), 2);
    return holder;
}

void OrvStandaloneApplication::initialise (const String&)
{
    auto& desktop = Desktop::getInstance();

    if (desktop.getDisplays().displays.isEmpty())
    {
        // No display: the holder alone runs, with the audio device open.
        pluginHolder = createPluginHolder();
        if (const auto notice = getUserSettings()->takeStartupNotice(); notice.message.isNotEmpty())
            Logger::writeToLog (notice.message);
        installQuitSignals();
        return;
    }

    mainWindow = std::make_unique<OrvStandaloneWindow> (
        getApplicationName(),
        LookAndFeel::getDefaultLookAndFeel().findColour (ResizableWindow::backgroundColourId),
        createPluginHolder());
    mainWindow->setVisible (true);

    auto* settings = getUserSettings();
    // A save that fails later is told in the window, once until a save succeeds again; the log
    // has every failure.
    tellFailedSavesInWindow();
    mainWindow->onCloseRequested = [this] { quitTellingFailedSave(); };

    // First run: ask once where takes go. Settings that exist but could not be read are no first run.
    auto askForRecordingsFolder = [window = Component::SafePointer<OrvStandaloneWindow> (mainWindow.get()),
                                   firstRun = ! settings->couldNotBeRead()]
    {
        if (window != nullptr && firstRun && ! window->hasRecordingsFolder()
            && shouldPromptForRecordingsFolder (window->getPluginHolder().settings.get()))
            window->chooseRecordingsFolder ({});
    };

    // Said once, on the start that found a problem; the chooser waits until it is read.
    if (const auto notice = settings->takeStartupNotice(); notice.message.isNotEmpty())
    {
        Logger::writeToLog (notice.message);
        mainWindow->showMessage (notice.title, notice.message, askForRecordingsFolder);
    }
    else
    {
        askForRecordingsFolder();
    }
    installQuitSignals();
}

void OrvStandaloneApplication::installQuitSignals()
{
    // Ctrl-C, SIGTERM and SIGHUP (the terminal closed) quit like a system quit request, so the processor state is saved first.
    // Installed after the audio device is open: an audio client library may set its own.
    // A quit by signal tells a failed save only in the log: no one may be there to read it.
    installQuitSignalHandlers ([]
    {
        if (auto* app = dynamic_cast<OrvStandaloneApplication*> (JUCEApplicationBase::getInstance()))
            app->requestQuit (false);
    });
}

void OrvStandaloneApplication::tellFailedSavesInWindow()
{
    getUserSettings()->onFirstSaveFailure = [this] (const String& message)
    {
        if (mainWindow != nullptr)
            mainWindow->showMessage ("Settings not saved", message);
    };
}

void OrvStandaloneApplication::systemRequestedQuit()
{
    requestQuit (true);
}

void OrvStandaloneApplication::requestQuit (bool tellFailedSave)
{
    // The state is stored and saved on the way out, by quitTellingFailedSave or shutdown.
    const auto numModal = ModalComponentManager::getInstance()->getNumModalComponents();
    if (numModal == 0)
    {
        if (tellFailedSave)
            quitTellingFailedSave();
        else
            quit();
        return;
    }

    for (int i = numModal; --i >= 0;)
        if (auto* modal = ModalComponentManager::getInstance()->getModalComponent (i))
            modal->exitModalState (0);

    Timer::callAfterDelay (100, [tellFailedSave]
    {
        if (auto* app = dynamic_cast<OrvStandaloneApplication*> (JUCEApplicationBase::getInstance()))
            app->requestQuit (tellFailedSave);
    });
}

void OrvStandaloneApplication::quitTellingFailedSave()
{
    if (mainWindow == nullptr || userSettings == nullptr)
    {
        quit();
        return;
    }

    // Everything the window and its device would write as they go is put in and saved now, while
    // there still is a window to tell a failure in.
    storeStateInSettings();
    bool untold = false;
    userSettings->onFirstSaveFailure = [&untold] (const String&) { untold = true; };
    userSettings->saveMergedIfNeeded();
    tellFailedSavesInWindow();

    if (! untold)
        quit();
    else
        mainWindow->showMessage ("Settings not saved", userSettings->describeSaveFailureAtQuit(), [] { JUCEApplicationBase::quit(); });
}

void OrvStandaloneApplication::storeStateInSettings()
{
    for (auto* holder : { pluginHolder.get(), mainWindow != nullptr ? &mainWindow->getPluginHolder() : nullptr })
    {
        if (holder != nullptr)
        {
            holder->savePluginState();
            holder->saveAudioDeviceState();
        }
    }
    if (mainWindow != nullptr)
        mainWindow->storeWindowPosition();
}

void OrvStandaloneApplication::shutdown()
{
    // Everything is saved before the audio device is closed: closing it can hang (a JACK server
    // that stopped answering), and a second quit signal must then still end the program.
    storeStateInSettings();
    if (userSettings != nullptr)
    {
        // Only while the save runs, quit signals are taken and ignored: a closing terminal may
        // send a second one. A save that fails here only goes to the log: the window is going.
        installQuitSignalHandlers ({});
        userSettings->onFirstSaveFailure = nullptr;
        if (! userSettings->saveMergedIfNeeded())
            Logger::writeToLog ("Kestrum: settings changed since the last save are lost.");
    }
    removeQuitSignalHandlers();
    pluginHolder.reset();
    mainWindow.reset();
}
} // namespace juce::kestrum_standalone
