#include "support/BinaryChunk.h"
#include "support/CraftedIRFiles.h"
#include "support/LongPathBank.h"
#include "support/MessageLoop.h"
#include "support/ParameterTable.h"
#include "support/PluginUnderTest.h"
#include "support/ScopedTempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using kestrum::test::loadBuiltPlugin;

namespace
{
void runOneBlock (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
}
} // namespace

TEST (PluginState, AHostSaveRestoresEveryParameterInAFreshInstance)
{
    auto a = loadBuiltPlugin (48000.0, 256);
    auto b = loadBuiltPlugin (48000.0, 256);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    a->prepareToPlay (48000.0, 256);
    b->prepareToPlay (48000.0, 256);

    auto& params = a->getParameters();
    ASSERT_EQ (params.size(), b->getParameters().size());
    ASSERT_GE (params.size(), 102);

    juce::Random random (7);
    for (auto* p : params)
    {
        auto v = random.nextFloat();
        const auto steps = p->getNumSteps();
        if (p->isDiscrete() && steps > 1 && steps < 1000)
            v = std::round (v * (float) (steps - 1)) / (float) (steps - 1);
        p->setValueNotifyingHost (v);
    }
    runOneBlock (*a);

    // The first restore snaps every value to its parameter's step; from then on a save and a
    // restore keep the values exactly.
    juce::MemoryBlock state;
    a->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    a->setStateInformation (state.getData(), (int) state.getSize());
    runOneBlock (*a);
    a->getStateInformation (state);

    b->setStateInformation (state.getData(), (int) state.getSize());
    runOneBlock (*b);

    for (int i = 0; i < params.size(); ++i)
        EXPECT_NEAR (b->getParameters()[i]->getValue(), params[i]->getValue(), 1.0e-6f) << params[i]->getName (64);

    a->releaseResources();
    b->releaseResources();
}

namespace
{
// JUCE's hosting keeps the component's chunk as base64 inside an envelope of its own; this puts
// raw chunk bytes into that envelope, so they reach the plug-in exactly as a host hands them over.
juce::MemoryBlock hostEnvelopeAround (const juce::MemoryBlock& componentChunk)
{
    juce::XmlElement envelope ("VST3PluginState");
    envelope.createNewChildElement ("IComponent")->addTextElement (componentChunk.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (envelope, block);
    return block;
}
} // namespace

// Chunks a broken project or an attacker could hand over: nesting hidden behind "</" in
// attribute values and comments once overflowed the parser's stack inside the host. The
// plug-in survives them, keeps its parameters and still saves a usable state.
TEST (PluginState, HostileChunksLeaveThePluginWorking)
{
    auto plugin = loadBuiltPlugin (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    juce::AudioProcessorParameter* parameter = nullptr;
    for (auto* p : plugin->getParameters())
        if (parameter == nullptr && ! p->isDiscrete() && ! p->isBoolean() && std::abs (p->getDefaultValue() - 0.25f) > 0.01f)
            parameter = p;
    ASSERT_NE (parameter, nullptr);

    // The envelope does carry bytes into the plug-in: a bare document puts every parameter at
    // its default (and, being a state, stops the first tick from loading the default preset).
    parameter->setValueNotifyingHost (0.25f);
    runOneBlock (*plugin);
    auto envelope = hostEnvelopeAround (kestrum::test::binaryChunkOf ("<KestrumAmpParameters/>"));
    plugin->setStateInformation (envelope.getData(), (int) envelope.getSize());
    runOneBlock (*plugin);
    EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue());

    parameter->setValueNotifyingHost (0.25f);
    runOneBlock (*plugin); // the change reaches the plug-in with the next block
    const auto before = parameter->getValue();

    for (const auto* level : { "<a b=\"</\">", "<a><!--</-->" })
    {
        const auto text = "<KestrumAmpParameters>" + juce::String::repeatedString (level, 100000)
                          + juce::String::repeatedString ("</a>", 100000) + "</KestrumAmpParameters>";
        envelope = hostEnvelopeAround (kestrum::test::binaryChunkOf (text));
        plugin->setStateInformation (envelope.getData(), (int) envelope.getSize());
        runOneBlock (*plugin);
        EXPECT_FLOAT_EQ (parameter->getValue(), before) << level;
    }

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    EXPECT_GT (saved.getSize(), 1000u);
    plugin->releaseResources();
}

namespace
{
juce::AudioProcessorParameter* parameterWithId (juce::AudioPluginInstance& plugin, const char* id)
{
    for (size_t i = 0; i < kestrum::test::parameterTable.size(); ++i)
        if (juce::String (kestrum::test::parameterTable[i].id) == id)
            return plugin.getParameters()[(int) i];
    return nullptr;
}
// A prepared instance whose output gain the host set to 0.8, with one block played.
std::unique_ptr<juce::AudioPluginInstance> pluginWithOutputGainAt08()
{
    auto plugin = loadBuiltPlugin (48000.0, 256);
    if (plugin == nullptr)
        return nullptr;
    plugin->prepareToPlay (48000.0, 256);
    if (auto* outputGain = parameterWithId (*plugin, "outputGain"))
        outputGain->setValueNotifyingHost (0.8f);
    runOneBlock (*plugin);
    return plugin;
}
} // namespace

// A host (or its script) sets values at once after inserting the plug-in, before its first timer
// tick loads the default preset: the values it changed hold. Writing back every value it read
// changes nothing, and the default preset's values are there after the load.
TEST (PluginState, ValuesSetRightAfterInsertOutlastTheDefaultPreset)
{
    for (const bool hostChanges : { true, false })
    {
        SCOPED_TRACE (hostChanges ? "host changes" : "host writes back");
        // An empty presets folder, filled by the first tick just before it loads the default preset.
        kestrum::test::ScopedTempHome home;
        const auto presets = juce::File (home.getPath()).getChildFile (".config/Orvane/Kestrum/Presets");
        const auto installed = presets.getChildFile (".Orvane-shipped-presets-v1.txt");
        const auto rockstar = presets.getChildFile ("Factory/Rockstar.orv");

        const auto setValues = [hostChanges] (juce::AudioPluginInstance& plugin)
        {
            if (hostChanges)
            {
                parameterWithId (plugin, "channelSwitch")->setValueNotifyingHost (1.0f);
                parameterWithId (plugin, "ampCh2Gain")->setValueNotifyingHost (0.8f);
            }
            else
            {
                for (auto* p : plugin.getParameters())
                    p->setValueNotifyingHost (p->getValue());
            }
        };

        // The plug-in's timer runs on its own message thread from the moment it is built; on a
        // loaded machine inserting it can outlast the first tick's 100 ms, and then that insert
        // proves nothing and is made again.
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        for (int attempt = 0; attempt < 5 && plugin == nullptr; ++attempt)
        {
            auto candidate = loadBuiltPlugin (48000.0, 256);
            ASSERT_NE (candidate, nullptr);
            setValues (*candidate);
            if (! installed.exists())
                plugin = std::move (candidate);
            else
            {
                candidate.reset();
                ASSERT_TRUE (presets.deleteRecursively());
            }
        }
        ASSERT_NE (plugin, nullptr) << "the first tick always came before the host's values";
        plugin->prepareToPlay (48000.0, 256);
        runOneBlock (*plugin);

        // The plug-in's timers run one after another on that thread: once a second instance's
        // first tick has put back a preset file, the first instance's load is over.
        ASSERT_TRUE (kestrum::test::runMessageLoopUntil ([&] { return installed.existsAsFile(); }, 5000));
        ASSERT_TRUE (rockstar.deleteFile());
        auto second = loadBuiltPlugin (48000.0, 256);
        ASSERT_NE (second, nullptr);
        ASSERT_TRUE (kestrum::test::runMessageLoopUntil ([&] { return rockstar.existsAsFile(); }, 5000));
        runOneBlock (*plugin);

        EXPECT_FLOAT_EQ (parameterWithId (*plugin, "channelSwitch")->getValue(), hostChanges ? 1.0f : 0.0f);
        EXPECT_NEAR (parameterWithId (*plugin, "ampCh2Gain")->getValue(), hostChanges ? 0.8f : 0.5f, 1.0e-6f);
        EXPECT_NEAR (parameterWithId (*plugin, "outputGain")->getValue(), 0.5f, 1.0e-6f); // the preset's 0 dB
        plugin->releaseResources();
    }
}

namespace
{
// The plug-in's own chunk inside the envelope JUCE's hosting wraps around it.
std::unique_ptr<juce::XmlElement> componentDocumentOf (const juce::MemoryBlock& hostState)
{
    const auto envelope = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (envelope == nullptr || envelope->getChildByName ("IComponent") == nullptr)
        return {};
    juce::MemoryBlock chunk;
    if (! chunk.fromBase64Encoding (envelope->getChildByName ("IComponent")->getAllSubText()))
        return {};
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
}

juce::MemoryBlock hostStateOf (const juce::XmlElement& document)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (document, chunk);
    return hostEnvelopeAround (chunk);
}

juce::String cyrillicLetters (int count, int variant)
{
    juce::String letters;
    for (int i = 0; i < count; ++i)
        letters << juce::String::charToString ((juce::juce_wchar) (0x0430 + (i + variant) % 32));
    return letters;
}

// A user bank of 512 impulse responses whose paths hold 200 Cyrillic letters each. The files do
// not exist: the restore leaves them out of the bank, the parameters still come back.
void putCyrillicBankInto (juce::XmlElement& document)
{
    while (auto* old = document.getChildByName ("KestrumUserIRState"))
        document.removeChildElement (old, true);
    auto* bank = document.createNewChildElement ("KestrumUserIRState");
    bank->setAttribute ("schemaVersion", 1);
    for (auto* flag : { "cab1UseUser", "cab2UseUser", "cab1UserIndex", "cab2UserIndex" })
        bank->setAttribute (flag, "0");
    bank->setAttribute ("cab1UserPath", "");
    bank->setAttribute ("cab2UserPath", "");
    for (int i = 0; i < 512; ++i)
        bank->createNewChildElement ("ir")->setAttribute ("path", "/nonexistent/" + cyrillicLetters (200, i) + "/" + juce::String (i) + ".wav");
}
} // namespace

// The framework writes each non-ASCII character as a character reference, so a bank in a Cyrillic
// folder makes a state of nearly 2 MB dense with them; it and a preset with such a bank restore whole.
TEST (PluginState, AStateAndAPresetWithCyrillicImpulseResponsePathsRestoreWhole)
{
    auto a = pluginWithOutputGainAt08();
    ASSERT_NE (a, nullptr);
    auto* outputGain = parameterWithId (*a, "outputGain");
    ASSERT_NE (outputGain, nullptr);

    juce::MemoryBlock saved;
    a->getStateInformation (saved);
    auto document = componentDocumentOf (saved);
    ASSERT_NE (document, nullptr);
    putCyrillicBankInto (*document);

    // The preset: the parameters and the bank, as the preset store hands a preset file over.
    auto preset = std::make_unique<juce::XmlElement> (*document);
    preset->deleteAllChildElementsWithTagName ("KestrumPresetDocument");
    preset->setAttribute ("presetSchemaVersion", 2);

    // The state: its clean snapshot is the preset again, as text.
    const auto presetPath = "User/" + cyrillicLetters (12, 0);
    auto* presetDocument = document->getChildByName ("KestrumPresetDocument");
    ASSERT_NE (presetDocument, nullptr);
    presetDocument->setAttribute ("currentPresetPath", presetPath);
    presetDocument->setAttribute ("cleanSnapshotValid", "1");
    presetDocument->deleteAllChildElements();
    presetDocument->createNewChildElement ("cleanSnapshot")->addTextElement (preset->toString (juce::XmlElement::TextFormat().singleLine()));
    const auto stateText = document->toString (juce::XmlElement::TextFormat().singleLine());
    EXPECT_GT (stateText.getNumBytesAsUTF8(), (size_t) 1800000);
    EXPECT_LT (stateText.getNumBytesAsUTF8(), (size_t) 4 * 1024 * 1024); // within the reader's bound

    for (const auto& [name, hostState] : { std::pair { "state", hostStateOf (*document) }, std::pair { "preset", hostStateOf (*preset) } })
    {
        SCOPED_TRACE (name);
        auto b = loadBuiltPlugin (48000.0, 256);
        ASSERT_NE (b, nullptr);
        b->prepareToPlay (48000.0, 256);
        b->setStateInformation (hostState.getData(), (int) hostState.getSize());
        runOneBlock (*b);
        EXPECT_NEAR (parameterWithId (*b, "outputGain")->getValue(), outputGain->getValue(), 1.0e-6f);

        juce::MemoryBlock again;
        b->getStateInformation (again);
        const auto restored = componentDocumentOf (again);
        ASSERT_NE (restored, nullptr);
        const auto* bookkeeping = restored->getChildByName ("KestrumPresetDocument");
        ASSERT_NE (bookkeeping, nullptr);
        if (juce::String (name) == "state")
        {
            EXPECT_EQ (bookkeeping->getStringAttribute ("currentPresetPath"), presetPath);
            EXPECT_EQ (bookkeeping->getStringAttribute ("cleanSnapshotValid"), "1");
            const auto snapshot = juce::parseXML (bookkeeping->getChildByName ("cleanSnapshot")->getAllSubText());
            ASSERT_NE (snapshot, nullptr);
            const auto* snapshotBank = snapshot->getChildByName ("KestrumUserIRState");
            ASSERT_NE (snapshotBank, nullptr);
            ASSERT_EQ (snapshotBank->getNumChildElements(), 512);
            EXPECT_TRUE (snapshotBank->getChildElement (511)->getStringAttribute ("path").contains (cyrillicLetters (200, 511)));
        }
        b->releaseResources();
    }
}

namespace
{
juce::StringArray bankPathsOf (const juce::XmlElement& bank)
{
    juce::StringArray paths;
    for (auto* ir : bank.getChildWithTagNameIterator ("ir"))
        paths.add (ir->getStringAttribute ("path"));
    return paths;
}
// Replaces the state's bank by two entries: cabinet 1 plays the first, cabinet 2 the second.
void putTwoEntryBankInto (juce::XmlElement& document, const juce::String& cab1Path, const juce::String& cab2Path)
{
    document.deleteAllChildElementsWithTagName ("KestrumUserIRState");
    auto* bank = document.createNewChildElement ("KestrumUserIRState");
    bank->setAttribute ("schemaVersion", 1);
    bank->setAttribute ("cab1UseUser", "1");
    bank->setAttribute ("cab2UseUser", "1");
    bank->setAttribute ("cab1UserIndex", 1);
    bank->setAttribute ("cab2UserIndex", 2);
    bank->setAttribute ("cab1UserPath", cab1Path);
    bank->setAttribute ("cab2UserPath", cab2Path);
    for (const auto& path : { cab1Path, cab2Path })
        bank->createNewChildElement ("ir")->setAttribute ("path", path);
}

// The document of the state the plug-in saves now.
std::unique_ptr<juce::XmlElement> documentSavedBy (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return componentDocumentOf (state);
}
// Expects the bank the plug-in saves now: these paths, cabinet 1 on a user response or not, and
// cabinet 2 on its own path.
void expectSavedBank (juce::AudioPluginInstance& plugin, const juce::StringArray& paths, bool cab1OnAUserResponse,
                      const juce::String& cab2Path)
{
    const auto saved = documentSavedBy (plugin);
    ASSERT_NE (saved, nullptr);
    const auto* bank = saved->getChildByName ("KestrumUserIRState");
    ASSERT_NE (bank, nullptr);
    EXPECT_EQ (bankPathsOf (*bank), paths);
    EXPECT_EQ (bank->getStringAttribute ("cab1UseUser"), cab1OnAUserResponse ? "1" : "0");
    EXPECT_EQ (bank->getStringAttribute ("cab2UseUser"), "1");
    EXPECT_EQ (bank->getStringAttribute ("cab2UserPath"), cab2Path);
}
} // namespace

// A saved state whose cabinet 1 plays a damaged or hostile impulse-response file (each of them
// once crashed or stalled the host during the restore) and whose cabinet 2 plays a sound one.
// The plug-in lives on; a damaged file leaves cabinet 1 without a user response, a sound file
// with a hostile chunk plays, and cabinet 2 keeps its own throughout.
TEST (PluginState, ARestoreNamingDamagedImpulseResponseFilesCarriesOnWithoutThem)
{
    namespace crafted = kestrum::test::crafted;
    auto folder = juce::File::createTempFile ("kestrum-host-irs");
    ASSERT_TRUE (folder.createDirectory());
    const auto good = folder.getChildFile ("good.wav");
    const auto sound = crafted::soundWav();
    ASSERT_TRUE (good.replaceWithData (sound.getData(), sound.getSize()));

    auto plugin = loadBuiltPlugin (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    runOneBlock (*plugin);
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    auto document = componentDocumentOf (saved);
    ASSERT_NE (document, nullptr);

    for (const auto& file : crafted::hostileFiles())
    {
        SCOPED_TRACE (file.name);
        const auto damaged = folder.getChildFile (file.name);
        ASSERT_TRUE (damaged.replaceWithData (file.bytes.getData(), file.bytes.getSize()));

        putTwoEntryBankInto (*document, damaged.getFullPathName(), good.getFullPathName());

        const auto hostState = hostStateOf (*document);
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
        runOneBlock (*plugin);

        const auto kept = file.soundAudio ? juce::StringArray { damaged.getFullPathName(), good.getFullPathName() }
                                          : juce::StringArray { good.getFullPathName() };
        expectSavedBank (*plugin, kept, file.soundAudio, good.getFullPathName());
    }

    plugin->releaseResources();
    folder.deleteRecursively();
}

// A state whose cabinet 1 plays a file named by a path of half a megabyte of "/./", or a quarter
// of one of "/", before a real impulse response's own path. The framework shortens such a path one
// step at a time, copying it whole each time; no path that long can be opened, so the restore
// takes it as a missing file at once: cabinet 2 and the parameters come back as they were saved.
TEST (PluginState, AnImpulseResponsePathOfEndlessDotsOrSlashesIsReadInOnePass)
{
    auto folder = juce::File::createTempFile ("kestrum-host-irs");
    ASSERT_TRUE (folder.createDirectory());
    const auto good = folder.getChildFile ("good.wav");
    const auto sound = kestrum::test::crafted::soundWav();
    ASSERT_TRUE (good.replaceWithData (sound.getData(), sound.getSize()));

    auto plugin = pluginWithOutputGainAt08();
    ASSERT_NE (plugin, nullptr);
    auto* outputGain = parameterWithId (*plugin, "outputGain");
    ASSERT_NE (outputGain, nullptr);
    auto document = documentSavedBy (*plugin);
    ASSERT_NE (document, nullptr);
    const auto savedGain = outputGain->getValue();

    for (const auto& padding : { juce::String::repeatedString ("/.", 256 * 1024), juce::String::repeatedString ("/", 256 * 1024) })
    {
        SCOPED_TRACE (padding.substring (0, 2));
        const auto endless = padding + good.getFullPathName();
        putTwoEntryBankInto (*document, endless, good.getFullPathName());

        outputGain->setValueNotifyingHost (0.2f);
        runOneBlock (*plugin);
        const auto hostState = hostStateOf (*document);
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
        runOneBlock (*plugin);
        EXPECT_NEAR (outputGain->getValue(), savedGain, 1.0e-6f);

        expectSavedBank (*plugin, { good.getFullPathName() }, false, good.getFullPathName());
    }

    plugin->releaseResources();
    folder.deleteRecursively();
}

// pluginval's check of state restoration, in the order its random runs reach it: earlier checks
// left every value where the host put it, between the steps of a discrete parameter too (0.73 on
// an on/off). The state is saved once; then for each parameter the host reads its value, sets
// another and restores the state, and expects the value it read. A discrete parameter comes back
// exactly on its step, for the host as for the plug-in.
TEST (PluginState, EachParameterReadsItsSavedValueAfterAnotherValueAndARestore)
{
    auto plugin = loadBuiltPlugin (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    // A restore first, as a project's load makes: the first tick then loads no default preset
    // while the check runs.
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    plugin->setStateInformation (saved.getData(), (int) saved.getSize());

    std::vector<juce::AudioProcessorParameter*> checked;
    for (auto* p : plugin->getParameters())
        if (p->isAutomatable() && p != plugin->getBypassParameter())
            checked.push_back (p);
    ASSERT_GE (checked.size(), 97u);

    juce::Random random (0x42f5083);
    for (auto* p : checked)
        p->setValueNotifyingHost (random.nextFloat());
    plugin->getStateInformation (saved);

    const auto nearestStep = [] (juce::AudioProcessorParameter& p, float value)
    {
        const auto last = (float) (p.getNumSteps() - 1);
        return std::round (value * last) / last;
    };
    for (auto* p : checked)
    {
        SCOPED_TRACE (p->getName (64));
        const auto read = p->getValue();
        p->setValueNotifyingHost (random.nextFloat());
        plugin->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_NEAR (p->getValue(), read, 0.1f);
        if (p->isDiscrete())
        {
            EXPECT_NEAR (p->getValue(), nearestStep (*p, p->getValue()), 1.0e-6f);
        }
    }
}

// A state a broken project or an attacker could hand over, with outsized parts at the largest
// size the reader takes and at a quarter of it: a parameter value of exponents, a preset id of
// tens of thousands of letters and tens of thousands of attributes the plug-in does not know, on
// the root and on a parameter entry. Each once cost time growing with the square of its size, in
// the restore, in every paint of the preset bar or in every later save. The value reads as
// infinite (its parameter takes its default), and neither the id nor the attributes are kept.
TEST (PluginState, AStateOfOutsizedPartsIsReadInOnePassAndKeepsNoneOfThem)
{
    auto plugin = loadBuiltPlugin (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    auto* outputGain = parameterWithId (*plugin, "outputGain");
    auto* inputGain = parameterWithId (*plugin, "inputGain");
    ASSERT_NE (outputGain, nullptr);
    ASSERT_NE (inputGain, nullptr);
    outputGain->setValueNotifyingHost (0.8f);
    inputGain->setValueNotifyingHost (0.3f);
    runOneBlock (*plugin);
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    const auto document = componentDocumentOf (saved);
    ASSERT_NE (document, nullptr);
    const auto inputGainValue = inputGain->getValue();

    for (const int quarters : { 4, 1 })
    {
        SCOPED_TRACE (quarters);
        juce::XmlElement outsized (*document);
        outsized.getChildByAttribute ("id", "outputGain")->setAttribute ("value", juce::String::repeatedString ("1e11111", quarters * 125000));
        outsized.getChildByName ("KestrumPresetDocument")
            ->setAttribute ("currentPresetPath", "User/" + juce::String::repeatedString ("W", quarters * 16000));
        juce::String onRoot, onEntry;
        for (int i = quarters * 3750; --i >= 0;)
        {
            onRoot << " r" << i << "=\"1\"";
            onEntry << " p" << i << "=\"1\"";
        }
        const auto text = outsized.toString()
                              .replaceFirstOccurrenceOf ("<KestrumAmpParameters", "<KestrumAmpParameters" + onRoot)
                              .replaceFirstOccurrenceOf ("<PARAM id=\"inputGain\"", "<PARAM id=\"inputGain\"" + onEntry);
        ASSERT_LT (text.getNumBytesAsUTF8(), (size_t) 4 * 1024 * 1024); // within the reader's bound

        const auto hostState = hostEnvelopeAround (kestrum::test::binaryChunkOf (text));
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
        runOneBlock (*plugin);
        EXPECT_FLOAT_EQ (outputGain->getValue(), outputGain->getDefaultValue());
        EXPECT_FLOAT_EQ (inputGain->getValue(), inputGainValue);

        const auto restored = documentSavedBy (*plugin);
        ASSERT_NE (restored, nullptr);
        EXPECT_EQ (restored->getChildByName ("KestrumPresetDocument")->getStringAttribute ("currentPresetPath"), "Factory/Default");
        EXPECT_FALSE (restored->hasAttribute ("r0"));
        EXPECT_FALSE (restored->getChildByAttribute ("id", "inputGain")->hasAttribute ("p0"));
        outputGain->setValueNotifyingHost (0.8f);
    }
    plugin->releaseResources();
}

namespace
{
// The plug-in's own chunk inside the envelope JUCE's hosting wraps around it, as bytes.
juce::MemoryBlock componentChunkOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock chunk;
    const auto envelope = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (envelope != nullptr && envelope->getChildByName ("IComponent") != nullptr)
        chunk.fromBase64Encoding (envelope->getChildByName ("IComponent")->getAllSubText());
    return chunk;
}

int occurrences (const std::string& text, const std::string& what)
{
    int count = 0;
    for (auto at = text.find (what); at != std::string::npos; at = text.find (what, at + what.size()))
        ++count;
    return count;
}

// The state a host holds after the bank was saved as a preset: the bank, both cabinets on user
// impulse responses, and the same again as the clean snapshot's text.
void putBankWithItsSnapshotInto (juce::XmlElement& document, const juce::StringArray& paths)
{
    document.deleteAllChildElementsWithTagName ("KestrumUserIRState");
    auto* bank = document.createNewChildElement ("KestrumUserIRState");
    bank->setAttribute ("schemaVersion", 1);
    bank->setAttribute ("cab1UseUser", "1");
    bank->setAttribute ("cab2UseUser", "1");
    bank->setAttribute ("cab1UserIndex", 3);
    bank->setAttribute ("cab2UserIndex", paths.size());
    bank->setAttribute ("cab1UserPath", paths[2]);
    bank->setAttribute ("cab2UserPath", paths[paths.size() - 1]);
    for (const auto& path : paths)
        bank->createNewChildElement ("ir")->setAttribute ("path", path);

    juce::XmlElement preset (document);
    preset.deleteAllChildElementsWithTagName ("KestrumPresetDocument");
    preset.setAttribute ("presetSchemaVersion", 2);

    document.deleteAllChildElementsWithTagName ("KestrumPresetDocument");
    auto* bookkeeping = document.createNewChildElement ("KestrumPresetDocument");
    bookkeeping->setAttribute ("currentPresetPath", "User/Long");
    bookkeeping->setAttribute ("cleanSnapshotValid", "1");
    bookkeeping->createNewChildElement ("cleanSnapshot")->addTextElement (preset.toString());
}

// A fresh instance that restored the state and played one block, with what it saves then.
struct FreshRestore
{
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::MemoryBlock saved;

    ~FreshRestore()
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }
};

std::unique_ptr<FreshRestore> restoreInAFreshInstance (const juce::MemoryBlock& state)
{
    auto r = std::make_unique<FreshRestore>();
    r->plugin = loadBuiltPlugin (48000.0, 256);
    if (r->plugin == nullptr)
        return r;
    r->plugin->prepareToPlay (48000.0, 256);
    r->plugin->setStateInformation (state.getData(), (int) state.getSize());
    runOneBlock (*r->plugin);
    r->plugin->getStateInformation (r->saved);
    return r;
}
// The document a plug-in saves with its output gain at 0.8 and everything else as it starts.
std::unique_ptr<juce::XmlElement> documentWithOutputGainAt08()
{
    auto plugin = pluginWithOutputGainAt08();
    if (plugin == nullptr)
        return nullptr;
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    plugin->releaseResources();
    return componentDocumentOf (saved);
}
// A next session restores what was saved, with the output gain at 0.8, and saves the same again.
void expectTheNextSessionSavesTheSame (const juce::MemoryBlock& saved)
{
    const auto next = restoreInAFreshInstance (saved);
    ASSERT_NE (next->plugin, nullptr);
    EXPECT_NEAR (parameterWithId (*next->plugin, "outputGain")->getValue(), 0.8f, 1.0e-6f);
    EXPECT_TRUE (componentChunkOf (next->saved) == componentChunkOf (saved));
}

// The XML text inside a state chunk's binary wrapper.
std::string textOfChunk (const juce::MemoryBlock& chunk)
{
    return std::string (static_cast<const char*> (chunk.getData()) + 8, chunk.getSize() - 9);
}
} // namespace

// A full bank of real files with long paths, restored with its sound as the clean snapshot, is
// saved in a form the plug-in reads back whole: the next session gets the same state, byte for
// byte. Five CJK folders deep the framework's references make the state about 4.8 MB; paths of
// quotes and ampersands at the system's limit make the largest state a bank can give.
TEST (PluginState, AFullBankOfLongPathsIsSavedInAFormThatRestoresWhole)
{
    using kestrum::test::LongPathBank;
    const auto document = documentWithOutputGainAt08();
    ASSERT_NE (document, nullptr);

    struct Case
    {
        const char* what;
        juce::StringArray folders;
        int pathBytes;
    };
    const Case cases[] = {
        { "CJK folders, 1,411-byte paths", LongPathBank::cjkFolders (5), 1411 },
        { "quotes and ampersands, 4,095-byte paths", LongPathBank::quoteFolders (15), 4095 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const LongPathBank bank (c.folders, c.pathBytes);
        ASSERT_TRUE (bank.isWhole());
        ASSERT_EQ (bank.paths[511].getNumBytesAsUTF8(), (size_t) c.pathBytes);

        juce::XmlElement withBank (*document);
        putBankWithItsSnapshotInto (withBank, bank.paths);

        const auto b = restoreInAFreshInstance (hostStateOf (withBank));
        ASSERT_NE (b->plugin, nullptr);
        const auto chunk = componentChunkOf (b->saved);
        ASSERT_GT (chunk.getSize(), (size_t) 4 * 1024 * 1024);

        // The bank, both cabinets' selections and the snapshot's bank were written.
        const auto text = textOfChunk (chunk);
        EXPECT_EQ (occurrences (text, "<ir path=\""), 512);
        EXPECT_EQ (occurrences (text, "&lt;ir path=&quot;"), 512);
        EXPECT_EQ (occurrences (text, "cab1UseUser=\"1\" cab2UseUser=\"1\" cab1UserIndex=\"3\" cab2UserIndex=\"512\""), 1);
        EXPECT_EQ (occurrences (text, "cleanSnapshotValid=\"1\""), 1);

        // The next session reads it whole and writes the same again.
        expectTheNextSessionSavesTheSame (b->saved);
    }
}

// Crafted states whose clean snapshot or carried root value the framework's writer grows: values
// quoted with "'" that hold '"', six bytes each once written, ten inside the snapshot's text.
// What the program keeps of them is saved in a form the next session reads whole; a snapshot
// larger than any the program makes costs only the modified marker's baseline, never the
// parameters or the bank.
TEST (PluginState, ACraftedSnapshotOrRootValueNeverMakesASaveTheRestoreRefuses)
{
    using kestrum::test::LongPathBank;
    auto document = documentWithOutputGainAt08();
    ASSERT_NE (document, nullptr);
    document->removeAttribute ("productVersion");

    const LongPathBank bank ({ "irs" }, 64);
    ASSERT_TRUE (bank.isWhole());
    putBankWithItsSnapshotInto (*document, juce::StringArray (bank.paths.begin(), 4));
    const auto quotes = [] (int count) { return juce::String::repeatedString ("\"", count); };
    const juce::String root ("<KestrumAmpParameters");

    struct Case
    {
        const char* what;
        juce::String snapshot;    // replaces the clean snapshot when not empty
        juce::String rootValue;   // quoted with "'" on the state's root when not empty
        int quotesKeptInTheSnapshot;
    };
    const Case cases[] = {
        { "a snapshot value of 430,000 quotes", root + "><PARAM id='outputGain' value='0" + quotes (430000) + "'/></KestrumAmpParameters>", {}, 430000 },
        { "a snapshot larger than any the program makes", root + "><PARAM id='outputGain' value='0" + quotes (2200000) + "'/></KestrumAmpParameters>", {}, 0 },
        { "a snapshot with a value of quotes quoted with '", root + " productVersion='" + quotes (500000) + "'/>", {}, 0 },
        { "a root value of quotes quoted with '", {}, quotes (700000), 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::XmlElement crafted (*document);
        if (c.snapshot.isNotEmpty())
        {
            auto* text = crafted.getChildByName ("KestrumPresetDocument")->getChildByName ("cleanSnapshot");
            text->deleteAllChildElements();
            text->addTextElement (c.snapshot);
        }
        auto stateText = crafted.toString (juce::XmlElement::TextFormat().singleLine());
        if (c.rootValue.isNotEmpty())
            stateText = stateText.replaceFirstOccurrenceOf (root, root + " productVersion='" + c.rootValue + "'");

        const auto b = restoreInAFreshInstance (hostEnvelopeAround (kestrum::test::binaryChunkOf (stateText)));
        ASSERT_NE (b->plugin, nullptr);
        EXPECT_NEAR (parameterWithId (*b->plugin, "outputGain")->getValue(), 0.8f, 1.0e-6f);
        const auto chunk = componentChunkOf (b->saved);
        const auto text = textOfChunk (chunk);
        EXPECT_EQ (occurrences (text, "<ir path=\""), 4);
        EXPECT_EQ (occurrences (text, "&amp;quot;"), c.quotesKeptInTheSnapshot);
        EXPECT_EQ (occurrences (text, "productVersion=\"&quot;"), 0);
        EXPECT_EQ (occurrences (text, "cleanSnapshotValid=\"1\""), 1);

        expectTheNextSessionSavesTheSame (b->saved);
    }
}
