// The first byte picks the reader, the rest is its input. Modulo 5: 0 -> a host state chunk into a
// live processor, 1 -> preset bytes into a parameter tree, 2 -> a standalone settings file,
// 3 -> a user impulse-response file, 4 -> the factory presets' shipped manifest.
#include "Standalone/PreferredDeviceSetup.h"
#include "Standalone/SettingsDocument.h"
#include "Standalone/StoredStateText.h"
#include "Standalone/WindowPlacement.h"
#include "common/SafeXmlParsing.h"
#include "dsp/UserIRFileReader.h"
#include "presets/FactoryPresetInstaller.h"
#include "presets/PresetLocations.h"
#include "processor/KestrumAmpAudioProcessor.h"

#include <cmath>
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
KestrumAmpAudioProcessor* readBack = nullptr;
juce::MemoryBlock lastReadBack;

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

juce::MemoryBlock savedStateOf (KestrumAmpAudioProcessor& p)
{
    juce::MemoryBlock chunk;
    p.getStateInformation (chunk);
    return chunk;
}

// Whatever a restore accepted is saved in a form the next restore reads back whole: a second
// processor restores the save and saves it again byte for byte. Its state before is the last one
// it read, so a save the reader refuses shows rather than hiding behind an unchanged processor.
void checkTheSaveIsReadBackWhole()
{
    const auto saved = savedStateOf (*processor);
    if (saved == lastReadBack)
        return;
    readBack->setStateInformation (saved.getData(), (int) saved.getSize());
    lastReadBack = savedStateOf (*readBack);
    if (lastReadBack != saved)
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

// An impulse-response file's bytes through the reader's own checks: what it accepts keeps the
// promises its callers build on.
void readUserIRFileBytes (const std::uint8_t* data, std::size_t size)
{
    const AmpCore::UserIRFileLimits limits;
    const auto result = AmpCore::readUserIRData (juce::MemoryBlock (data, size), limits);
    const auto& samples = result.ir.samples;
    if (result.bytesRead != (juce::int64) size)
        std::abort();
    if (result.problem != AmpCore::UserIRFileProblem::none)
    {
        if (samples.getNumSamples() != 0)
            std::abort();
        return;
    }

    const auto rate = result.ir.sampleRate;
    const auto length = samples.getNumSamples();
    if (samples.getNumChannels() != 1 || length < 1 || (std::size_t) length > size || ! (rate > 0.0) || ! std::isfinite (rate)
        || (double) length / rate > limits.maxSeconds)
        std::abort();

    bool sounds = false;
    for (int i = 0; i < length; ++i)
    {
        const auto sample = samples.getSample (0, i);
        if (! std::isfinite (sample))
            std::abort();
        sounds = sounds || sample != 0.0f;
    }
    if (! sounds)
        std::abort();
}

// A manifest from the presets folder: every line the installer would delete by names a preset
// file directly inside one of the shipped pack folders, whatever the file system makes of it.
void readShippedManifest (const std::uint8_t* data, std::size_t size)
{
    using namespace kestrum::presets;
    const juce::StringArray packs { factoryPackName, authorPackName };
    const juce::File root ("/kestrum-fuzz/Presets");
    for (const auto& line : shippedPresetPathsInManifest (juce::MemoryBlock (data, size), packs))
    {
        const auto pack = line.upToFirstOccurrenceOf ("/", false, false);
        const auto name = line.fromFirstOccurrenceOf ("/", false, false);
        const auto target = childOf (root, line);
        if (! packs.contains (pack) || name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\:")
            || ! name.endsWithIgnoreCase (presetFileExtension) || target.getParentDirectory() != childOf (root, pack)
            || target.getFileName() != name)
            std::abort();
    }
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
    readBack = new KestrumAmpAudioProcessor();
    // A restore leaves the parameters in their canonical order; a fresh processor saves them in
    // the layout's.
    const auto fresh = savedStateOf (*processor);
    processor->setStateInformation (fresh.getData(), (int) fresh.getSize());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    const auto* body = data + 1;
    const auto bodySize = (int) (size - 1);
    checkGuardedParse (body, bodySize);
    switch (data[0] % 5)
    {
        case 0:
        {
            processor->setStateInformation (body, bodySize);
            checkTheSaveIsReadBackWhole();
            break;
        }
        case 1:
        {
            juce::ValueTree tree;
            if (processor->parsePresetData (body, bodySize, tree))
                (void) processor->createPresetText (tree);
            break;
        }
        case 2: readSettingsFile (body, (std::size_t) bodySize); break;
        case 3: readUserIRFileBytes (body, (std::size_t) bodySize); break;
        default: readShippedManifest (body, (std::size_t) bodySize); break;
    }
    return 0;
}
