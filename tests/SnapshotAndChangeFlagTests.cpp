/*
 * Exercises the processor's parameter plumbing: which change flag each parameter raises, cabinet
 * index changes reaching both channel chains, the refresh countdown, and how
 * refreshSnapshotFromParameters and refreshRackSnapshot build the snapshot from the channel
 * switch, tab bypasses, bus layout and non-finite raw values. takeFlags reads and clears all seven
 * dirty atomics in one call, so a case sees only the flags raised since the previous take.
 * setParameter converts a real value into the normalised range that setValueNotifyingHost expects.
 */
#include "processor/KestrumAmpAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct Flags
{
    // One field per dirty atomic, in the order takeFlags reads them; operator== and operator<< let
    // EXPECT_EQ compare and print a whole set.
    bool general, hpf, tone, presenceDepth, cabinet, equaliser, rack;
    bool operator== (const Flags& o) const
    {
        return general == o.general && hpf == o.hpf && tone == o.tone && presenceDepth == o.presenceDepth
               && cabinet == o.cabinet && equaliser == o.equaliser && rack == o.rack;
    }
};

std::ostream& operator<< (std::ostream& os, const Flags& f)
{
    return os << "general " << f.general << " hpf " << f.hpf << " tone " << f.tone << " presenceDepth " << f.presenceDepth
              << " cabinet " << f.cabinet << " equaliser " << f.equaliser << " rack " << f.rack;
}

Flags takeFlags (KestrumAmpAudioProcessor& p)
{
    // exchange (false) returns each flag and clears it in one atomic step, so a flag raised
    // between two takes is never lost.
    return { p.generalDirty.exchange (false), p.channelHpfDirty.exchange (false), p.toneDirty.exchange (false),
             p.presenceDepthDirty.exchange (false), p.cabinetDirty.exchange (false), p.equaliserDirty.exchange (false),
             p.rackDirty.exchange (false) };
}

void setParameter (KestrumAmpAudioProcessor& p, const char* id, float realValue)
{
    auto* param = p.apvts.getParameter (id);
    // An ASSERT in a void helper only returns from the helper; the calling test carries on.
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (realValue));
}
} // namespace

TEST (ChangeFlags, EachIdRaisesItsFlag)
{
    KestrumAmpAudioProcessor processor;
    // Clears whatever construction raised, so the first case starts from an empty set.
    takeFlags (processor);

    //                                          general hpf    tone   pres   cab    eq     rack
    const std::vector<std::pair<const char*, Flags>> cases {
        { "ampCh2Treble",   { false, false, true,  false, false, false, false } },
        { "ampCh1Bass",     { false, false, true,  false, false, false, false } },
        { "ampCh1Depth",    { false, false, false, true,  false, false, false } },
        { "ampCh2Presence", { false, false, false, true,  false, false, false } },
        { "ampCh1HPF",      { false, true,  false, false, false, false, false } },
        { "ampCh2HPF",      { false, true,  false, false, false, false, false } },
        { "cabEqHPF",       { false, false, false, false, false, true,  false } },
        { "eq1k",           { false, false, false, false, false, true,  false } },
        { "cabEqBypass",    { false, false, false, false, false, true,  false } },
        { "unmudThresh",    { false, false, false, false, false, true,  false } },
        { "unmudOn",        { true,  false, false, false, false, false, false } },
        { "shortRoomMix",   { false, false, false, false, true,  false, false } },
        { "cab1Vol",        { false, false, false, false, true,  false, false } },
        { "cabBlend",       { false, false, false, false, true,  false, false } },
        { "cab2Index",      { false, false, false, false, true,  false, false } },
        { "tabBypassSfx",   { true,  false, false, false, false, false, false } },
        { "tabBypassCab",   { true,  false, false, false, false, false, false } },
        { "delayRackTime",  { false, false, false, false, false, false, true  } },
        { "reverbRackOn",   { false, false, false, false, false, false, true  } },
        { "chorusRackRate", { false, false, false, false, false, false, true  } },
        { "inputGain",      { true,  false, false, false, false, false, false } },
        { "outputGain",     { true,  false, false, false, false, false, false } },
        { "safeMode",       { true,  false, false, false, false, false, false } },
        { "monoStereoMode", { true,  false, false, false, false, false, false } },
        { "channelSwitch",  { true,  false, false, false, false, false, false } },
        { "pronkPedalOn",   { true,  false, false, false, false, false, false } },
        { "hpfInputNew",    { true,  false, false, false, false, false, false } },
        { "ampCh1Vol1",     { true,  false, false, false, false, false, false } },
    };

    for (const auto& [id, expected] : cases)
    {
        SCOPED_TRACE (id);
        auto* param = processor.apvts.getParameter (id);
        // Setting 0 when above 0.5 and 1 otherwise always moves the parameter, whatever its
        // current value, so each case is a real change.
        param->setValueNotifyingHost (param->getValue() > 0.5f ? 0.0f : 1.0f);
        // Comparing the whole set means each id must raise its own flag and no other.
        EXPECT_EQ (takeFlags (processor), expected);
    }
}

TEST (ChangeFlags, CabinetIndexChangeRequestsTheSlots)
{
    KestrumAmpAudioProcessor processor;
    // Both left and right chains must hold the new indices, and slot 2 still shows its request
    // pending right after the change.
    setParameter (processor, "cab1Index", 3.0f);
    setParameter (processor, "cab2Index", 5.0f);

    for (auto* chain : { &processor.leftChain, &processor.rightChain })
    {
        EXPECT_EQ (chain->getCabSlot (1).getFactoryIndex(), 3);
        EXPECT_EQ (chain->getCabSlot (2).getFactoryIndex(), 5);
        EXPECT_TRUE (chain->getCabSlot (2).isRequestPending());
    }
}

TEST (ChangeFlags, RefreshCountdownIsTakenExactlySixteenTimes)
{
    KestrumAmpAudioProcessor processor;
    // The countdown is empty until requestFullRefresh; after one request it yields true exactly 16
    // times, the loop ending on the first false.
    EXPECT_FALSE (processor.tryConsumeRefreshCountdown());
    processor.requestFullRefresh();

    int taken = 0;
    while (processor.tryConsumeRefreshCountdown())
        ++taken;
    EXPECT_EQ (taken, 16);
}

TEST (ParameterSnapshotRefresh, TakesTheActiveChannel)
{
    KestrumAmpAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    // Both channels get distinct values while channelSwitch stays at its default, so the snapshot
    // must read channel 1 only: bass 2 not 8, gain1 5 not 9, hpf on though channel 2's is off, no
    // sag and powerAmp6973 false.
    setParameter (processor, "ampCh1Bass", 2.0f);
    setParameter (processor, "ampCh2Bass", 8.0f);
    setParameter (processor, "ampCh2Gain", 9.0f);
    setParameter (processor, "ampCh2HPF", 0.0f);
    setParameter (processor, "ampCh2SagOn", 1.0f);
    setParameter (processor, "ampCh2PowerAmp6L6", 1.0f);

    processor.refreshSnapshotFromParameters();
    EXPECT_FLOAT_EQ (processor.snapshot.bass, 2.0f);
    EXPECT_FLOAT_EQ (processor.snapshot.gain1, 5.0f);
    EXPECT_TRUE (processor.snapshot.hpf);
    EXPECT_FLOAT_EQ (processor.snapshot.sagAmount, 0.0f);
    EXPECT_FALSE (processor.snapshot.powerAmp6973);

    // With channelSwitch at 1 every field follows channel 2: sagAmount becomes 5.25 once
    // ampCh2SagOn is on, and ampCh2PowerAmp6L6 at 1 shows as powerAmp6973 true.
    setParameter (processor, "channelSwitch", 1.0f);
    processor.refreshSnapshotFromParameters();
    EXPECT_TRUE (processor.snapshot.channelSwitch);
    EXPECT_FLOAT_EQ (processor.snapshot.bass, 8.0f);
    EXPECT_FLOAT_EQ (processor.snapshot.gain1, 9.0f);
    EXPECT_FALSE (processor.snapshot.hpf);
    EXPECT_FLOAT_EQ (processor.snapshot.sagAmount, 5.25f);
    EXPECT_TRUE (processor.snapshot.powerAmp6973);
}

TEST (ParameterSnapshotRefresh, TabBypassesOverrideTheUnitSwitches)
{
    KestrumAmpAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    // Every unit switch and all three tab bypasses on: the snapshot must report every pedal and
    // rack unit off and the cabinet bypassed.
    for (auto* id : { "pronkPedalOn", "vantoriPedalOn", "tarkoPedalOn", "delayRackOn", "reverbRackOn", "chorusRackOn",
                      "tabBypassPedals", "tabBypassSfx", "tabBypassCab" })
        setParameter (processor, id, 1.0f);

    processor.refreshSnapshotFromParameters();
    const auto& s = processor.snapshot;
    EXPECT_FALSE (s.pronkPedalOn || s.vantoriPedalOn || s.tarkoPedalOn);
    EXPECT_FALSE (s.delayRackOn || s.reverbRackOn || s.chorusRackOn);
    EXPECT_TRUE (s.cabBypass);

    // The rack-only refresh keeps the pedals off and re-applies the rack and cabinet overrides.
    processor.refreshRackSnapshot();
    EXPECT_FALSE (s.pronkPedalOn || s.vantoriPedalOn || s.tarkoPedalOn);
    EXPECT_FALSE (s.delayRackOn || s.reverbRackOn || s.chorusRackOn);
    EXPECT_TRUE (s.cabBypass);

    // Clearing only the sfx tab bypass lets the rack units' own switches show through on the next
    // rack refresh, while tabBypassPedals still holds the pronk pedal off.
    setParameter (processor, "tabBypassSfx", 0.0f);
    processor.refreshRackSnapshot();
    EXPECT_TRUE (s.delayRackOn && s.reverbRackOn && s.chorusRackOn);
    EXPECT_FALSE (s.pronkPedalOn);
}

TEST (ParameterSnapshotRefresh, MonoProcessorNeverRunsTheDelayInStereo)
{
    KestrumAmpAudioProcessor processor;
    // setBusesLayout must accept mono in and mono out, so the checks below run against a
    // one-channel layout.
    ASSERT_TRUE (processor.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
    processor.prepareToPlay (48000.0, 256);

    processor.refreshSnapshotFromParameters();
    // Both refresh paths must drop the delay's stereo mode on a mono layout, whatever its
    // parameter holds.
    EXPECT_FALSE (processor.snapshot.delayRackStereoMode);
    processor.refreshRackSnapshot();
    EXPECT_FALSE (processor.snapshot.delayRackStereoMode);
}

TEST (ParameterSnapshotRefresh, NonFiniteValuesFallBackToTheFieldDefaults)
{
    KestrumAmpAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    // Storing into the raw atomics skips the parameter's range conversion, so NaN and infinity
    // reach the refresh directly; each field then takes its own fallback: bass 5, delay feedback
    // 0.3, cab2Index 7.
    processor.apvts.getRawParameterValue ("ampCh1Bass")->store (std::numeric_limits<float>::quiet_NaN());
    processor.apvts.getRawParameterValue ("delayRackFeedback")->store (std::numeric_limits<float>::infinity());
    processor.apvts.getRawParameterValue ("cab2Index")->store (std::numeric_limits<float>::quiet_NaN());

    processor.refreshSnapshotFromParameters();
    EXPECT_FLOAT_EQ (processor.snapshot.bass, 5.0f);
    EXPECT_FLOAT_EQ (processor.snapshot.delayRackFeedback, 0.3f);
    EXPECT_EQ (processor.snapshot.cab2Index, 7);
}
