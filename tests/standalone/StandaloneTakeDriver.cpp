// The standalone application, started as the program starts, that records one take by itself:
// once the file "go" appears in $HOME it records for the given milliseconds (argument 1, default
// 1500), stops, writes the outcome to $HOME/take-result and quits as the system would ask it to.
// With "switch-driver" (argument 2) it first changes the driver to ALSA and back to JACK as the
// settings card does, then presses RESET AUDIO, and creates $HOME/switched.
// With "reset-on-request" (argument 2) it records nothing and runs until it is asked to quit: each
// time the file "reset" appears in $HOME it presses RESET AUDIO, removes the file and creates
// $HOME/reset-done.
#include "Standalone/AudioDeviceSelectorHandlers.h"
#include "Standalone/OrvStandaloneApplication.h"
#include "Standalone/PreferredDeviceSetup.h"
#include "processor/KestrumAmpAudioProcessor.h"

namespace
{
using juce::kestrum_standalone::OrvStandaloneApplication;

class TakeDriver final : public OrvStandaloneApplication, private juce::Timer
{
public:
    void initialise (const juce::String& commandLine) override
    {
        OrvStandaloneApplication::initialise (commandLine);
        takeLength = commandLine.getIntValue() > 0 ? commandLine.getIntValue() : 1500;
        switchDriverFirst = commandLine.contains ("switch-driver");
        resetOnRequest = commandLine.contains ("reset-on-request");
        startedAt = juce::Time::getMillisecondCounter();
        startTimer (10);
    }

private:
    static juce::File home() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

    void finish (const juce::String& outcome)
    {
        stopTimer();
        home().getChildFile ("take-result").replaceWithText (outcome);
        setApplicationReturnValue (outcome.startsWith ("saved") ? 0 : 1);
        systemRequestedQuit();
    }

    void timerCallback() override
    {
        auto* holder = getPluginHolder();
        if (resetOnRequest)
        {
            if (holder != nullptr && home().getChildFile ("reset").exists())
            {
                home().getChildFile ("reset").deleteFile();
                juce::kestrum_standalone::AudioDeviceSelectorHandlers card (holder->deviceManager, holder->settings.get(), 1, 2);
                card.resetAudio();
                home().getChildFile ("reset-done").create();
            }
            return;
        }

        const auto elapsed = juce::Time::getMillisecondCounter() - startedAt;
        if (holder == nullptr || elapsed > 30000)
            return finish ("timeout");

        if (switchDriverFirst)
        {
            switchDriverFirst = false;
            juce::kestrum_standalone::AudioDeviceSelectorHandlers card (holder->deviceManager, holder->settings.get(), 1, 2);
            card.driverChosen ("ALSA");
            card.driverChosen ("JACK");
            card.resetAudio();
            card.driverChosen ("ALSA");
            card.driverChosen ("JACK");
            home().getChildFile ("switched").create();
        }

        if (! recording && ! done && home().getChildFile ("go").exists() && soundHasSettled (*holder))
        {
            holder->onRecordingSaved = [this] (int take) { finish ("saved " + juce::String (take)); };
            holder->onRecordingError = [this] (const juce::String& e) { finish ("error " + e); };
            const auto folder = getUserSettings()->getValue (juce::kestrum_standalone::settingsKeys::recordingsFolderPath);
            if (auto error = holder->startRecording (juce::File (folder)); error.isNotEmpty())
                return finish ("error " + error);
            recording = true;
            recordingSince = juce::Time::getMillisecondCounter();
        }
        else if (recording && juce::Time::getMillisecondCounter() - recordingSince >= (juce::uint32) takeLength)
        {
            recording = false;
            done = true;
            holder->stopRecording (true, {});
        }
    }

    // The factory default loads on the processor's first tick and its cabinets crossfade in: a take
    // started before that would record the sound changing under the clicks.
    bool soundHasSettled (juce::kestrum_standalone::OrvStandalonePluginHolder& holder)
    {
        auto* processor = dynamic_cast<KestrumAmpAudioProcessor*> (holder.processor.get());
        if (processor == nullptr || ! (processor->defaultPresetTried.load() || processor->stateWasSet.load()))
            return false;
        if (settledSince == 0)
            settledSince = juce::Time::getMillisecondCounter();
        return juce::Time::getMillisecondCounter() - settledSince >= 500;
    }

    juce::uint32 settledSince = 0;
    int takeLength = 1500;
    juce::uint32 startedAt = 0, recordingSince = 0;
    bool recording = false, done = false, switchDriverFirst = false, resetOnRequest = false;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new TakeDriver(); }

JUCE_MAIN_FUNCTION_DEFINITION
