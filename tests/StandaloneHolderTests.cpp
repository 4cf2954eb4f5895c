#include "Standalone/StoredStateText.h"
#include "editor/KestrumAmpAudioProcessorEditor.h"
#include "support/AllocationCounter.h"
#include "support/ScopedTempHome.h"
#include "support/StandaloneHolderRig.h"
#include "tuner/TunerComponent.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

using namespace juce::kestrum_standalone;
using kestrum::test::StandaloneHolderRig;

namespace
{
float peakOf (const std::vector<std::vector<float>>& channels)
{
    float peak = 0.0f;
    for (auto& ch : channels)
        for (auto v : ch)
            peak = std::max (peak, std::abs (v));
    return peak;
}
} // namespace

TEST (StandaloneHolder, MutesTheInputUntilSwitchedLiveWhateverTheBlockLength)
{
    StandaloneHolderRig rig;
    auto& holder = rig.create();
    auto& device = rig.device();
    ASSERT_EQ (device.getCurrentBufferSizeSamples(), 128);
    EXPECT_TRUE ((bool) holder.getMuteInputValue().getValue()) << "first start is muted";

    // Muted: the processor hears silence, also for blocks far longer than the device started with
    // (JACK may deliver those without a restart) and longer than the silence prepared ahead.
    for (int block : { 128, 1024, 20000, 128 })
    {
        const auto out = device.pump (StandaloneHolderRig::toneBlock (0, block, 0.9f), block);
        EXPECT_LT (peakOf (out), 1.0e-3f) << block << "-sample block";
    }

    // Once the long block has been seen, a muted long block allocates nothing in the holder.
    auto input = StandaloneHolderRig::toneBlock (1, 20000, 0.9f);
    std::vector<std::vector<float>> output (2, std::vector<float> (20000));
    kestrum::test::RealTimeTally tally;
    tally.measure ([&] { device.pumpInto (input, output, 20000); });
    EXPECT_EQ (tally.allocations, 0u);

    holder.getMuteInputValue() = false;
    kestrum::test::deliverPostedMessages(); // Value listeners hear of it asynchronously
    float livePeak = 0.0f;
    for (int b = 0; b < 40; ++b)
        livePeak = std::max (livePeak, peakOf (device.pump (StandaloneHolderRig::toneBlock (b, 128, 0.5f), 128)));
    EXPECT_GT (livePeak, 0.01f);
}

TEST (StandaloneHolder, KeepsDeviceMuteAndProcessorStateInTheSettings)
{
    StandaloneHolderRig rig;
    {
        auto& holder = rig.create();
        holder.getMuteInputValue() = false;
        auto setup = holder.deviceManager.getAudioDeviceSetup();
        setup.bufferSize = 256;
        ASSERT_EQ (holder.deviceManager.setAudioDeviceSetup (setup, true), "");
        rig.safeMode().setValueNotifyingHost (1.0f);
        holder.savePluginState();
        rig.holder.reset(); // saves the device state
    }

    auto audioSetup = rig.settings.getXmlValue ("audioSetup");
    ASSERT_NE (audioSetup, nullptr);
    EXPECT_EQ (audioSetup->getTagName(), "DEVICESETUP");
    EXPECT_EQ (rig.settings.getValue ("shouldMuteInput"), "0");
    ASSERT_TRUE (decodeStoredState (rig.settings.getValue ("filterState")).has_value());

    auto& again = rig.create();
    EXPECT_FALSE ((bool) again.getMuteInputValue().getValue());
    EXPECT_EQ (rig.device().getCurrentBufferSizeSamples(), 256);
    EXPECT_TRUE (rig.safeModeOn());
}

TEST (StandaloneHolder, IgnoresAStoredStateThatDoesNotDecodeCleanly)
{
    juce::MemoryBlock sample;
    sample.append ("state bytes", 11);
    const auto valid = sample.toBase64Encoding();
    const auto payload = valid.fromFirstOccurrenceOf (".", false, false);

    struct Case { juce::String text; bool usable; };
    const Case cases[] = {
        { valid, true },
        { "", false },
        { "no dot at all", false },
        { "0.", false },
        { "-5." + payload, false },
        { "99999999999." + payload, false },         // count far beyond the characters
        { "4." + payload, false },                   // more characters than the count needs
        { "40." + payload, false },                  // fewer
        { "11." + payload.replaceSection (3, 1, "#"), false },
        { " 11." + payload, false },
    };
    for (const auto& c : cases)
    {
        const auto decoded = decodeStoredState (c.text);
        EXPECT_EQ (decoded.has_value(), c.usable) << c.text;
        if (decoded.has_value())
        {
            EXPECT_EQ (*decoded, sample);
        }
    }

    // A hostile value in the settings file: the holder starts and keeps its construction state.
    StandaloneHolderRig rig;
    rig.settings.setValue ("filterState", "2147483647." + payload);
    rig.create();
    EXPECT_FALSE (rig.safeModeOn());
}

TEST (StandaloneHolder, OpensThePreferredSetupWhenTheStoredDeviceSetupNestsTooDeep)
{
    // As the settings file stores it: one line of text, here nested far beyond any device setup.
    StandaloneHolderRig rig;
    rig.settings.setValue ("audioSetup", "<DEVICESETUP bufferSize=\"256\">" + juce::String::repeatedString ("<a>", 40000)
                                             + juce::String::repeatedString ("</a>", 40000) + "</DEVICESETUP>");
    rig.create();
    EXPECT_EQ (rig.device().getCurrentBufferSizeSamples(), 128);
}

TEST (StandaloneHolder, SavesAndLoadsStateFilesAndReportsFailures)
{
    StandaloneHolderRig rig;
    auto& holder = rig.create();
    juce::StringArray messages;
    holder.onShowMessage = [&] (const juce::String& title, const juce::String& text) { messages.add (title + ": " + text); };

    const auto folder = juce::File::createTempFile ("state-files");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("amp.state");

    rig.safeMode().setValueNotifyingHost (1.0f);
    holder.saveStateToFile (file);
    rig.safeMode().setValueNotifyingHost (0.0f);
    holder.loadStateFromFile (file);
    EXPECT_TRUE (rig.safeModeOn());
    EXPECT_TRUE (messages.isEmpty());

    holder.loadStateFromFile (folder.getChildFile ("missing.state"));
    holder.saveStateToFile (file.getChildFile ("inside-a-file.state"));
    EXPECT_EQ (messages, juce::StringArray ({ "Error whilst loading: Couldn't read from the specified file!",
                                              "Error whilst saving: Couldn't write to the specified file!" }));
    EXPECT_TRUE (rig.safeModeOn()) << "a failed load leaves the state alone";

    EXPECT_EQ (OrvStandalonePluginHolder::getFilePatterns (""), "");
    EXPECT_EQ (OrvStandalonePluginHolder::getFilePatterns (".state"), "*.state");
    EXPECT_EQ (OrvStandalonePluginHolder::getFilePatterns ("state"), "*.state");
    folder.deleteRecursively();
}

// The state file chooser starts at a stored absolute path or at our own look for the documents
// folder: the framework's look took $HOME's bytes unchecked, and a relative or "~" path the
// working folder's or $HOME's.
TEST (StandaloneHolder, TheStateFileChooserStartsOnlyFromPathsItHasChecked)
{
    kestrum::test::ScopedTempHome home;
    StandaloneHolderRig rig;
    auto& holder = rig.create();
    const auto documents = juce::File (home.getPath()).getChildFile ("Documents");
    const auto absolute = juce::File (home.getPath()).getChildFile ("kept.state");

    const std::pair<juce::String, juce::File> stored[] = {
        { absolute.getFullPathName(), absolute },
        { "", documents },
        { "relative.state", documents },
        { "~/tilde.state", documents },
    };
    for (const auto& [value, expected] : stored)
    {
        rig.settings.setValue (settingsKeys::lastStateFile, value);
        EXPECT_EQ (holder.getLastFile().getFullPathName(), expected.getFullPathName()) << value;
    }

    const auto notUtf8 = home.getPath() + "/home\xc0\xb2\xc0\xb2";
    ASSERT_EQ (::mkdir (notUtf8.c_str(), 0755), 0);
    ::setenv ("HOME", notUtf8.c_str(), 1);
    rig.settings.setValue (settingsKeys::lastStateFile, "");
    EXPECT_EQ (holder.getLastFile().getFullPathName(), "");
}

TEST (StandaloneHolder, ADeviceLostOnItsDriversThreadIsReleasedOnTheMessageThread)
{
    StandaloneHolderRig rig;
    auto& holder = rig.create();
    auto& processor = dynamic_cast<KestrumAmpAudioProcessor&> (*holder.processor);
    auto editor = std::make_unique<KestrumAmpAudioProcessorEditor> (processor);
    editor->toggleTuner();
    ASSERT_NE (editor->tunerOverlay, nullptr);
    ASSERT_TRUE (processor.tunerActive.load());
    for (int b = 0; b < 8; ++b)
        rig.device().pump (StandaloneHolderRig::toneBlock (b, 128), 128);

    // The server goes away: its own thread stops the device while the editor ticks and the open
    // tuner reads its reference pitch.
    const auto loseDeviceWhileTheEditorTicks = [&]
    {
        auto& device = rig.device();
        std::atomic<bool> lost { false };
        std::thread server ([&device, &lost] { device.simulateLoss(); lost = true; });
        while (! lost.load())
        {
            editor->timerCallback();
            editor->tunerOverlay->getReferenceHz();
        }
        server.join();
    };

    loseDeviceWhileTheEditorTicks();
    EXPECT_NE (processor.tunerEngine, nullptr) << "the server's thread leaves the processor alone";
    EXPECT_TRUE (kestrum::test::runMessageLoopUntil ([&] { return processor.tunerEngine == nullptr; }, 2000))
        << "the message thread releases it";
    EXPECT_EQ (editor->tunerOverlay->getReferenceHz(), 440.0f);
    editor->timerCallback();

    // The device comes back before the message thread gets round to a release: the processor
    // stays prepared for the new start.
    const auto restart = [&]
    {
        holder.deviceManager.closeAudioDevice();
        holder.deviceManager.restartLastAudioDevice();
    };
    restart();
    ASSERT_NE (processor.tunerEngine, nullptr);
    loseDeviceWhileTheEditorTicks();
    restart();
    // The loss posted its release before the restart: once the queue is run, a stale one has acted.
    ASSERT_TRUE (kestrum::test::deliverPostedMessages());
    EXPECT_NE (processor.tunerEngine, nullptr);
    processor.startTuner();
    EXPECT_TRUE (processor.tunerActive.load());

    editor.reset();
}

TEST (StandaloneHolder, OnlyTheStoredLiveValueStartsLive)
{
    // What the program itself writes: "1" muted, "0" live. Anything else guards against feedback.
    struct Case { const char* stored; bool muted; };
    const Case cases[] = {
        { nullptr, true }, // first start: no key
        { "1", true },     { "0", false },  { "", true },    { "banana", true },
        { "true", true },  { "yes", true }, { "false", true },
    };
    for (const auto& c : cases)
    {
        const auto what = juce::String (c.stored == nullptr ? "(absent)" : "\"" + juce::String (c.stored) + "\"");
        StandaloneHolderRig rig;
        if (c.stored != nullptr)
            rig.settings.setValue ("shouldMuteInput", c.stored);
        auto& holder = rig.create();
        EXPECT_EQ ((bool) holder.getMuteInputValue().getValue(), c.muted) << what;
        rig.holder.reset();
        EXPECT_EQ (rig.settings.getValue ("shouldMuteInput"), juce::String (c.muted ? "1" : "0")) << what << " is saved back";
    }
}

TEST (StandaloneHolder, OutputsOfAnOlderSavedSetupBecomeTheDevicesChoice)
{
    // A settings file from before outputs were remembered per device: only "audioSetup" names them.
    struct Case
    {
        const char* what;
        const char* savedOutputs;
        juce::String chosenAlready; // a per-device choice already stored
        const char* expected;
    };
    const Case cases[] = {
        { "outputs 3 and 4 stay", "1100", {}, "1100" },
        { "a single saved output (a driver's passing view) is not taken over", "1000", {}, "11" },
        { "a choice of the device's own wins", "1100", "101", "101" },
    };
    for (const auto& c : cases)
    {
        StandaloneHolderRig rig;
        rig.spec->outputChannelNames = { "Out 1", "Out 2", "Out 3", "Out 4" };
        rig.settings.setValue ("audioSetup",
                               "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Fake Device\" "
                               "audioInputDeviceName=\"Fake Device\" audioDeviceRate=\"48000.0\" "
                               "audioDeviceBufferSize=\"128\" audioDeviceInChans=\"1\" audioDeviceOutChans=\""
                                   + juce::String (c.savedOutputs) + "\"/>");
        if (c.chosenAlready.isNotEmpty())
        {
            // The key as the program builds it for this type and device.
            juce::AudioDeviceManager probe;
            kestrum::test::installFakeTypes (probe, { rig.spec });
            probe.initialise (1, 2, nullptr, true);
            rig.settings.setValue (makeChosenOutputsKey (probe, &rig.settings), c.chosenAlready);
        }

        rig.create();
        EXPECT_EQ (rig.device().getActiveOutputChannels().toString (2), juce::String (c.expected)) << c.what;
        rig.holder.reset();
        const auto saved = rig.settings.getXmlValue ("audioSetup");
        ASSERT_NE (saved, nullptr) << c.what;
        EXPECT_EQ (saved->getStringAttribute ("audioDeviceOutChans"), juce::String (c.expected)) << c.what << ": saved so";

        // And so at the next start.
        rig.create();
        EXPECT_EQ (rig.device().getActiveOutputChannels().toString (2), juce::String (c.expected)) << c.what << ": after a restart";
    }
}
