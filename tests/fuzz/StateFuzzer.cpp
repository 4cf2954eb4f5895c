// The first byte picks the reader, the rest is its input. Modulo 3: 0 -> a host state chunk into a
// live processor, 1 -> preset bytes into a parameter tree, 2 -> a standalone settings file.
#include "Standalone/PreferredDeviceSetup.h"
#include "Standalone/SettingsDocument.h"
#include "Standalone/StoredStateText.h"
#include "Standalone/WindowPlacement.h"
#include "common/SafeXmlParsing.h"
#include "processor/KestrumAmpAudioProcessor.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
juce::ScopedJuceInitialiser_GUI* juceRuntime = nullptr;
KestrumAmpAudioProcessor* processor = nullptr;

int depthOf (const juce::XmlElement& element)
{
    int deepest = 0;
    for (auto* child : element.getChildIterator())
        deepest = std::max (deepest, depthOf (*child));
    return deepest + 1;
}

// Whatever the guarded parser lets through stays within its nesting limit, as the parser
// itself reads the text: a scan that reads a construct differently from the parser shows here.
void checkGuardedParse (const std::uint8_t* data, int size)
{
    const auto xml = kestrum::state::parseBinaryOrTextXml (data, size, true);
    if (xml != nullptr && depthOf (*xml) > kestrum::state::maxXmlNestingDepth + 1)
        std::abort();
}

// A driver that lists a device and cannot open it. The device manager then keeps the stored setup
// as it was read, and the standalone writes it back at quit.
struct UnopenableDeviceType : juce::AudioIODeviceType
{
    UnopenableDeviceType() : juce::AudioIODeviceType ("Unopenable") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "Device" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return nullptr; }
};

struct DeviceManagerThatOpensNothing : juce::AudioDeviceManager
{
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override { types.add (new UnopenableDeviceType()); }
};

// A settings file through what reads it at start-up, and back through what writes it at quit.
void readSettingsFile (const std::uint8_t* data, std::size_t size)
{
    using namespace juce::kestrum_standalone;
    const juce::StringArray xmlValueKeys { settingsKeys::audioSetup };
    const auto document = parseSettingsDocument (data, size, xmlValueKeys);
    if (document.found != SettingsDocument::Found::values)
        return;

    juce::PropertySet settings;
    settings.getAllProperties() = document.values;

    if (const auto setup = kestrum::state::parseXmlSafely (settings.getValue (settingsKeys::audioSetup)))
    {
        DeviceManagerThatOpensNothing manager;
        manager.initialise (1, 2, setup.get(), true);
        settings.setValue (settingsKeys::audioSetup, manager.createStateXml().get());
    }

    (void) decodeStoredState (settings.getValue (settingsKeys::filterState));

    juce::Array<ScreenArea> screens;
    screens.add ({ { 0, 0, 1920, 1080 }, { 0, 0, 1920, 1040 }, true });
    screens.add ({ { -1280, 0, 1280, 1024 }, { -1280, 0, 1280, 1024 }, false });
    (void) placeWindow (992, 769, storedWindowPosition (&settings), screens);

    (void) settingsFileBytes (settings.getAllProperties(), xmlValueKeys);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // A private home, so the readers never see the real user folders.
    char pattern[] = "/tmp/kestrum-fuzz-home-XXXXXX";
    if (::mkdtemp (pattern) != nullptr)
    {
        ::setenv ("HOME", pattern, 1);
        ::setenv ("XDG_CONFIG_HOME", (std::string (pattern) + "/.config").c_str(), 1);
    }

    // Kept until the process ends: tearing JUCE down from static destructors races its own
    // shutdown list.
    juceRuntime = new juce::ScopedJuceInitialiser_GUI();
    processor = new KestrumAmpAudioProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    const auto* body = data + 1;
    const auto bodySize = (int) (size - 1);
    checkGuardedParse (body, bodySize);
    if (data[0] % 3 == 2)
    {
        readSettingsFile (body, (std::size_t) bodySize);
    }
    else if (data[0] % 3 == 0)
    {
        processor->setStateInformation (body, bodySize);
        juce::MemoryBlock chunk;
        processor->getStateInformation (chunk);
    }
    else
    {
        juce::ValueTree tree;
        if (processor->parsePresetData (body, bodySize, tree))
            (void) processor->createPresetText (tree);
    }
    return 0;
}
