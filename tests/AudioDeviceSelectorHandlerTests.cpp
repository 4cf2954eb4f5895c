/*
 * Tests the standalone audio panel's handlers against a juce::AudioDeviceManager running on fake
 * device types. Each test builds a SelectorRig, which installs two fake types, opens the manager
 * with one input and two outputs, applies the preferred setup and counts the errors and refreshes
 * the handlers report. The tests then call handler methods as panel actions would. They check the
 * active channel masks, the keys stored in the PropertySet, the current type and device, and the
 * combo items built for rates and buffer sizes.
 */
#include "Standalone/AudioDeviceSelectorHandlers.h"
#include "Standalone/PreferredDeviceSetup.h"
#include "support/FakeAudioDevice.h"

#include <gtest/gtest.h>

#include <functional>

using namespace juce::kestrum_standalone;
using kestrum::test::FakeDeviceSpec;

namespace
{
// A device manager on two fake types, brought into the preferred shape as the program does, with
// the panel's handlers over it (at most two outputs).
struct SelectorRig
{
    // The fake types must be installed before initialise, and the preferred setup must be applied
    // before any handler is called.
    SelectorRig()
    {
        first->typeName = "First";
        first->deviceNames = { "Card" };
        first->inputChannelNames = { "In 1", "In 2", "In 3", "In 4" };
        first->outputChannelNames = { "Out 1", "Out 2", "Out 3", "Out 4" };
        second->typeName = "Second";
        second->deviceNames = { "Other Card" };
        kestrum::test::installFakeTypes (manager, { first, second });
        // This asks for 1 input and 2 outputs with no saved state, and falls back to the default
        // device if that fails.
        manager.initialise (1, 2, nullptr, true);
        applyPreferredDeviceSetup (manager, &settings, 2);
        handlers.onOpenError = [this] (const juce::String& e) { errors.add (e); };
        handlers.onRefresh = [this] { ++refreshes; };
    }

    // Both accessors dereference the current device, so they need one to exist.
    juce::BigInteger outputs() const { return manager.getCurrentAudioDevice()->getActiveOutputChannels(); }
    juce::BigInteger inputs() const { return manager.getCurrentAudioDevice()->getActiveInputChannels(); }

    std::shared_ptr<FakeDeviceSpec> first = std::make_shared<FakeDeviceSpec>();
    std::shared_ptr<FakeDeviceSpec> second = std::make_shared<FakeDeviceSpec>();
    juce::AudioDeviceManager manager;
    juce::PropertySet settings;
    // It is declared after manager and settings so that it binds to objects already constructed;
    // the 1 and 2 match the rig's one-input, two-output limit.
    AudioDeviceSelectorHandlers handlers { manager, &settings, 1, 2 };
    juce::StringArray errors;
    int refreshes = 0;
};

// The mask is written as binary with channel 0 rightmost, so "1010" means channels 1 and 3.
juce::String maskOf (const juce::BigInteger& b) { return b.toString (2); }
} // namespace

TEST (AudioDeviceSelectorHandlers, ChannelTogglesKeepOneInputAndTheAllowedOutputs)
{
    SelectorRig rig;
    ASSERT_EQ (maskOf (rig.outputs()), "11");
    ASSERT_EQ (maskOf (rig.inputs()), "1");

    struct Step { int channel; bool isInput; const char* outputsAfter; const char* inputsAfter; const char* why; };
    // Outputs are capped at two and never drop to none, while choosing an input replaces the
    // active one.
    const Step steps[] = {
        { 2, false, "11", "1", "a third output while two are on: nothing changes" },
        { 0, false, "10", "1", "switching one of two off" },
        { 1, false, "10", "1", "the only output stays on" },
        { 3, false, "1010", "1", "a second output again" },
        { 2, true, "1010", "100", "another input replaces the first" },
        { 3, true, "1010", "1000", "and again" },
    };
    for (const auto& s : steps)
    {
        rig.handlers.channelToggled (s.channel, s.isInput);
        EXPECT_EQ (maskOf (rig.outputs()), s.outputsAfter) << s.why;
        EXPECT_EQ (maskOf (rig.inputs()), s.inputsAfter) << s.why;
    }
    // Input channel 3 is the fourth name in the fake card's list.
    EXPECT_EQ (recallLastInputChannel (rig.manager, &rig.settings), "In 4") << "the chosen input is remembered for this device";
    EXPECT_TRUE (rig.errors.isEmpty());

    // While the panel refills itself the handlers stay inert.
    rig.handlers.updating = true;
    // With updating set, toggling input 0 must leave input 3 active.
    rig.handlers.channelToggled (0, true);
    EXPECT_EQ (maskOf (rig.inputs()), "1000");
}

TEST (AudioDeviceSelectorHandlers, DriverChangeAndResetRewriteTheStoredPreferences)
{
    SelectorRig rig;
    // An old audioSetup value is stored so that driverChosen can be seen removing it.
    rig.settings.setValue ("audioSetup", "<DEVICESETUP/>");
    // The key for this device's remembered input must exist after the preferred setup ran.
    const auto firstTypeKey = makeLastInputKey (rig.manager, &rig.settings);
    ASSERT_TRUE (rig.settings.containsKey (firstTypeKey));

    // One call switches the type, stores it as preferred, drops the stored audioSetup, opens the
    // Second card and triggers exactly one refresh.
    rig.handlers.driverChosen ("Second");
    EXPECT_EQ (rig.manager.getCurrentAudioDeviceType(), "Second");
    EXPECT_EQ (rig.settings.getValue ("kestrumStandalonePreferredDriverType"), "Second");
    EXPECT_FALSE (rig.settings.containsKey ("audioSetup"));
    ASSERT_NE (rig.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (rig.manager.getCurrentAudioDevice()->getName(), "Other Card");
    EXPECT_EQ (rig.refreshes, 1);

    // The stored choice survives a restart: the preferred rules pick it again.
    rig.manager.setCurrentAudioDeviceType ("First", true);
    // Even though the manager was set back to First, the stored preferred type makes the rules
    // pick Second again.
    applyPreferredDeviceSetup (rig.manager, &rig.settings, 2);
    EXPECT_EQ (rig.manager.getCurrentAudioDeviceType(), "Second");

    // RESET AUDIO without ASIO: stored keys gone, rules re-applied on the current type.
    rig.settings.setValue ("audioSetup", "<DEVICESETUP/>");
    // After the reset the type stays Second and the input goes back to the first channel.
    rig.handlers.resetAudio();
    EXPECT_FALSE (rig.settings.containsKey ("audioSetup"));
    EXPECT_FALSE (rig.settings.containsKey ("kestrumStandalonePreferredDriverType"));
    EXPECT_FALSE (rig.settings.containsKey (firstTypeKey)) << "remembered inputs of every device are forgotten";
    EXPECT_EQ (rig.manager.getCurrentAudioDeviceType(), "Second");
    EXPECT_EQ (maskOf (rig.inputs()), "1");
}

TEST (AudioDeviceSelectorHandlers, AppliesRatesAndSizesAndShowsARefusedSetup)
{
    SelectorRig rig;
    rig.handlers.bufferSizeChosen (512);
    EXPECT_EQ (rig.manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 512);
    rig.handlers.sampleRateChosen (44100);
    EXPECT_EQ (rig.manager.getCurrentAudioDevice()->getCurrentSampleRate(), 44100.0);

    // The same setup again only refreshes the panel.
    const auto before = rig.refreshes;
    // Choosing the current rate again refreshes the panel once and reports no error.
    rig.handlers.sampleRateChosen (44100);
    EXPECT_EQ (rig.refreshes, before + 1);
    EXPECT_TRUE (rig.errors.isEmpty());

    // refuseOpen makes the fake device fail to open, which must reach onOpenError exactly once.
    rig.first->refuseOpen = true;
    rig.handlers.bufferSizeChosen (256);
    EXPECT_EQ (rig.errors.size(), 1);
}

TEST (AudioDeviceSelectorHandlers, ComboContentsForRatesAndSizes)
{
    auto spec = std::make_shared<FakeDeviceSpec>();
    // The list shows 44100 and 48000: 47999.6 is listed and selected as 48000, and 0 is left out.
    spec->sampleRates = { 44100.0, 47999.6, 0.0 };
    // Of these sizes only 128 and 1024 appear in the items; 96 and 480 are left out.
    spec->bufferSizes = { 96, 128, 480, 1024 };
    kestrum::test::FakeAudioIODevice device (spec, "Card");
    ASSERT_EQ (device.open ({}, {}, 47999.6, 128), "");

    const auto rates = AudioDeviceSelectorHandlers::sampleRateItems (&device);
    EXPECT_EQ (rates.texts, juce::StringArray ({ "44100 Hz", "48000 Hz" }));
    EXPECT_EQ (rates.selectedId, 48000);

    auto sizes = AudioDeviceSelectorHandlers::bufferSizeItems (&device);
    EXPECT_EQ (sizes.texts, juce::StringArray ({ "128 samples", "1024 samples" }));
    EXPECT_EQ (sizes.selectedId, 128);

    // The device now runs at 480 although 128 was requested, and 480 is not an item, so nothing is
    // selected and the text reports the actual size.
    spec->forcedBufferSize = 480;
    ASSERT_EQ (device.open ({}, {}, 44100.0, 128), "");
    sizes = AudioDeviceSelectorHandlers::bufferSizeItems (&device);
    EXPECT_EQ (sizes.selectedId, 0);
    EXPECT_EQ (sizes.textWhenNothingSelected, "Current driver buffer: 480 samples");

    // A null device gives no items, only the placeholder texts.
    EXPECT_EQ (AudioDeviceSelectorHandlers::bufferSizeItems (nullptr).textWhenNothingSelected, "No buffer sizes");
    EXPECT_EQ (AudioDeviceSelectorHandlers::sampleRateItems (nullptr).textWhenNothingSelected, "No sample rates");
}

TEST (AudioDeviceSelectorHandlers, ADeviceItsServerClosedOpensAgainOnResetOrWhenChosenAgain)
{
    // Each case tries a different path to reopen the device after its server stopped.
    struct Case { const char* what; std::function<void (SelectorRig&)> action; };
    const Case cases[] = {
        { "RESET AUDIO", [] (SelectorRig& r) { r.handlers.resetAudio(); } },
        { "RESET AUDIO pressed while the server was still down, then again",
          [] (SelectorRig& r)
          {
              // A reset while the server is still down must not stop the next reset from reopening
              // the device.
              r.first->serverRunning = false;
              r.handlers.resetAudio();
              r.first->serverRunning = true;
              r.handlers.resetAudio();
          } },
        { "the same device chosen again", [] (SelectorRig& r) { r.handlers.deviceChosen (false, "Card", "Card"); } },
        { "the same sample rate chosen again",
          [] (SelectorRig& r) { r.handlers.sampleRateChosen ((int) r.manager.getAudioDeviceSetup().sampleRate); } },
        { "the card opened (a full refresh)", [] (SelectorRig& r) { r.handlers.applyPreferredSetup(); } },
    };

    for (const auto& c : cases)
    {
        SelectorRig rig;
        ASSERT_EQ (maskOf (rig.outputs()), "11") << c.what;
        // The fake device closes as if its server had stopped; the spec is then marked running
        // again under the same name.
        kestrum::test::currentFakeDevice (rig.manager)->simulateServerStop();
        ASSERT_FALSE (rig.manager.getCurrentAudioDevice()->isOpen()) << c.what;
        rig.first->serverRunning = true; // started again under the same name

        c.action (rig);
        auto* device = rig.manager.getCurrentAudioDevice();
        if (device == nullptr)
        {
            ADD_FAILURE() << c.what << ": no device";
            continue;
        }
        // Whatever the path, the device must end up open and playing with two outputs and the
        // first input, and with no error reported.
        EXPECT_TRUE (device->isOpen() && device->isPlaying()) << c.what;
        EXPECT_EQ (maskOf (rig.outputs()), "11") << c.what;
        EXPECT_EQ (maskOf (rig.inputs()), "1") << c.what;
        EXPECT_TRUE (rig.errors.isEmpty()) << c.what << ": " << rig.errors.joinIntoString ("; ");
    }
}
