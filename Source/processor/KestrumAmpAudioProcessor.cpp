/*
 * Runs the stereo amp processor. Parameter changes arrive in parameterChanged, which sorts them
 * into dirty flags. processChunk reads those flags once per host block to refresh a shared
 * snapshot, which the amp chains, rack, equaliser and output stages all read. processBlock splits
 * host blocks larger than the prepared size into chunks so that scratch buffers sized in
 * prepareToPlay always fit. Work that must happen on the message thread, such as cabinet loading
 * and change messages, is flagged from the audio thread and picked up by a 15 ms poller or handled
 * directly when already on that thread. A slower timer installs the factory presets and tries the
 * default preset once.
 */
#include "KestrumAmpAudioProcessor.h"

#include "OutputStages.h"
#include "editor/KestrumAmpAudioProcessorEditor.h"
#include "dsp/FactoryIRCatalogue.h"
#include "dsp/common/SampleMath.h"
#include "ParameterLayout.h"
#include "presets/FactoryPresetInstaller.h"
#include "presets/PresetLocations.h"
#include "presets/PresetWriteFailureText.h"

#include <cmath>
#include <utility>

namespace
{
// Calls fn only on parameters that are RangedAudioParameter, so the constructor's and destructor's
// listener loops cover the same set.
template <typename Fn>
void forEachRangedParameter (juce::AudioProcessor& processor, Fn&& fn)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            fn (*ranged);
}
} // namespace

//==============================================================================
KestrumAmpAudioProcessor::KestrumAmpAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "KestrumAmpParameters", createParameterLayout())
{
    // The id is recorded only when construction runs on the message thread; if it stays null,
    // requestAsyncUpdate always goes through the poller flag instead of triggering directly.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
        messageThreadId = juce::Thread::getCurrentThreadId();

    stereoOutputGain.setGainLinear (1.0f);
    monoOutputGain.setGainLinear (1.0f);

    // Every ranged parameter reports to parameterChanged, which turns each change into the dirty
    // flag that the next host block reads.
    forEachRangedParameter (*this, [this] (juce::RangedAudioParameter& p) { apvts.addParameterListener (p.paramID, this); });

    buildTrackedParameterTable();
    // raw() and the cabinet equaliser read through these pointers, so they are cached here, before
    // prepareToPlay or processBlock can run.
    cacheRawParameterPointers();
    setPresetBaseline (kestrum::presets::defaultPresetId);

    // The poller turns asyncUpdateRequested into triggerAsyncUpdate every 15 ms. The main timer
    // first fires after 100 ms to install presets and try the default preset, then slows itself to
    // once a second.
    asyncRequestPoller.startTimer (15);
    startTimer (100);
}

KestrumAmpAudioProcessor::~KestrumAmpAudioProcessor()
{
    // Timers and pending async updates stop first, and the flags are cleared, so no callback
    // starts another update while members are torn down.
    stopTimer();
    asyncRequestPoller.stopTimer();
    cancelPendingUpdate();
    asyncUpdateRequested = false;
    stateChanged = false;
    restoringState = false;

    joinRetiredLoaders();

    forEachRangedParameter (*this, [this] (juce::RangedAudioParameter& p) { apvts.removeParameterListener (p.paramID, this); });

    deleteTunerObjects();
}

juce::AudioProcessorValueTreeState::ParameterLayout KestrumAmpAudioProcessor::createParameterLayout()
{
    return createKestrumParameterLayout ((int) getFactoryIRList().size());
}

//==============================================================================
void KestrumAmpAudioProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    sampleRate = newSampleRate;
    // Clamped to at least 1, so scratch buffers and the chunk loop in processBlock never get a
    // zero size.
    maxBlockSize = std::max (1, samplesPerBlock);
    // Zeroing the counters gives serviceFromEditorTimer a fresh start for its idle detection.
    processedSampleCount = 0;
    lastSeenSampleCount = 0;
    idleTickCount = 0;

    // Tempo glides over 0.3 s; at 48 kHz that is floor(14400) = 14400 samples.
    tempoRamp.reset ((int) std::floor (0.3 * newSampleRate));
    tempoRamp.setCurrentAndTargetValue (hostTempo);
    tempoRampReady = true;

    // Each amp chain handles one channel, so its spec has one channel; the rack and output gains
    // use the two-channel spec below.
    monoSpec = { newSampleRate, (juce::uint32) maxBlockSize, 1 };
    leftChain.setUserIRBankSource (&userIRBank);
    rightChain.setUserIRBankSource (&userIRBank);
    leftChain.prepare (monoSpec);
    rightChain.prepare (monoSpec);

    stereoSpec = { newSampleRate, (juce::uint32) maxBlockSize, 2 };
    rackFx.prepare (stereoSpec);
    // 120 BPM stands until followHostTempo supplies a host tempo.
    rackFx.setTempo (120.0);
    rackFx.reset();

    for (auto* gain : { &stereoOutputGain, &monoOutputGain })
    {
        // A 0.023 s ramp spreads each gain change over about 1104 samples at 48 kHz instead of
        // stepping.
        gain->setRampDurationSeconds (0.023);
        gain->prepare (stereoSpec);
        gain->reset();
    }

    cabEq.prepare (newSampleRate, maxBlockSize);

    // The limiter is always prepared for at least two channels, even on a mono output bus.
    safetyLimiter.prepare (std::max (2, getTotalNumOutputChannels()), newSampleRate);

    // Scratch buffers are sized to maxBlockSize here, and processBlock never hands processChunk
    // more than that, so the audio thread never needs to resize them.
    monoScratch.setSize (1, maxBlockSize);
    downmixScratch.setSize (1, maxBlockSize);
    stereoScratch.setSize (2, maxBlockSize);
    monoScratch.clear();
    downmixScratch.clear();
    stereoScratch.clear();

    // The snapshot is refreshed before the crossfades and chains read it: safeMode sets the
    // limiter's starting state, and the chains and rack take their parameters from it.
    refreshSnapshotFromParameters();

    limiterCrossfade.reset ((int) std::floor (0.023 * newSampleRate));
    // The crossfade starts where safe mode already is, so preparing never fades the limiter in or
    // out.
    limiterCrossfade.setCurrentAndTargetValue (snapshot.safeMode ? 1.0f : 0.0f);
    limiterCrossfadeReady = true;
    tunerMuteRamp.reset ((int) std::floor (0.03 * newSampleRate));
    // The tuner mute ramp starts at 1, meaning unmuted.
    tunerMuteRamp.setCurrentAndTargetValue (1.0f);
    tunerMuteRampReady = true;

    leftChain.setParameters (snapshot, newSampleRate);
    rightChain.setParameters (snapshot, newSampleRate);
    rackFx.setParameters (snapshot, stereoSpec);

    for (auto* stage : { &unmudLeft, &unmudRight })
    {
        // Threshold is clamped to −24..0 dB; a missing or non-finite value reads as −6 dB.
        stage->setThreshold (juce::jlimit (-24.0f, 0.0f, raw (rawUnmudThresh, -6.0f)));
        stage->setRange (12.0f);
    }

    updateOutputGains();

    leftChain.setFactoryIRIndices (snapshot.cab1Index, snapshot.cab2Index);
    rightChain.setFactoryIRIndices (snapshot.cab1Index, snapshot.cab2Index);
    leftChain.prepareCabSlots (snapshot.cab1Index, snapshot.cab2Index);
    rightChain.prepareCabSlots (snapshot.cab1Index, snapshot.cab2Index);

    // handleAsyncUpdate then services both chains' cab slots on the message thread.
    requestAsyncUpdate();

    replaceTunerObjects (newSampleRate);

    for (auto* stage : { &unmudLeft, &unmudRight })
        stage->prepare (newSampleRate);
    setUnmudSettings();

    unmudActivity = 0.0f;
    unmudActivityFollower = 0.0f;

    requestFullRefresh();
}

void KestrumAmpAudioProcessor::releaseResources()
{
    cancelPendingUpdate();
    asyncUpdateRequested = false;
    stateChanged = false;

    deleteTunerObjects();

    leftChain.reset();
    rightChain.reset();
    rackFx.reset();

    safetyLimiter.release();
    // A zero sample rate makes processChunk silence its output until prepareToPlay runs again.
    sampleRate = 0.0;

    cabEq.reset();
    unmudLeft.reset();
    unmudRight.reset();

    // With tempoRampReady false, followHostTempo rebuilds the glide at the current rate on next
    // use, starting at the target.
    tempoRampReady = false;
    hostTempo = 120.0f;

    processedSampleCount = 0;
    lastSeenSampleCount = 0;
    idleTickCount = 0;
    refreshCountdown = 0;
}

double KestrumAmpAudioProcessor::getTailLengthSeconds() const
{
    const auto valueOf = [this] (const char* id)
    {
        auto* p = apvts.getRawParameterValue (id);
        // A missing parameter reads as 0, which counts as off.
        return p != nullptr ? p->load() : 0.0f;
    };

    double tail = 0.0;
    // The longest enabled effect wins: delay 2.2 s, reverb 3 s, short room 1 s. With delay and
    // reverb both on, the tail is 3 s.
    if (valueOf ("delayRackOn") > 0.5f)
        tail = 2.2;
    if (valueOf ("reverbRackOn") > 0.5f)
        tail = std::max (tail, 3.0);
    if (valueOf ("shortRoomMix") > 0.0f)
        tail = std::max (tail, 1.0);
    return tail;
}

bool KestrumAmpAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    // Only mono or stereo outputs are accepted. The input must match the output or be mono feeding
    // stereo, so stereo in with mono out is refused.
    if (out != mono && out != stereo)
        return false;

    return in == out || (in == mono && out == stereo);
}

juce::AudioProcessorEditor* KestrumAmpAudioProcessor::createEditor()
{
    // Per the JUCE contract, the host takes ownership of the returned editor.
    return new KestrumAmpAudioProcessorEditor (*this);
}

//==============================================================================
void KestrumAmpAudioProcessor::timerCallback()
{
    // The exchange makes the install run once per instance, on the first tick. A failure notice is
    // kept only when the root is a known folder.
    if (! presetsInstalled.exchange (true))
    {
        const auto stateType = apvts.state.getType().toString();
        const auto presets = kestrum::presets::buildFactoryPresetList (stateType);
        const auto root = kestrum::presets::getPresetsRootFolder();
        const auto report = kestrum::presets::installShippedPresets (root, stateType, presets);
        if (! report.complete && kestrum::presets::isKnownFolder (root))
            factoryPresetNotice = kestrum::presets::describeFactoryInstallFailure (report, root);
    }

    {
        // A restore running on another thread either finished before this check or waits for
        // the default preset and then overrides it.
        const juce::ScopedLock sl (stateRestoreLock);

        // defaultPresetTried makes this a single attempt even if loading fails, and stateWasSet
        // skips it once a host has restored a state.
        if (! stateWasSet.load() && ! defaultPresetTried.exchange (true))
            loadDefaultPresetFile();
    }

    // After the first 100 ms tick the timer settles at once a second.
    if (getTimerInterval() != 1000)
        startTimer (1000);
}

juce::String KestrumAmpAudioProcessor::takeFactoryPresetNotice()
{
    // Every instance of the plug-in tries the same folder: one notice per run is enough.
    static std::atomic<bool> told { false };
    // The notice is taken out of the instance either way, so each instance offers it at most once;
    // the static flag then limits it to one across all instances in the process.
    auto notice = std::exchange (factoryPresetNotice, juce::String());
    if (notice.isEmpty() || told.exchange (true))
        return {};
    return notice;
}

void KestrumAmpAudioProcessor::handleAsyncUpdate()
{
    // Cab slots are serviced here as well as from the editor timer, so cabinet loads go ahead with
    // no editor open.
    leftChain.serviceCabSlots();
    rightChain.serviceCabSlots();

    // The flag is cleared before the message goes, so a change arriving during sendChangeMessage
    // requests a fresh update.
    if (stateChanged.exchange (false))
        sendChangeMessage();
}

void KestrumAmpAudioProcessor::AsyncRequestPoller::timerCallback()
{
    // Runs on the message thread, so a request raised from the audio thread waits at most about 15
    // ms.
    if (owner.asyncUpdateRequested.exchange (false))
        owner.triggerAsyncUpdate();
}

void KestrumAmpAudioProcessor::requestAsyncUpdate() noexcept
{
    // MessageManager::isThisTheMessageThread takes a lock; compare with the id taken at construction.
    if (messageThreadId != nullptr && juce::Thread::getCurrentThreadId() == messageThreadId)
        triggerAsyncUpdate();
    else
        asyncUpdateRequested.store (true);
}

void KestrumAmpAudioProcessor::triggerStateChanged() noexcept
{
    // Only the first change since the last delivery requests an update; later ones are delivered
    // with it.
    if (! stateChanged.exchange (true))
        requestAsyncUpdate();
}

void KestrumAmpAudioProcessor::serviceFromEditorTimer()
{
    // The audio thread bumps processedSampleCount in finishOutput; an unchanged count since the
    // previous editor tick means no audio has been processed in between.
    const auto count = processedSampleCount.load();
    const auto previous = lastSeenSampleCount;
    lastSeenSampleCount = count;

    leftChain.serviceCabSlots();
    rightChain.serviceCabSlots();

    if (count != previous)
    {
        idleTickCount = 0;
        return;
    }

    // Meters decay only after two ticks in a row without new samples, so a brief gap between host
    // blocks does not drop them.
    if (++idleTickCount < 2)
        return;

    // Each idle tick scales the peaks by exp(−2/15) ≈ 0.875. Starting from 1.0, they fall below
    // 1e−5 after about 87 ticks and are then zeroed outright.
    const auto decay = std::exp (-2.0f / 15.0f);
    const auto in = inputPeak.load (std::memory_order_relaxed) * decay;
    const auto out = outputPeak.load (std::memory_order_relaxed) * decay;
    const auto follower = unmudActivityFollower.load (std::memory_order_relaxed) * decay;
    unmudActivityFollower.store (follower, std::memory_order_relaxed);

    inputPeak.store (in, std::memory_order_relaxed);
    outputPeak.store (out, std::memory_order_relaxed);
    inputMeterLevel.store (meterLevelFromGain (in), std::memory_order_relaxed);
    outputMeterLevel.store (meterLevelFromGain (out), std::memory_order_relaxed);
    unmudActivity.store (juce::jlimit (0.0f, 1.0f, follower), std::memory_order_relaxed);

    if (in < 1.0e-5f && out < 1.0e-5f)
    {
        for (auto* v : { &inputPeak, &outputPeak, &inputMeterLevel, &outputMeterLevel, &unmudActivity })
            v->store (0.0f, std::memory_order_relaxed);
        unmudActivityFollower.store (0.0f, std::memory_order_relaxed);
    }
}

//==============================================================================
const std::array<const char*, KestrumAmpAudioProcessor::numRawParameters>& KestrumAmpAudioProcessor::rawParameterIds()
{
    // cacheRawParameterPointers fills rawParameters in this order and raw() indexes it by
    // RawParameter, so the two must line up. The eq60..eq8k entries must also stay consecutive,
    // because band b is read at rawEq60 + b.
    static const std::array<const char*, numRawParameters> ids {
        "inputGain", "tabBypassPedals", "tabBypassAmp", "tabBypassCab", "tabBypassSfx", "unmudOn", "unmudThresh",
        "monoStereoMode", "cabEqBypass", "cabEqHPF", "cabEqLPF", "eq60", "eq125", "eq250", "eq500", "eq1k", "eq2k",
        "eq4k", "eq8k", "ampCh1SagOn", "ampCh2SagOn", "ampCh1HPF", "ampCh2HPF", "ampCh1Output", "ampCh2Output",
        "cab1Index", "cab2Index", "cab1Delay", "cab2Delay", "delayRackSync", "delayRackTime", "delayRackDivision",
        "delayRackFeedback", "delayRackModMode", "delayRackModDepth", "delayRackStereoMode", "delayRackMix",
        "delayRackLevel", "delayRackOn", "reverbRackPredelay", "reverbRackDecay", "reverbRackTail", "reverbRackHpf",
        "reverbRackLpf", "reverbRackMix", "reverbRackOn", "chorusRackRate", "chorusRackDepth", "chorusRackMix",
        "chorusRackPrePost", "chorusRackOn"
    };
    return ids;
}

void KestrumAmpAudioProcessor::cacheRawParameterPointers()
{
    const auto& ids = rawParameterIds();
    // An id that the tree does not know leaves a null pointer, and raw() then returns its
    // fallback.
    for (size_t i = 0; i < ids.size(); ++i)
        rawParameters[i] = apvts.getRawParameterValue (ids[i]);

    // The cabinet equaliser reads its values straight from the atomics and learns of changes
    // through equaliserDirty, which parameterChanged sets.
    CabinetEqualiser::Sources sources;
    sources.highPass = rawParameters[rawCabEqHPF];
    sources.lowPass = rawParameters[rawCabEqLPF];
    for (size_t b = 0; b < sources.bands.size(); ++b)
        sources.bands[b] = rawParameters[rawEq60 + b];
    sources.bypass = rawParameters[rawCabEqBypass];
    sources.tabBypassCab = rawParameters[rawTabBypassCab];
    sources.equaliserDirty = &equaliserDirty;
    cabEq.setSources (sources);
}

float KestrumAmpAudioProcessor::raw (RawParameter which, float fallback) const noexcept
{
    // Non-finite stored values also return the fallback, so NaN or infinity in a parameter never
    // reaches the DSP.
    if (auto* p = rawParameters[(size_t) which])
    {
        const auto v = p->load (std::memory_order_relaxed);
        return std::isfinite (v) ? v : fallback;
    }
    return fallback;
}

// Takes one unit from refreshCountdown if it is above zero. compare_exchange_weak reloads current
// on failure, so a racing change is retried and the count never goes below zero. For example, 3
// becomes 2 and returns true; 0 returns false.
bool KestrumAmpAudioProcessor::tryConsumeRefreshCountdown() noexcept
{
    auto current = refreshCountdown.load();

    while (current > 0)
        if (refreshCountdown.compare_exchange_weak (current, current - 1))
            return true;

    return false;
}

namespace
{
// Plain comparisons: the listener may run on the audio thread and must not allocate.
bool isOneOf (const juce::String& id, std::initializer_list<const char*> ids) noexcept
{
    for (auto* candidate : ids)
        if (id == candidate)
            return true;
    return false;
}
} // namespace

// The order of tests decides the flag. cabEqHPF matches the cabEq prefix before the general cab
// test further down, and unmudThresh goes to the equaliser flag, which setUnmudSettings does not
// need because it reads the raw value every chunk.
void KestrumAmpAudioProcessor::parameterChanged (const juce::String& id, float)
{
    if (id.startsWith ("cabEq") || id.startsWith ("eq") || id == "unmudThresh")
    {
        equaliserDirty.exchange (true);
    }
    else if (id == "ampCh1HPF" || id == "ampCh2HPF")
    {
        channelHpfDirty.exchange (true);
    }
    else if (id.startsWith ("delayRack") || id.startsWith ("reverbRack") || id.startsWith ("chorusRack"))
    {
        rackDirty.exchange (true);
    }
    else
    {
        // Tone and presence/depth controls get their own flags. Ids starting with cab or
        // containing Room mark the cabinet, and everything else marks the general refresh.
        if (isOneOf (id, { "ampCh1Bass", "ampCh1Mid", "ampCh1Treble", "ampCh2Bass", "ampCh2Mid", "ampCh2Treble" }))
            toneDirty.exchange (true);
        else if (isOneOf (id, { "ampCh1Presence", "ampCh1Depth", "ampCh2Presence", "ampCh2Depth" }))
            presenceDepthDirty.exchange (true);
        else if (id.startsWith ("cab") || id.contains ("Room"))
            cabinetDirty.exchange (true);
        else
            generalDirty.exchange (true);

        if (isOneOf (id, { "tabBypassPedals", "tabBypassAmp", "tabBypassCab", "tabBypassSfx" }))
            generalDirty.exchange (true);

        if (id == "cab1Index" || id == "cab2Index")
        {
            // Cabinet indices reach the chains at once from the raw values, defaulting to 1; the
            // load itself waits for the async update on the message thread.
            const auto cab1 = (int) raw (rawCab1Index, 1.0f);
            const auto cab2 = (int) raw (rawCab2Index, 1.0f);
            leftChain.setFactoryIRIndices (cab1, cab2);
            rightChain.setFactoryIRIndices (cab1, cab2);
            requestAsyncUpdate();
        }
    }

    updateParameterModified (id);
}

void KestrumAmpAudioProcessor::refreshSnapshotFromParameters() noexcept
{
    // A mono-in, mono-out bus cannot carry the stereo delay, so stereo mode is forced off there.
    snapshot.refresh (apvts);

    if (getTotalNumInputChannels() == 1 && getTotalNumOutputChannels() == 1)
        snapshot.delayRackStereoMode = false;

    // channelSwitch selects which channel's HPF and sag apply; sag is 5.25 when on and 0 when off.
    const auto crunch = snapshot.channelSwitch;
    snapshot.hpf = rawSwitch (crunch ? rawCh2HPF : rawCh1HPF);
    snapshot.sagAmount = rawSwitch (crunch ? rawCh2SagOn : rawCh1SagOn) ? 5.25f : 0.0f;
    snapshot.ampCh1Output = raw (rawCh1Output, 0.0f);
    snapshot.ampCh2Output = raw (rawCh2Output, 0.0f);

    // Tab bypasses override the individual switches: pedals off, cabinet bypassed and rack effects
    // off, whatever their own parameters say.
    if (snapshot.tabBypassPedals)
        snapshot.pronkPedalOn = snapshot.vantoriPedalOn = snapshot.tarkoPedalOn = false;

    if (snapshot.tabBypassCab)
        snapshot.cabBypass = true;

    if (snapshot.tabBypassSfx)
        snapshot.delayRackOn = snapshot.reverbRackOn = snapshot.chorusRackOn = false;

    bool playing = false;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            playing = position->getIsPlaying();

    // playbackStarted is true only on the first refresh that sees the transport playing after one
    // that did not.
    snapshot.tempoBpm = hostTempo;
    snapshot.hostPlaying = playing;
    snapshot.playbackStarted = playing && ! wasPlaying;
    wasPlaying = playing;
}

void KestrumAmpAudioProcessor::refreshRackSnapshot() noexcept
{
    auto& s = snapshot;
    // copy and copySwitch keep the current field when a raw value is missing or non-finite;
    // switches read as on above 0.5.
    const auto copy = [this] (RawParameter which, float& field) { field = raw (which, field); };
    const auto copySwitch = [this] (RawParameter which, bool& field) { field = raw (which, field ? 1.0f : 0.0f) > 0.5f; };

    copySwitch (rawDelaySync, s.delayRackSync);
    copy (rawDelayTime, s.delayRackTime);
    // The delay division is rounded to the nearest whole step, so 2.6 becomes 3.
    s.delayRackDivision = (int) std::nearbyint (raw (rawDelayDivision, (float) s.delayRackDivision));
    copy (rawDelayFeedback, s.delayRackFeedback);
    copySwitch (rawDelayModMode, s.delayRackModMode);
    copy (rawDelayModDepth, s.delayRackModDepth);
    copySwitch (rawDelayStereoMode, s.delayRackStereoMode);
    // Same mono-bus rule as in refreshSnapshotFromParameters, so a rack-only refresh cannot turn
    // stereo mode back on.
    if (getTotalNumInputChannels() == 1 && getTotalNumOutputChannels() == 1)
        s.delayRackStereoMode = false;
    copy (rawDelayMix, s.delayRackMix);
    copy (rawDelayLevel, s.delayRackLevel);
    copySwitch (rawDelayOn, s.delayRackOn);
    copy (rawReverbPredelay, s.reverbRackPredelay);
    copy (rawReverbDecay, s.reverbRackDecay);
    copy (rawReverbTail, s.reverbRackTail);
    copy (rawReverbHpf, s.reverbRackHpf);
    copy (rawReverbLpf, s.reverbRackLpf);
    copy (rawReverbMix, s.reverbRackMix);
    copySwitch (rawReverbOn, s.reverbRackOn);
    copy (rawChorusRate, s.chorusRackRate);
    copy (rawChorusDepth, s.chorusRackDepth);
    copy (rawChorusMix, s.chorusRackMix);
    copySwitch (rawChorusPrePost, s.chorusRackPrePost);
    copySwitch (rawChorusOn, s.chorusRackOn);

    // The tab bypasses are re-read here too, so a rack-only refresh still honours them.
    copySwitch (rawTabBypassPedals, s.tabBypassPedals);
    copySwitch (rawTabBypassAmp, s.tabBypassAmp);
    copySwitch (rawTabBypassCab, s.tabBypassCab);
    copySwitch (rawTabBypassSfx, s.tabBypassSfx);

    if (s.tabBypassCab)
        s.cabBypass = true;
    s.tempoBpm = hostTempo;
    if (s.tabBypassSfx)
        s.delayRackOn = s.reverbRackOn = s.chorusRackOn = false;
}

//==============================================================================
void KestrumAmpAudioProcessor::updateOutputGains() noexcept
{
    // Both gains get the same target; the render path decides which of them is applied.
    const auto target = kestrum::dsp::decibelsToGain (snapshot.outputGain);
    stereoOutputGain.setGainLinear (target);
    monoOutputGain.setGainLinear (target);
}

void KestrumAmpAudioProcessor::pushRackParameters() noexcept
{
    rackFx.setParameters (snapshot, stereoSpec);

    if (rawParameters[rawUnmudThresh] != nullptr)
    {
        for (auto* stage : { &unmudLeft, &unmudRight })
        {
            stage->setThreshold (juce::jlimit (-24.0f, 0.0f, raw (rawUnmudThresh, -6.0f)));
            stage->setRange (12.0f);
        }
    }
}

// Called on every chunk, so unmud on/off and threshold follow their parameters without a dirty
// flag. The amount is 1 when on and 0 when off.
void KestrumAmpAudioProcessor::setUnmudSettings() noexcept
{
    const auto threshold = juce::jlimit (-24.0f, 0.0f, raw (rawUnmudThresh, -6.0f));
    const auto amount = rawSwitch (rawUnmudOn) ? 1.0f : 0.0f;

    for (auto* stage : { &unmudLeft, &unmudRight })
    {
        stage->setStereoLink (0.0f);
        stage->setThreshold (threshold);
        stage->setRange (12.0f);
        stage->setAmount (amount);
    }
}

void KestrumAmpAudioProcessor::processUnmud (UnmudProcessor& stage, const juce::dsp::AudioBlock<float>& oneChannel) noexcept
{
    stage.process (oneChannel);
}

// Blocks larger than maxBlockSize are split into chunks, and only the first chunk carries the host
// block length, so parameters are read once per host block. For example, 1000 samples with
// maxBlockSize 512 give a 512-sample chunk with length 1000, then a 488-sample chunk with length
// 0.
void KestrumAmpAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    juce::dsp::AudioBlock<float> block (buffer);

    if (maxBlockSize <= 0 || numSamples <= maxBlockSize)
    {
        processChunk (block, numSamples);
        return;
    }

    const int numChannels = buffer.getNumChannels();
    if (numChannels == 0)
        return;

    if (numChannels > 64)
    {
        buffer.clear();
        return;
    }

    for (int offset = 0; offset < numSamples; offset += maxBlockSize)
    {
        const int length = std::min (maxBlockSize, numSamples - offset);
        processChunk (block.getSubBlock ((size_t) offset, (size_t) length), offset == 0 ? numSamples : 0);
    }
}

void KestrumAmpAudioProcessor::feedTuner (const juce::dsp::AudioBlock<float>& chunk, int inputs, int numSamples) noexcept
{
    // The tuner hears channel 0 scaled by the input gain, before any processing.
    if (tunerEngine == nullptr || ! tunerActive.load() || numSamples < 1 || inputs < 1)
        return;

    const auto gain = kestrum::dsp::decibelsToGain (raw (rawInputGain, 0.0f));
    const auto* input = chunk.getChannelPointer (0);

    // Unity gain, within 1e−6, skips the copy. Otherwise the scaled samples pass through
    // monoScratch, which renderMono overwrites only later in the same chunk.
    if (std::abs (gain - 1.0f) > 1.0e-6f)
    {
        auto* scratch = monoScratch.getWritePointer (0);
        juce::FloatVectorOperations::multiply (scratch, input, gain, numSamples);
        pushTunerSamples (scratch, numSamples);
    }
    else
    {
        pushTunerSamples (input, numSamples);
    }
}

// Each flag is exchanged to false, so a change arriving after its read waits for the next host
// block rather than being lost. A full refresh rebuilds the snapshot and both chains, while a
// rack-only change re-reads only the rack fields.
KestrumAmpAudioProcessor::BlockRefresh KestrumAmpAudioProcessor::refreshParametersForHostBlock() noexcept
{
    BlockRefresh refresh;
    const auto general = generalDirty.exchange (false);
    refresh.hpfChanged = channelHpfDirty.exchange (false);
    const auto tone = toneDirty.exchange (false);
    const auto presenceDepth = presenceDepthDirty.exchange (false);
    const auto cabinet = cabinetDirty.exchange (false);
    refresh.rackChanged = rackDirty.exchange (false);
    // A pending countdown forces a full refresh even when no flag is set.
    refresh.countdownTaken = tryConsumeRefreshCountdown();
    refresh.full = general || tone || presenceDepth || cabinet || refresh.countdownTaken;

    if (refresh.full)
    {
        // The old indices let a cabinet change be noticed when it arrives through a full refresh
        // without cabinetDirty.
        const auto oldCab1 = snapshot.cab1Index, oldCab2 = snapshot.cab2Index;
        refreshSnapshotFromParameters();
        leftChain.setParameters (snapshot, sampleRate);
        rightChain.setParameters (snapshot, sampleRate);

        // New cabinets load on the message thread; the chains switch once they are in.
        if (cabinet || oldCab1 != snapshot.cab1Index || oldCab2 != snapshot.cab2Index)
        {
            leftChain.setFactoryIRIndices (snapshot.cab1Index, snapshot.cab2Index);
            rightChain.setFactoryIRIndices (snapshot.cab1Index, snapshot.cab2Index);
            requestAsyncUpdate();
        }

        updateOutputGains();
    }
    else if (refresh.rackChanged)
    {
        refreshRackSnapshot();
    }

    return refresh;
}

void KestrumAmpAudioProcessor::followHostTempo (int hostBlockLength) noexcept
{
    // A host tempo is kept only when it is finite and above 1 BPM; otherwise the last good tempo
    // stays.
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm())
                if (const auto tempo = (float) *bpm; tempo > 1.0f && std::isfinite (tempo))
                    hostTempo = tempo;

    const auto target = hostTempo > 1.0f ? hostTempo : 120.0f;

    // Tempo changes glide, so a synced delay bends instead of jumping.
    if (! tempoRampReady)
    {
        // Rebuilt at the current rate, or at 44.1 kHz when there is none, starting at the target
        // so that no glide happens.
        tempoRamp.reset ((int) std::floor (0.3 * (sampleRate > 0.0 ? sampleRate : 44100.0)));
        tempoRamp.setCurrentAndTargetValue (target);
        tempoRampReady = true;
    }

    tempoRamp.setTargetValue (target);
    // The snapshot takes one ramp value per host block, and skip advances the ramp by the rest of
    // the block. A 512-sample block therefore moves the ramp 512 steps, but the delay sees only
    // the first value.
    snapshot.tempoBpm = tempoRamp.getNextValue();
    tempoRamp.skip (hostBlockLength - 1);
}

void KestrumAmpAudioProcessor::updateRackForHostBlock (const BlockRefresh& refresh, int hostBlockLength) noexcept
{
    // With sync and delay both on, the tempo follows the host each block. If no full refresh or
    // rack change is pending, the snapshot still goes to rackFx so the gliding tempo reaches it.
    // Otherwise, only a rack change or a taken countdown pushes parameters.
    if (snapshot.delayRackSync && snapshot.delayRackOn)
    {
        followHostTempo (hostBlockLength);

        // The synced delay hears the gliding tempo every block, changed parameters or not.
        if (refresh.full)
        {
            if (refresh.rackChanged || refresh.countdownTaken)
                pushRackParameters();
        }
        else if (refresh.rackChanged)
        {
            pushRackParameters();
        }
        else
        {
            rackFx.setParameters (snapshot, stereoSpec);
        }
    }
    else if (refresh.rackChanged || refresh.countdownTaken)
    {
        pushRackParameters();
    }
}

void KestrumAmpAudioProcessor::renderDualMono (const juce::dsp::AudioBlock<float>& chunk, int numSamples, bool rackActive) noexcept
{
    auto left = chunk.getSingleChannelBlock (0);
    auto right = chunk.getSingleChannelBlock (1);
    // Left and right run their own amp chains, processed together as a pair.
    AmpChain::processPair (leftChain, rightChain, juce::dsp::ProcessContextReplacing<float> (left),
                           juce::dsp::ProcessContextReplacing<float> (right), snapshot);
    cabEq.processCabEq (chunk, numSamples, 2);

    // Unmud runs while switched on, and also while either stage still reports itself active after
    // being switched off.
    if (rawSwitch (rawUnmudOn) || unmudLeft.isActive() || unmudRight.isActive())
    {
        UnmudProcessor::processPair (unmudLeft, left, unmudRight, right);
    }

    auto outputPair = chunk.getSubsetChannelBlock (0, 2);
    if (rackActive)
        rackFx.process (juce::dsp::ProcessContextReplacing<float> (outputPair), stereoSpec, snapshot);
    stereoOutputGain.process (juce::dsp::ProcessContextReplacing<float> (outputPair));
}

void KestrumAmpAudioProcessor::renderMono (const juce::dsp::AudioBlock<float>& chunk, int inputs, int outputs, int numSamples,
                                           bool rackActive) noexcept
{
    // Views over scratch buffers sized in prepareToPlay; numSamples never exceeds maxBlockSize
    // here.
    auto monoBlock = juce::dsp::AudioBlock<float> (monoScratch).getSubBlock (0, (size_t) numSamples);
    auto stereoBlock = juce::dsp::AudioBlock<float> (stereoScratch).getSubBlock (0, (size_t) numSamples);

    // A stereo input is summed to mono before the amp.
    monoBlock.copyFrom (chunk.getSingleChannelBlock (0));

    // The two sides are averaged as (L+R)/2, so identical channels keep their level.
    if (inputs >= 2 && outputs >= 2)
    {
        monoBlock.add (chunk.getSingleChannelBlock (1));
        monoBlock.multiplyBy (0.5f);
    }

    // processMonoPath works on monoScratch in place.
    processMonoPath (numSamples);

    // The rack always runs in stereo; a mono output gets the average of its two sides.
    if (rackActive)
    {
        stereoBlock.getSingleChannelBlock (0).copyFrom (monoBlock);
        stereoBlock.getSingleChannelBlock (1).copyFrom (monoBlock);
        rackFx.process (juce::dsp::ProcessContextReplacing<float> (stereoBlock), stereoSpec, snapshot);

        if (outputs >= 2)
        {
            stereoOutputGain.process (juce::dsp::ProcessContextReplacing<float> (stereoBlock));
            chunk.getSubsetChannelBlock (0, 2).copyFrom (stereoBlock);
        }
        else
        {
            // The rack's two sides are averaged as (L+R)/2 before the mono output gain.
            auto downmixBlock = juce::dsp::AudioBlock<float> (downmixScratch).getSubBlock (0, (size_t) numSamples);
            downmixBlock.replaceWithSumOf (stereoBlock.getSingleChannelBlock (0), stereoBlock.getSingleChannelBlock (1));
            downmixBlock.multiplyBy (0.5f);
            monoOutputGain.process (juce::dsp::ProcessContextReplacing<float> (downmixBlock));
            chunk.getSingleChannelBlock (0).copyFrom (downmixBlock);
        }

        return;
    }

    // Without the rack, the mono result goes out directly and is copied to a second output when
    // there is one.
    monoOutputGain.process (juce::dsp::ProcessContextReplacing<float> (monoBlock));
    chunk.getSingleChannelBlock (0).copyFrom (monoBlock);

    if (outputs >= 2)
        chunk.getSingleChannelBlock (1).copyFrom (monoBlock);
}

void KestrumAmpAudioProcessor::finishOutput (const juce::dsp::AudioBlock<float>& chunk, int outputs, int numSamples, bool dual) noexcept
{
    // Each stage after the amp gets finite samples, whatever the one before it did.
    sanitiseBuffer (chunk, outputs, numSamples);
    applySafetyLimiter (chunk, outputs, numSamples);
    sanitiseBuffer (chunk, outputs, numSamples);
    updateUnmudIndicator (dual, numSamples);
    applyTunerMute (chunk, numSamples);
    sanitiseBuffer (chunk, outputs, numSamples);

    // The output is metered after the tuner mute, so the meter shows what leaves the processor.
    updatePeakMeter (outputPeak, outputMeterLevel, chunk, getSampleRate(), numSamples, 0.0f);
    // This count is what serviceFromEditorTimer compares to tell whether audio is still running.
    processedSampleCount.fetch_add (std::max (numSamples, 0));
}

void KestrumAmpAudioProcessor::processChunk (const juce::dsp::AudioBlock<float>& chunk, int hostBlockLength) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    const int numSamples = (int) chunk.getNumSamples();
    const int channelsInChunk = (int) chunk.getNumChannels();
    const int inputs = std::min (getTotalNumInputChannels(), channelsInChunk);
    const int outputs = std::min (getTotalNumOutputChannels(), channelsInChunk);
    // Parameters are read once per host block, on its first chunk.
    const bool firstChunkOfHostBlock = hostBlockLength >= 1;

    // Before prepare or after release, sampleRate is 0 and the chunk is silenced.
    if (sampleRate <= 0.0)
    {
        chunk.clear();
        return;
    }

    feedTuner (chunk, inputs, numSamples);

    // Output channels without a matching input are cleared, so they carry no leftover host data
    // into the render.
    for (int ch = inputs; ch < outputs; ++ch)
        chunk.getSingleChannelBlock ((size_t) ch).clear();

    setUnmudSettings();

    BlockRefresh refresh;

    if (firstChunkOfHostBlock)
        refresh = refreshParametersForHostBlock();

    // The cabinet delays follow their parameters on every chunk.
    snapshot.cab1Delay = juce::jlimit (0.0f, 2.0f, raw (rawCab1Delay, snapshot.cab1Delay));
    snapshot.cab2Delay = juce::jlimit (0.0f, 2.0f, raw (rawCab2Delay, snapshot.cab2Delay));

    // An HPF-only change updates just snapshot.hpf, since a full refresh has already set it.
    if (firstChunkOfHostBlock && refresh.hpfChanged && ! refresh.full)
        snapshot.hpf = rawSwitch (snapshot.channelSwitch ? rawCh2HPF : rawCh1HPF);

    if (firstChunkOfHostBlock)
        updateRackForHostBlock (refresh, hostBlockLength);

    updatePeakMeter (inputPeak, inputMeterLevel, chunk, getSampleRate(), numSamples, raw (rawInputGain, 0.0f));

    // rackActive also holds while rackFx reports itself active after its switches are off.
    const bool rackActive = snapshot.delayRackOn || snapshot.reverbRackOn || snapshot.chorusRackOn || rackFx.isActive();

    // A running rack re-reads its parameters every host block, so its knobs move without a flag.
    if (firstChunkOfHostBlock && rackActive && ! refresh.rackChanged && ! refresh.full)
    {
        refreshRackSnapshot();
        rackFx.setParameters (snapshot, stereoSpec);
    }

    const bool stereoMode = rawSwitch (rawMonoStereoMode);
    // Dual mono needs stereo in and out with the stereo-mode switch off; in every other case with
    // at least one input and output, the mono path runs.
    const bool dual = inputs >= 2 && outputs >= 2 && ! stereoMode;

    // The equaliser is bypassed by its own switch or by the cabinet tab bypass.
    cabEq.setBypassTarget (rawSwitch (rawTabBypassCab) || rawSwitch (rawCabEqBypass));

    // With no input or no output channel, nothing is rendered, but finishOutput still runs on the
    // chunk.
    if (dual)
        renderDualMono (chunk, numSamples, rackActive);
    else if (outputs >= 1 && inputs >= 1)
        renderMono (chunk, inputs, outputs, numSamples, rackActive);

    finishOutput (chunk, outputs, numSamples, dual);
}

void KestrumAmpAudioProcessor::processMonoPath (int n) noexcept
{
    // The mono path uses only leftChain and unmudLeft.
    auto monoBlock = juce::dsp::AudioBlock<float> (monoScratch).getSubBlock (0, (size_t) n);
    leftChain.process (juce::dsp::ProcessContextReplacing<float> (monoBlock), snapshot);
    cabEq.processCabEq (monoBlock, n, 1);

    if (rawSwitch (rawUnmudOn) || unmudLeft.isActive())
        processUnmud (unmudLeft, monoBlock);
}

void KestrumAmpAudioProcessor::applySafetyLimiter (const juce::dsp::AudioBlock<float>& chunk, int outs, int n) noexcept
{
    // Rebuilt at the current rate, starting where safe mode is, so there is no fade on first use.
    if (! limiterCrossfadeReady)
    {
        limiterCrossfade.reset ((int) std::floor (0.023 * sampleRate));
        limiterCrossfade.setCurrentAndTargetValue (snapshot.safeMode ? 1.0f : 0.0f);
        limiterCrossfadeReady = true;
    }

    // The limiter protects ears and speakers: it engages at once and fades only when switched off.
    if (snapshot.safeMode)
        limiterCrossfade.setCurrentAndTargetValue (1.0f);
    else
        limiterCrossfade.setTargetValue (0.0f);

    // When not fading, the limiter is either fully applied or has its gains reset, so it starts
    // fresh the next time it is switched on.
    if (! limiterCrossfade.isSmoothing())
    {
        if (limiterCrossfade.getTargetValue() > 0.5f)
            safetyLimiter.process (chunk, outs, n);
        else
            safetyLimiter.resetGains();
        return;
    }

    // Only the first one or two channels are crossfaded. The dry copy goes into a scratch buffer
    // that the render paths have finished with by now.
    const int pairs = outs >= 2 ? 2 : 1;
    auto dryBlock = pairs == 2 ? juce::dsp::AudioBlock<float> (stereoScratch).getSubBlock (0, (size_t) n)
                               : juce::dsp::AudioBlock<float> (downmixScratch).getSubBlock (0, (size_t) n);
    dryBlock.copyFrom (chunk.getSubsetChannelBlock (0, (size_t) pairs));

    safetyLimiter.process (chunk, outs, n);

    for (int i = 0; i < n; ++i)
    {
        const auto m = limiterCrossfade.getNextValue();
        for (int c = 0; c < pairs; ++c)
        {
            const auto dry = dryBlock.getSample (c, i);
            auto* out = chunk.getChannelPointer ((size_t) c);
            // out = dry + m·(wet − dry): m = 1 is the full limiter and m = 0 is dry. For example,
            // dry 0.8, wet 0.5 and m 0.5 give 0.65.
            out[i] = dry + m * (out[i] - dry);
        }
    }
}

void KestrumAmpAudioProcessor::updateUnmudIndicator (bool dual, int n) noexcept
{
    const auto reductionOf = [] (const UnmudProcessor& stage)
    {
        const auto meter = stage.getMeter();
        // A meter value of −1000 marks no reading and counts as no reduction, as does a non-finite
        // one.
        return (meter == -1000.0f || ! std::isfinite (meter)) ? 0.0f : -meter;
    };

    auto reduction = reductionOf (unmudLeft);
    if (dual)
        reduction = std::max (reduction, reductionOf (unmudRight));
    if (! rawSwitch (rawUnmudOn) || reduction <= 0.001f)
        reduction = 0.0f;

    // Reduction above 0.5 dB maps linearly from 0.55 upward, capped at 12 dB: 0.5 dB gives 0.55
    // and 6 dB gives 1.0. 12 dB gives about 1.49, which the store below clamps to 1.
    const auto target = reduction > 0.5f ? (std::min (reduction, 12.0f) - 0.5f) * 0.45f / 5.5f + 0.55f : 0.0f;
    const auto rate = getSampleRate();
    const auto dt = rate > 1.0 ? (float) ((double) n / rate) : 0.0f;
    // Rising uses an 8 ms and falling a 90 ms time constant per block. For 512 samples at 48 kHz,
    // dt ≈ 10.7 ms, a ≈ 0.26 and b ≈ 0.89.
    const auto a = std::exp (-dt / 0.008f);
    const auto b = std::exp (-dt / 0.09f);

    auto f = unmudActivityFollower.load (std::memory_order_relaxed);
    f = target > f ? target * (1.0f - a) + a * f : target * (1.0f - b) + b * f;
    unmudActivityFollower.store (f, std::memory_order_relaxed);
    unmudActivity.store (juce::jlimit (0.0f, 1.0f, f), std::memory_order_relaxed);
}

void KestrumAmpAudioProcessor::applyTunerMute (const juce::dsp::AudioBlock<float>& chunk, int n) noexcept
{
    if (! tunerMuteRampReady)
    {
        tunerMuteRamp.reset ((int) std::floor (0.03 * sampleRate));
        tunerMuteRamp.setCurrentAndTargetValue (1.0f);
        tunerMuteRampReady = true;
    }

    // Output is muted only while the tuner is both active and set to mute.
    tunerMuteRamp.setTargetValue (tunerActive.load() && tunerMuted.load() ? 0.0f : 1.0f);

    if (tunerMuteRamp.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
        {
            const auto g = tunerMuteRamp.getNextValue();

            // Samples at effectively unity gain are left untouched, and gains below 1e−5 give
            // exact zeros.
            if (g >= 0.9999f)
                continue;

            for (size_t c = 0; c < chunk.getNumChannels(); ++c)
            {
                auto& sample = chunk.getChannelPointer (c)[i];
                sample = g <= 1.0e-5f ? 0.0f : sample * g;
            }
        }
    }
    else if (tunerMuteRamp.getTargetValue() <= 0.5f)
    {
        // Once the ramp has settled on mute, the whole chunk is zeroed without a per-sample loop.
        chunk.clear();
    }
}
