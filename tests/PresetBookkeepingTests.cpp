/*
 * Tests how the processor tracks whether its current state differs from the preset baseline, and
 * how it loads the installed default preset. Parameters change through setReal, which goes through
 * the host-notifying path, so each change reaches the processor's own tracking. setPresetBaseline
 * makes the current values the reference that later changes are measured against. Further tests
 * cover the user impulse-response bank, the audio-thread update (counting allocations and locks),
 * the tracked parameter table, and the first timer tick. Tests that touch installed presets run
 * under a ScopedTempHome, and the first default load relies on it to start with nothing installed.
 */
#include "dsp/UserIRRestoreLoader.h"
#include "presets/FactoryPresetInstaller.h"
#include "presets/PresetLocations.h"
#include "processor/KestrumAmpAudioProcessor.h"
#include "support/AllocationCounter.h"
#include "support/ScopedTempHome.h"
#include "support/TestWavFiles.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Converts a plain value to the parameter's 0..1 range with its own convertTo0to1, so ranged and
// choice parameters are set the way a host would set them. The id must name an existing parameter,
// because getParameter's result is used without a check.
void setReal (KestrumAmpAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace

TEST (ModifiedTracking, KnobsSwitchesAndChoicesSetAndClearTheMarker)
{
    KestrumAmpAudioProcessor p;
    p.setPresetBaseline ("User/Base");
    EXPECT_FALSE (p.presetModified.load());

    struct Case { const char* id; float changed; float original; };
    // Each case moves one parameter away from its baseline value and back again. The marker must
    // clear on the way back, so tracking compares values and does not just count changes.
    const Case cases[] = { { "ampCh1Bass", 7.25f, 5.0f }, { "channelSwitch", 1.0f, 0.0f },
                           { "delayRackDivision", 9.0f, 5.0f }, { "cab2Index", 3.0f, 7.0f } };
    for (const auto& c : cases)
    {
        setReal (p, c.id, c.changed);
        EXPECT_TRUE (p.presetModified.load()) << c.id;
        setReal (p, c.id, c.original);
        EXPECT_FALSE (p.presetModified.load()) << c.id;
    }

    // Two changes need both undone.
    setReal (p, "eq1k", 3.0f);
    setReal (p, "eq2k", 3.0f);
    // eq2k still differs from its baseline here, so undoing eq1k alone must leave the marker set;
    // modification is tracked per parameter.
    setReal (p, "eq1k", 0.0f);
    EXPECT_TRUE (p.presetModified.load());
    setReal (p, "eq2k", 0.0f);
    EXPECT_FALSE (p.presetModified.load());

    // A new baseline makes the current values clean.
    setReal (p, "eq1k", 3.0f);
    // A blank or whitespace-only path counts as the default preset, and the values current at that
    // moment become the new baseline.
    p.setPresetBaseline ("  ");
    EXPECT_FALSE (p.presetModified.load());
    EXPECT_EQ (p.getCurrentPresetPath(), "Factory/Default");
}

TEST (ModifiedTracking, UserImpulseResponseSelectionAndBankCount)
{
    const auto folder = juce::File::createTempFile ("kestrum-mod");
    ASSERT_TRUE (folder.createDirectory());
    const auto a = kestrum::test::writeDecayWav (folder.getChildFile ("a.wav"));
    const auto b = kestrum::test::writeDecayWav (folder.getChildFile ("b.wav"));

    KestrumAmpAudioProcessor p;
    p.setPresetBaseline ("User/Base");
    // Only the bank changes here, and that alone sets the marker.
    p.installUserIRBank (std::move (AmpCore::loadUserIRFiles (juce::StringArray { a, b }).irs));
    EXPECT_TRUE (p.presetModified.load()); // a new bank is a difference of its own

    // Taking a fresh baseline makes the installed bank part of the reference, so only the
    // selection calls below can set the marker.
    p.setPresetBaseline ("User/Base");
    p.selectUserIR (1, 2);
    EXPECT_TRUE (p.presetModified.load());
    p.selectFactoryIR (1);
    EXPECT_FALSE (p.presetModified.load());

    // The same files in another order differ.
    p.installUserIRBank (std::move (AmpCore::loadUserIRFiles (juce::StringArray { b, a }).irs));
    EXPECT_TRUE (p.presetModified.load());
    folder.deleteRecursively();
}

TEST (ModifiedTracking, TheAutomationPathIsLockFreeAndAllocationFree)
{
    KestrumAmpAudioProcessor p;
    p.setPresetBaseline ("User/Base");

    // Change the value without notification, then run the update as the audio thread would.
    p.restoringState = true;
    setReal (p, "delayRackMix", 0.8f);
    p.restoringState = false;

    const juce::String changed ("delayRackMix"), unknown ("noSuchParameter");
    // Both start at 1 so that a worker thread that never stores its results fails the checks.
    std::size_t allocations = 1, locks = 1;
    std::thread audio ([&]
    {
        // The counter sees the allocations, frees and locks made while both updates run; the sum
        // of all of them must be zero.
        kestrum::test::ScopedAllocationCounter counter;
        p.updateParameterModified (changed);
        // An id that is not tracked must be passed over without allocating or locking.
        p.updateParameterModified (unknown);
        allocations = counter.allocations() + counter.frees();
        locks = counter.locks();
    });
    // The counts are read only after join, so they are not raced with the worker.
    audio.join();

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (locks, 0u);
    // One update call sets both the modified marker and the general state-changed flag.
    EXPECT_TRUE (p.presetModified.load());
    EXPECT_TRUE (p.stateChanged.load());
}

TEST (ModifiedTracking, TrackedTableCoversEveryParameterInOrder)
{
    KestrumAmpAudioProcessor p;
    // The table holds 102 parameters, from inputGain at index 0 to monoStereoMode at index 101.
    // advancedPanelVisible is not tracked, lookup is case-sensitive, and reading index 102 (one
    // past the end) gives 0.
    ASSERT_EQ (p.trackedCount.load(), 102);
    EXPECT_EQ (p.findTrackedParameterIndex ("inputGain"), 0);
    EXPECT_EQ (p.findTrackedParameterIndex ("monoStereoMode"), 101);
    EXPECT_EQ (p.findTrackedParameterIndex ("advancedPanelVisible"), -1);
    EXPECT_EQ (p.findTrackedParameterIndex ("inputgain"), -1);
    EXPECT_EQ (p.getTrackedParameterValue (102), 0.0f);
}

TEST (DefaultPresetLoad, LoadsTheInstalledDefaultAndFailsWithoutIt)
{
    kestrum::test::ScopedTempHome home;
    KestrumAmpAudioProcessor p;
    setReal (p, "inputGain", 9.0f);
    p.setPresetBaseline ("User/Mine");

    // With no file installed the load fails and leaves the values and the preset path untouched.
    EXPECT_FALSE (p.loadDefaultPresetFile()); // nothing installed yet
    EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("inputGain")->load(), 9.0f);
    EXPECT_EQ (p.getCurrentPresetPath(), "User/Mine");

    using namespace kestrum::presets;
    installShippedPresets (getPresetsRootFolder(), "KestrumAmpParameters", buildFactoryPresetList ("KestrumAmpParameters"));
    // Clearing generalDirty first shows that the successful load is what sets it again.
    p.generalDirty = false;
    EXPECT_TRUE (p.loadDefaultPresetFile());
    EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("inputGain")->load(), 0.0f);
    EXPECT_EQ (p.getCurrentPresetPath(), "Factory/Default");
    EXPECT_FALSE (p.presetModified.load());
    EXPECT_TRUE (p.generalDirty.load());
    // A successful load sets refreshCountdown to 16 and leaves no user impulse-response state in
    // the tree.
    EXPECT_EQ (p.refreshCountdown.load(), 16);
    EXPECT_FALSE (p.apvts.state.getChildWithName ("KestrumUserIRState").isValid());

    // A folder in the file's place fails and changes nothing.
    setReal (p, "inputGain", 2.0f);
    const auto file = getFileForPreset (getPresetsRootFolder(), "Factory/Default");
    ASSERT_TRUE (file.deleteFile());
    // A directory now stands where the file was, so the load must fail before touching any value.
    ASSERT_TRUE (file.createDirectory());
    EXPECT_FALSE (p.loadDefaultPresetFile());
    EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("inputGain")->load(), 2.0f);
}

// A host sets values right after inserting the plug-in, from its own threads, before the first
// tick loads the default preset: what it changed stays and the rest comes from the preset, which
// shows as modified against its own values; a value written back unchanged changes nothing.
TEST (DefaultPresetLoad, KeepsWhatTheHostChangedBeforeIt)
{
    kestrum::test::ScopedTempHome home;
    using namespace kestrum::presets;
    installShippedPresets (getPresetsRootFolder(), "KestrumAmpParameters", buildFactoryPresetList ("KestrumAmpParameters"));
    const auto file = getFileForPreset (getPresetsRootFolder(), "Factory/Default");
    const auto shipped = file.loadFileAsString();
    ASSERT_TRUE (shipped.contains ("<PARAM id=\"inputGain\" value=\"0\"/>"));
    // The installed default is rewritten so that inputGain reads 3 instead of the processor's
    // initial 0. A real host change can then be told apart from a host writing back the value it
    // read.
    ASSERT_TRUE (file.replaceWithText (shipped.replace ("<PARAM id=\"inputGain\" value=\"0\"/>", "<PARAM id=\"inputGain\" value=\"3\"/>")));

    KestrumAmpAudioProcessor p;
    std::thread host ([&]
    {
        setReal (p, "channelSwitch", 1.0f);
        setReal (p, "ampCh2Gain", 8.0f);
        // Writing 0, the value already in place, counts as no change, so the preset's 3 replaces
        // it after the load.
        setReal (p, "inputGain", 0.0f); // what it read
    });
    host.join();
    ASSERT_TRUE (p.loadDefaultPresetFile());

    const auto value = [&] (const char* id) { return p.apvts.getRawParameterValue (id)->load(); };
    EXPECT_FLOAT_EQ (value ("channelSwitch"), 1.0f);
    EXPECT_FLOAT_EQ (value ("ampCh2Gain"), 8.0f);
    EXPECT_FLOAT_EQ (value ("inputGain"), 3.0f);
    EXPECT_EQ (p.getCurrentPresetPath(), "Factory/Default");
    // The host's channelSwitch and ampCh2Gain differ from the preset's own values, so the loaded
    // preset shows as modified.
    EXPECT_TRUE (p.presetModified.load());

    // The session keeps the preset's own values as the baseline.
    juce::MemoryBlock chunk;
    p.getStateInformation (chunk);
    KestrumAmpAudioProcessor reopened;
    reopened.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_FLOAT_EQ (reopened.apvts.getRawParameterValue ("channelSwitch")->load(), 1.0f);
    // The restored copy is still modified, which means the saved state carries the preset baseline
    // and not only the current values.
    EXPECT_TRUE (reopened.presetModified.load());

    // Going back to the preset's values (0 and 5) clears the marker, which proves those values are
    // the baseline.
    setReal (p, "channelSwitch", 0.0f);
    setReal (p, "ampCh2Gain", 5.0f);
    EXPECT_FALSE (p.presetModified.load());
}

TEST (DefaultPresetLoad, FirstTimerTickInstallsAndLoadsUnlessAStateArrived)
{
    kestrum::test::ScopedTempHome home;
    {
        KestrumAmpAudioProcessor p;
        setReal (p, "inputGain", 9.0f);
        // The first tick installs the shipped presets and loads the default, but keeps a value the
        // host had already set.
        p.timerCallback();
        // Set before the default preset arrived: kept, and the preset shows as modified.
        EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("inputGain")->load(), 9.0f);
        EXPECT_EQ (p.getCurrentPresetPath(), "Factory/Default");
        EXPECT_TRUE (p.presetModified.load());
        // The tick has written the shipped preset files into the temporary presets folder.
        EXPECT_TRUE (kestrum::presets::childOf (kestrum::presets::getPresetsRootFolder(), "Quen Vasker/QV Crunch.orv").existsAsFile());
    }
    {
        KestrumAmpAudioProcessor source;
        setReal (source, "inputGain", 4.0f);
        juce::MemoryBlock chunk;
        source.getStateInformation (chunk);

        KestrumAmpAudioProcessor p;
        // Once a saved state has been restored, the first tick must not load the default over it,
        // so inputGain stays 4.
        p.setStateInformation (chunk.getData(), (int) chunk.getSize());
        p.timerCallback();
        EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("inputGain")->load(), 4.0f);
    }
}
