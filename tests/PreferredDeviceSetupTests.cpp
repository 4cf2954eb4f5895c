#include "Standalone/PreferredDeviceSetup.h"
#include "support/FakeAudioDevice.h"

#include <gtest/gtest.h>

using namespace juce::kestrum_standalone;
using kestrum::test::FakeDeviceSpec;

namespace
{
std::shared_ptr<FakeDeviceSpec> makeSpec (const juce::String& typeName, juce::StringArray devices = { "Device A" })
{
    auto spec = std::make_shared<FakeDeviceSpec>();
    spec->typeName = typeName;
    spec->deviceNames = devices;
    return spec;
}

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
    explicit Rig (std::initializer_list<std::shared_ptr<FakeDeviceSpec>> specs)
    {
        kestrum::test::installFakeTypes (manager, specs);
    }

    juce::String open (juce::BigInteger inputs = bits ({ 0 }), juce::BigInteger outputs = bits ({ 0, 1 }), int bufferSize = 128)
    {
        auto setup = manager.getAudioDeviceSetup();
        if (manager.getCurrentDeviceTypeObject() == nullptr)
            manager.setCurrentAudioDeviceType (manager.getAvailableDeviceTypes()[0]->getTypeName(), true);
        setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = setup.inputDeviceName = manager.getCurrentDeviceTypeObject()->getDeviceNames (false)[0];
        setup.bufferSize = bufferSize;
        setup.inputChannels = inputs;
        setup.outputChannels = outputs;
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

    EXPECT_EQ (standardBufferSizesOffered ({ 2048, 96, 16, 128, 128, 4096 }), (juce::Array<int> { 16, 128, 2048 }));
}

TEST (PreferredDeviceSetup, LastInputKeyHashesTypeAndDeviceByCodePoint)
{
    Rig rig { makeSpec ("A", { "b" }) };
    ASSERT_EQ (rig.open(), "");
    EXPECT_EQ (makeLastInputKey (rig.manager, &rig.settings), "kestrumStandaloneLastInput_a4f67");
    EXPECT_EQ (makeLastInputKey (rig.manager, nullptr), "");

    // Non-ASCII names hash per Unicode code point, not per UTF-8 byte, and wrap modulo 2^64.
    Rig other { makeSpec ("Fake", { juce::String (juce::CharPointer_UTF8 ("Ger\xc3\xa4t \xe2\x9c\x93")) }) };
    ASSERT_EQ (other.open(), "");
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
        rig.settings.setValue ("audioSetup", "<DEVICESETUP/>");
        if (c.storedType.isNotEmpty())
            rig.settings.setValue ("kestrumStandalonePreferredDriverType", c.storedType);

        EXPECT_EQ (applyPreferredDeviceSetup (rig.manager, &rig.settings, 2), "") << c.why;
        EXPECT_EQ (rig.manager.getCurrentAudioDeviceType(), c.expectedType) << c.why;
        EXPECT_NE (rig.manager.getCurrentAudioDevice(), nullptr) << c.why;
        // The saved device state belongs to the old type: gone exactly when the type changed.
        EXPECT_EQ (rig.settings.containsKey ("audioSetup"), c.expectedType == "Plain") << c.why;
        EXPECT_EQ (findPreferredDeviceType (rig.manager), c.asioHasDevices ? "Fake ASIO" : "") << c.why;
    }
}

TEST (PreferredDeviceSetup, LeavesAtMostTheWantedOutputsAndExactlyOneRememberedInput)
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
    };
    const Case cases[] = {
        { "four outputs reduce to the two lowest", bits ({ 2 }), bits ({ 0, 1, 2, 3 }), "", bits ({ 2 }), bits ({ 0, 1 }) },
        { "no output gets the first two", bits ({ 1 }), {}, "", bits ({ 1 }), bits ({ 0, 1 }) },
        { "one output stays as it is", bits ({ 1 }), bits ({ 3 }), "", bits ({ 1 }), bits ({ 3 }) },
        { "two inputs: the remembered one", bits ({ 0, 3 }), bits ({ 0, 1 }), "In 4", bits ({ 3 }), bits ({ 0, 1 }) },
        { "two inputs, nothing remembered: channel 0", bits ({ 2, 3 }), bits ({ 0, 1 }), "", bits ({ 0 }), bits ({ 0, 1 }) },
        { "remembered name the device lacks: channel 0", bits ({ 1, 2 }), bits ({ 0 }), "Gone", bits ({ 0 }), bits ({ 0 }) },
    };

    for (const auto& c : cases)
    {
        Rig rig { spec };
        ASSERT_EQ (rig.open (c.inputs, c.outputs), "") << c.why;
        if (c.remembered.isNotEmpty())
            storeLastInputChannel (rig.manager, &rig.settings, c.remembered);

        EXPECT_EQ (applyPreferredDeviceSetup (rig.manager, &rig.settings, 2), "") << c.why;
        auto* device = rig.manager.getCurrentAudioDevice();
        ASSERT_NE (device, nullptr) << c.why;
        EXPECT_EQ (device->getActiveInputChannels(), c.expectedInputs) << c.why;
        EXPECT_EQ (device->getActiveOutputChannels(), c.expectedOutputs) << c.why;
        EXPECT_EQ (recallLastInputChannel (rig.manager, &rig.settings),
                   spec->inputChannelNames[c.expectedInputs.findNextSetBit (0)]) << c.why;

        // The result is the user's explicit choice, which the holder saves as "audioSetup".
        auto xml = rig.manager.createStateXml();
        ASSERT_NE (xml, nullptr) << c.why;
        EXPECT_EQ (xml->getStringAttribute ("audioDeviceInChans"), c.expectedInputs.toString (2)) << c.why;
    }
}

TEST (PreferredDeviceSetup, FixesMissingDevicesAndBufferSizesAndReportsARefusedSetup)
{
    auto spec = makeSpec ("Fake", { "First", "Second" });
    spec->defaultDeviceIndex = 1;
    spec->bufferSizes = { 256, 512 };
    spec->forcedBufferSize = 480; // a driver running at a size outside its own list
    Rig rig { spec };
    ASSERT_EQ (rig.open(), "");
    ASSERT_EQ (rig.manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 480);

    spec->forcedBufferSize = 0;
    EXPECT_EQ (applyPreferredDeviceSetup (rig.manager, &rig.settings, 2), "");
    EXPECT_EQ (rig.manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 256);

    // A stored device that is gone falls back to the type's default device.
    auto setup = rig.manager.getAudioDeviceSetup();
    setup.outputDeviceName = setup.inputDeviceName = "Unplugged";
    EXPECT_NE (rig.manager.setAudioDeviceSetup (setup, true), "");
    EXPECT_EQ (applyPreferredDeviceSetup (rig.manager, &rig.settings, 2), "");
    ASSERT_NE (rig.manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (rig.manager.getCurrentAudioDevice()->getName(), "Second");

    // A refused setup comes back as the manager's error.
    rig.manager.closeAudioDevice();
    spec->refuseOpen = true;
    setup = rig.manager.getAudioDeviceSetup();
    setup.outputDeviceName = setup.inputDeviceName = "Unplugged";
    rig.manager.setAudioDeviceSetup (setup, true);
    EXPECT_NE (applyPreferredDeviceSetup (rig.manager, &rig.settings, 2), "");

    // A type with no devices: nothing to open, nothing to report.
    juce::AudioDeviceManager empty;
    empty.addAudioDeviceType (std::make_unique<kestrum::test::FakeAudioIODeviceType> (makeSpec ("Lonely", {})));
    empty.setCurrentAudioDeviceType ("Lonely", true);
    EXPECT_EQ (applyPreferredDeviceSetup (empty, nullptr, 2), "");
    EXPECT_EQ (empty.getCurrentAudioDevice(), nullptr);
}
