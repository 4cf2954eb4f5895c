/*
 * Checks the standalone's preferred-device rules against fake audio device types. It covers
 * buffer-size choice, the per-device key under which the last input is remembered, which driver
 * type is picked, the channel masks left after the rules run, recovery from a gone device or a
 * refused open, and how the selector card's handlers keep a user's output choice across driver
 * changes, device changes and restarts. Each test wraps a juce::AudioDeviceManager with installed
 * fake types and a PropertySet, opens a device, calls applyPreferredDeviceSetup, and inspects the
 * manager's type, device, channel masks and the settings. Choices stored with
 * storeLastInputChannel or storeChosenOutputChannels are written before the rules are applied.
 */
#include "Standalone/AudioDeviceSelectorHandlers.h"
#include "Standalone/PreferredDeviceSetup.h"
#include "Standalone/StoredXmlValue.h"
#include "support/FakeAudioDevice.h"

#include <gtest/gtest.h>

using namespace juce::kestrum_standalone;
using kestrum::test::FakeDeviceSpec;

namespace
{
// The spec is shared rather than copied into the type, so a test can change a field such as
// forcedBufferSize or refuseOpen after the type is installed and have later opens obey it.
std::shared_ptr<FakeDeviceSpec> makeSpec (const juce::String& typeName, juce::StringArray devices = { "Device A" })
{
    auto spec = std::make_shared<FakeDeviceSpec>();
    spec->typeName = typeName;
    spec->deviceNames = devices;
    return spec;
}

// Builds a channel mask from bit indices, e.g. bits ({ 0, 1 }) is binary 11, the first two
// channels; a repeated index just sets the same bit again.
juce::BigInteger bits (std::initializer_list<int> indices)
{
    juce::BigInteger b;
    for (auto i : indices)
        b.setBit (i);
    return b;
}

// A device manager over fake types, opened on the first type's default device as JUCE would.
struct Rig
{
    // Only installs the fake types; no type is current and no device is open until open() is
    // called.
    explicit Rig (std::initializer_list<std::shared_ptr<FakeDeviceSpec>> specs)
    {
        kestrum::test::installFakeTypes (manager, specs);
    }

    // Opens the first device of the current type for both input and output with exactly the given
    // masks and buffer size, and returns the manager's error text, empty on success.
    juce::String open (juce::BigInteger inputs = bits ({ 0 }), juce::BigInteger outputs = bits ({ 0, 1 }), int bufferSize = 128)
    {
        auto setup = manager.getAudioDeviceSetup();
        // With no current type yet, the first installed one is chosen so there is a device list to
        // take a name from.
        if (manager.getCurrentDeviceTypeObject() == nullptr)
            manager.setCurrentAudioDeviceType (manager.getAvailableDeviceTypes()[0]->getTypeName(), true);
        // The setup is read again after choosing a type so the edits below start from that type's
        // setup.
        setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = setup.inputDeviceName = manager.getCurrentDeviceTypeObject()->getDeviceNames (false)[0];
        setup.bufferSize = bufferSize;
        setup.inputChannels = inputs;
        setup.outputChannels = outputs;
        // Turning the default-channel flags off makes the manager open the masks as given instead
        // of its own default channels.
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
        return manager.setAudioDeviceSetup (setup, true);
    }

    juce::AudioDeviceManager manager;
    juce::PropertySet settings;
};

} // namespace

TEST (PreferredDeviceSetup, ChooseBufferSizeFollowsItsRulesInOrder)
{
    struct Case { int preferred, current; juce::Array<int> sizes; int expected; const char* why; };
    // The cases follow the rules in order: the current size if offered, then the preferred size if
    // offered, then 128 or else the smallest standard size offered, then the current size, then
    // the preferred one. E.g. preferred 100, current 441, offered { 256, 512 }: neither 100 nor
    // 441 nor 128 is offered, so 256.
    const Case cases[] = {
        { 128, 256, { 64, 128, 256 }, 256, "the device's current size when it offers it" },
        { 128, 441, { 64, 128, 256 }, 128, "preferred standard size" },
        { 96, 441, { 96, 192, 384 }, 96, "preferred non-standard size the device offers" },
        { 100, 441, { 96, 192, 384 }, 441, "nothing standard: the current size" },
        { 100, 0, { 96, 192, 384 }, 100, "nothing standard and no current size: the preferred one" },
        { 100, 441, { 256, 512 }, 256, "the smallest standard size when 128 is not offered" },
        { 100, 441, { 128, 256, 512 }, 128, "128 when offered" },
        { 0, 0, {}, 0, "nothing at all" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (chooseBufferSize (c.preferred, c.current, c.sizes), c.expected) << c.why;

    // As this case expects, 96 and 4096 are left out, the doubled 128 appears once, and the result
    // is ascending.
    EXPECT_EQ (standardBufferSizesOffered ({ 2048, 96, 16, 128, 128, 4096 }), (juce::Array<int> { 16, 128, 2048 }));
}

TEST (PreferredDeviceSetup, LastInputKeyHashesTypeAndDeviceByCodePoint)
{
    Rig rig { makeSpec ("A", { "b" }) };
    ASSERT_EQ (rig.open(), "");
    // Without a settings object there is nowhere to remember an input, so the key is empty.
    EXPECT_EQ (makeLastInputKey (rig.manager, &rig.settings), "kestrumStandaloneLastInput_a4f67");
    EXPECT_EQ (makeLastInputKey (rig.manager, nullptr), "");

    // Non-ASCII names hash per Unicode code point, not per UTF-8 byte, and wrap modulo 2^64.
    Rig other { makeSpec ("Fake", { juce::String (juce::CharPointer_UTF8 ("Ger\xc3\xa4t \xe2\x9c\x93")) }) };
    ASSERT_EQ (other.open(), "");
    // The expected hex pins the code-point hash; hashing UTF-8 bytes instead would produce another
    // key, and inputs stored under the old key would no longer be found.
    EXPECT_EQ (makeLastInputKey (other.manager, &other.settings), "kestrumStandaloneLastInput_9b9bd222fed7a864");

    // The same device name under another type is another key.
    Rig twin { makeSpec ("B", { "b" }) };
    ASSERT_EQ (twin.open(), "");
    EXPECT_NE (makeLastInputKey (twin.manager, &twin.settings), makeLastInputKey (rig.manager, &rig.settings));
}

TEST (PreferredDeviceSetup, ChoosesAsioOrTheStoredTypeOnlyWhenItHasDevices)
{
    struct Case
    {
        const char* why;
        bool asioHasDevices;
        juce::String storedType;
        bool storedHasDevices;
        juce::String expectedType;
    };
    // Precedence shown by the cases: a stored type with devices, then an ASIO type with devices,
    // then the current type.
    const Case cases[] = {
        { "an ASIO type with devices wins over the current type", true, "", true, "Fake ASIO" },
        { "an ASIO type without devices is no choice", false, "", true, "Plain" },
        { "the stored type wins over ASIO", true, "Other", true, "Other" },
        { "a stored type without devices (server not running) is ignored", true, "Other", false, "Fake ASIO" },
        { "a stored type that no longer exists is ignored", false, "Gone", true, "Plain" },
    };

    for (const auto& c : cases)
    {
        auto plain = makeSpec ("Plain");
        auto asio = makeSpec ("Fake ASIO", c.asioHasDevices ? juce::StringArray { "ASIO Device" } : juce::StringArray {});
        auto other = makeSpec ("Other", c.storedHasDevices ? juce::StringArray { "Other Device" } : juce::StringArray {});
        Rig rig { plain, asio, other };
        ASSERT_EQ (rig.open(), "") << c.why;
        // A saved device state is put in place so the check below can see whether a type change
        // removes it.
        rig.settings.setValue ("audioSetup", "<DEVICESETUP/>");
        if (c.storedType.isNotEmpty())
            rig.settings.setValue ("kestrumStandalonePreferredDriverType", c.storedType);

        EXPECT_EQ (applyPreferredDeviceSetup (rig.manager, &rig.settings, 2), "") << c.why;
        EXPECT_EQ (rig.manager.getCurrentAudioDeviceType(), c.expectedType) << c.why;
        EXPECT_NE (rig.manager.getCurrentAudioDevice(), nullptr) << c.why;
        // The saved device state belongs to the old type: gone exactly when the type changed.
        EXPECT_EQ (rig.settings.containsKey ("audioSetup"), c.expectedType == "Plain") << c.why;
        // Only the ASIO type with devices is reported, whatever type is stored.
        EXPECT_EQ (findPreferredDeviceType (rig.manager), c.asioHasDevices ? "Fake ASIO" : "") << c.why;
    }
}

TEST (PreferredDeviceSetup, LeavesTheChosenOrFirstOutputsAndExactlyOneRememberedInput)
{
    auto spec = makeSpec ("Fake");
    spec->inputChannelNames = { "In 1", "In 2", "In 3", "In 4" };
    spec->outputChannelNames = { "Out 1", "Out 2", "Out 3", "Out 4" };

    struct Case
    {
        const char* why;
        juce::BigInteger inputs, outputs;
        juce::String remembered;
        juce::BigInteger expectedInputs, expectedOutputs;
        // An empty mask means no choice is stored; the loop below stores only non-zero masks.
        juce::BigInteger chosenOutputs = {}; // ticked by the user in the card
    };
    // E.g. chosen outputs { 1, 7 } on a four-output device: bit 7 is dropped and output 1 alone
    // stays. A bit at maxDeviceSetupNumberChars makes the whole choice void, so the first two
    // outputs are used.
    const Case cases[] = {
        { "four outputs reduce to the first two", bits ({ 2 }), bits ({ 0, 1, 2, 3 }), "", bits ({ 2 }), bits ({ 0, 1 }) },
        { "no output gets the first two", bits ({ 1 }), {}, "", bits ({ 1 }), bits ({ 0, 1 }) },
        { "one output nobody chose gets the first two", bits ({ 1 }), bits ({ 3 }), "", bits ({ 1 }), bits ({ 0, 1 }) },
        { "the outputs the user chose stay", bits ({ 1 }), bits ({ 0, 1 }), "", bits ({ 1 }), bits ({ 3 }), bits ({ 3 }) },
        { "a chosen output the device lacks is dropped", bits ({ 1 }), bits ({ 0 }), "", bits ({ 1 }), bits ({ 1 }), bits ({ 1, 7 }) },
        { "a chosen mask longer than any device needs is no choice", bits ({ 1 }), bits ({ 0 }), "", bits ({ 1 }), bits ({ 0, 1 }),
          bits ({ 3, maxDeviceSetupNumberChars }) },
        { "two inputs: the remembered one", bits ({ 0, 3 }), bits ({ 0, 1 }), "In 4", bits ({ 3 }), bits ({ 0, 1 }) },
        { "two inputs, nothing remembered: channel 0", bits ({ 2, 3 }), bits ({ 0, 1 }), "", bits ({ 0 }), bits ({ 0, 1 }) },
        { "remembered name the device lacks: channel 0", bits ({ 1, 2 }), bits ({ 0 }), "Gone", bits ({ 0 }), bits ({ 0, 1 }) },
    };

    for (const auto& c : cases)
    {
        Rig rig { spec };
        ASSERT_EQ (rig.open (c.inputs, c.outputs), "") << c.why;
        if (c.remembered.isNotEmpty())
            storeLastInputChannel (rig.manager, &rig.settings, c.remembered);
        if (! c.chosenOutputs.isZero())
            storeChosenOutputChannels (rig.manager, &rig.settings, c.chosenOutputs);

        EXPECT_EQ (applyPreferredDeviceSetup (rig.manager, &rig.settings, 2), "") << c.why;
        auto* device = rig.manager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr) << c.why;
        EXPECT_EQ (device->getActiveInputChannels(), c.expectedInputs) << c.why;
        EXPECT_EQ (device->getActiveOutputChannels(), c.expectedOutputs) << c.why;
        // Applying the rules records the one input it kept, so the remembered name is that input's
        // name, e.g. mask { 3 } gives "In 4".
        EXPECT_EQ (recallLastInputChannel (rig.manager, &rig.settings),
                   spec->inputChannelNames[c.expectedInputs.findNextSetBit (0)]) << c.why;

        // The result is the user's explicit choice, which the holder saves as "audioSetup".
        auto xml = rig.manager.createStateXml();
        ASSERT_NE (xml, nullptr) << c.why;
        // The attribute holds the input mask in binary, e.g. bits ({ 3 }) as "1000".
        EXPECT_EQ (xml->getStringAttribute ("audioDeviceInChans"), c.expectedInputs.toString (2)) << c.why;
    }
}

TEST (PreferredDeviceSetup, FixesMissingDevicesAndBufferSizesAndReportsARefusedSetup)
{
    auto spec = makeSpec ("Fake", { "First", "Second" });
    // The type's default device is "Second", which the fallback below must land on.
    spec->defaultDeviceIndex = 1;
    spec->bufferSizes = { 256, 512 };
    spec->forcedBufferSize = 480; // a driver running at a size outside its own list
    Rig rig { spec };
    ASSERT_EQ (rig.open(), "");
    ASSERT_EQ (rig.manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 480);

    // With the forced size gone, 480 is no longer current and not offered, so the rules settle on
    // 256.
    spec->forcedBufferSize = 0;
    EXPECT_EQ (applyPreferredDeviceSetup (rig.manager, &rig.settings, 2), "");
    EXPECT_EQ (rig.manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 256);

    // A stored device that is gone falls back to the type's default device.
    auto setup = rig.manager.getAudioDeviceSetup();
    setup.outputDeviceName = setup.inputDeviceName = "Unplugged";
    // Asking for a device that does not exist fails, leaving the rules to recover.
    EXPECT_NE (rig.manager.setAudioDeviceSetup (setup, true), "");
    EXPECT_EQ (applyPreferredDeviceSetup (rig.manager, &rig.settings, 2), "");
    ASSERT_NE (rig.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (rig.manager.getCurrentAudioDevice()->getName(), "Second");

    // A refused setup comes back as the manager's error.
    rig.manager.closeAudioDevice();
    // Every open now fails, so the rules cannot recover and must pass the error on.
    spec->refuseOpen = true;
    setup = rig.manager.getAudioDeviceSetup();
    setup.outputDeviceName = setup.inputDeviceName = "Unplugged";
    rig.manager.setAudioDeviceSetup (setup, true);
    EXPECT_NE (applyPreferredDeviceSetup (rig.manager, &rig.settings, 2), "");

    // A type with no devices: nothing to open, nothing to report.
    juce::AudioDeviceManager empty;
    // A type whose device list is empty gives the rules nothing to open and no error.
    empty.addAudioDeviceType (std::make_unique<kestrum::test::FakeAudioIODeviceType> (makeSpec ("Lonely", {})));
    empty.setCurrentAudioDeviceType ("Lonely", true);
    EXPECT_EQ (applyPreferredDeviceSetup (empty, nullptr, 2), "");
    EXPECT_EQ (empty.getCurrentAudioDevice(), nullptr);
}

TEST (PreferredDeviceSetup, DriverAndDeviceChangesResetAndRestartsPlayOnTheFirstTwoOutputsUnlessTheUserChoseOthers)
{
    // A driver that, right after each open, shows only the last output it opened (JACK's view of
    // its port connections lags), beside one that shows what it opened.
    auto lagging = makeSpec ("Lagging", { "Server", "Other Server" });
    // This lag would make a rule that trusts the reported view shrink two outputs to one after
    // each open.
    lagging->viewAfterOpen = FakeDeviceSpec::ViewAfterOpen::lastOutputOnly;
    auto plain = makeSpec ("Plain", { "Card" });
    juce::PropertySet settings;
    settings.setValue ("kestrumStandalonePreferredDriverType", "Lagging");

    // One run of the program: the device opened from the saved state, the preferred rules, the card.
    // (A driver change while a device is open takes JUCE's pause of 1.5 s.)
    struct Program
    {
        // Members are built before this body runs, so the card's handlers already exist when the
        // saved state is restored and the rules are applied.
        Program (std::initializer_list<std::shared_ptr<FakeDeviceSpec>> specs, juce::PropertySet& s) : settings (s)
        {
            kestrum::test::installFakeTypes (manager, specs);
            const auto saved = settings.getXmlValue ("audioSetup");
            manager.initialise (1, 2, saved.get(), true);
            applyPreferredDeviceSetup (manager, &settings, 2);
        }
        // Saving on destruction is what a later Program restores, so a restart carries the outputs
        // over.
        ~Program() { settings.setValue ("audioSetup", manager.createStateXml().get()); }

        // Outputs the fake device really opened, in binary: "11" for outputs 0 and 1, "10" for
        // output 1 alone.
        juce::String opened() { return kestrum::test::currentFakeDevice (manager)->getOpenedOutputChannels().toString (2); }

        juce::PropertySet& settings;
        juce::AudioDeviceManager manager;
        AudioDeviceSelectorHandlers card { manager, &settings, 1, 2 };
    };

    auto program = std::make_unique<Program> (std::initializer_list<std::shared_ptr<FakeDeviceSpec>> { lagging, plain }, settings);
    const auto restart = [&]
    {
        // The old Program must be destroyed first so its saved state is in the settings before the
        // new one reads them.
        program.reset();
        program = std::make_unique<Program> (std::initializer_list<std::shared_ptr<FakeDeviceSpec>> { lagging, plain }, settings);
    };
    const auto driverToPlainAndBack = [&]
    {
        program->card.driverChosen ("Plain");
        program->card.driverChosen ("Lagging");
    };

    struct Step { const char* what; std::function<void()> action; const char* opened; };
    const Step steps[] = {
        { "first start", [] {}, "11" },
        { "driver changed and back", driverToPlainAndBack, "11" },
        { "restart", restart, "11" },
        { "RESET AUDIO", [&] { program->card.resetAudio(); }, "11" },
        { "the user unticks the first output once the view has caught up", [&]
          {
              // Settling the view first makes the device show both opened outputs, so unticking
              // output 0 leaves output 1 alone.
              kestrum::test::currentFakeDevice (program->manager)->settleChannelView();
              program->card.channelToggled (0, false);
          }, "10" },
        { "driver changed and back after the untick", driverToPlainAndBack, "10" },
        { "restart after the untick", restart, "10" },
        { "another device", [&] { program->card.deviceChosen (false, "Other Server", {}); }, "11" },
        { "the first device again", [&] { program->card.deviceChosen (false, "Server", {}); }, "10" },
        { "RESET AUDIO forgets the untick", [&] { program->card.resetAudio(); }, "11" },
        { "restart after RESET AUDIO", restart, "11" },
    };
    for (const auto& step : steps)
    {
        // Steps share one program and build on each other: the untick holds through driver
        // changes, restarts and a return to its device, until RESET AUDIO clears it.
        step.action();
        ASSERT_EQ (program->manager.getCurrentAudioDeviceType(), "Lagging") << step.what;
        EXPECT_EQ (program->opened(), juce::String (step.opened)) << step.what;
    }
}
