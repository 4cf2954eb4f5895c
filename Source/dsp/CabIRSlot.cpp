/*
 * Plays one cabinet's impulse response through two convolver places, one active and one idle, and
 * swaps responses without clicks. Requests arrive through setFactoryIndex, selectFactory and
 * selectUser, which store indices and raise a flag. processPendingRequests compares them with
 * builtFor and, under builderMutex, builds a CabIREngine package and publishes it into the atomic
 * pending pointer. The audio thread's process takes a pending package. If nothing is installed
 * yet, the package replaces the active place and fades in; otherwise it goes into the idle place
 * and crossfades with a raised-cosine table before the places swap roles. Replaced convolvers and
 * spent packages go to rings that the building side drains. configure must run before prepare or
 * process can do anything.
 */
#include "CabIRSlot.h"

#include "FactoryIRCatalogue.h"

#include <algorithm>
#include <cmath>

namespace
{
// Fade-in length for a first response: 50 ms, e.g. 2400 samples at 48000.
constexpr double fadeInSeconds = 0.05;

int catalogueSize() noexcept
{
    return (int) getFactoryIRList().size();
}
} // namespace

CabIRSlot::CabIRSlot() = default;

CabIRSlot::~CabIRSlot()
{
    // Everything is torn down under the builder lock, so no build or publish runs on this object
    // while it is cleared.
    const std::lock_guard<std::mutex> lock (builderMutex);
    prepared = false;
    requestFlag = false;
    crossfading = false;
    clearPending();
    drainRings();
    scratch.setSize (0, 0);
    warmUpBuffer.setSize (0, 0);
    crossfadeTable = {};
    deletePlaces();
}

//==============================================================================
int CabIRSlot::clampFactoryIndex (int index) noexcept
{
    // Indices are 1-based: zero or less gives 1, and anything above the catalogue gives its last
    // entry. Example: 12 entries, index 20 gives 12; an empty catalogue gives 1.
    if (index <= 0)
        return 1;
    return std::min (index, std::max (1, catalogueSize()));
}

int CabIRSlot::crossfadeLengthFor (double sampleRate) noexcept
{
    // A crossfade of 5 ms, kept between 3 ms and 10 ms. Example: at 48000, lo = 144, hi = 480 and
    // the result is 240 samples; a rate of zero or less counts as 48000.
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    const long lo = std::max (1L, std::lround (0.003 * rate));
    const long hi = std::max (lo + 1, std::lround (0.01 * rate));
    return (int) std::clamp (std::lround (0.005 * rate), lo, hi);
}

void CabIRSlot::setFactoryIndex (int index) noexcept
{
    const int clamped = clampFactoryIndex (index);
    // The flag is raised only when the stored index actually changes, so repeating the current
    // index requests nothing.
    if (factoryIndex.exchange (clamped) != clamped)
        requestFlag = true;
}

void CabIRSlot::selectFactory() noexcept
{
    // A user index of 0 means the factory response. Bumping the counter makes builtFor stale, so
    // even a repeated selection is rebuilt.
    userIndex = 0;
    selectionCounter.fetch_add (1);
    requestFlag = true;
}

void CabIRSlot::selectUser (int index) noexcept
{
    userIndex = index;
    selectionCounter.fetch_add (1);
    requestFlag = true;
}

CabIRSlot::BuiltFor CabIRSlot::getBuiltFor() const
{
    const std::lock_guard<std::mutex> lock (builderMutex);
    return builtFor;
}

//==============================================================================
void CabIRSlot::configure (const juce::dsp::ProcessSpec& newSpec)
{
    const std::lock_guard<std::mutex> lock (builderMutex);

    prepared = false;
    spec = newSpec;

    // Only a mono spec with a positive rate and block size is accepted; anything else takes the
    // teardown path below and leaves prepared false.
    if (spec.sampleRate > 0.0 && spec.maximumBlockSize > 0 && spec.numChannels == 1)
    {
        deletePlaces();
        // Both places start as unit-impulse convolvers, passing the signal dry until a response is
        // installed.
        first = newPreparedConvolver().release();
        second = newPreparedConvolver().release();

        const int maxBlock = (int) spec.maximumBlockSize;
        scratch.setSize (1, maxBlock);
        scratch.clear();
        warmUpLength = std::max (1, maxBlock);
        warmUpBuffer.setSize (1, warmUpLength);
        warmUpBuffer.clear();

        crossfadeLength = crossfadeLengthFor (spec.sampleRate);
        // The table has at least 2048 entries, and at least crossfadeLength + 8. Only the first
        // crossfadeLength entries are filled, rising from 0 at i = 0 toward 1; the rest stay 0.
        crossfadeTable.assign ((size_t) std::max (crossfadeLength + 8, 2048), 0.0f);
        for (int i = 0; i < crossfadeLength; ++i)
            crossfadeTable[(size_t) i] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * i / crossfadeLength));

        // resetLocked leaves engineInstalled false, so process outputs silence until a first
        // package or prepare installs a response.
        resetLocked();
        prepared = true;
        return;
    }

    // The teardown path: with no places and empty buffers, isReady stays false and every build
    // returns null.
    deletePlaces();
    clearPending();
    drainRings();
    engineInstalled = false;
    crossfading = false;
    fadeInPending = false;
    fadeInRemaining = fadeInLength = 0;
    fadeInGain = 0.0f;
    crossfadeRemaining = crossfadePosition = 0;
    scratch.setSize (0, 0);
    warmUpBuffer.setSize (0, 0);
    warmUpLength = 0;
    crossfadeTable = {};
}

void CabIRSlot::reset()
{
    const std::lock_guard<std::mutex> lock (builderMutex);
    resetLocked();
}

void CabIRSlot::resetLocked()
{
    clearPending();
    drainRings();

    // Both convolvers are reset in place and stay owned by their places.
    for (auto* place : { first.load(), second.load() })
        if (place != nullptr)
            place->reset();

    engineInstalled = false;
    firstActive = true;
    requestFlag = false;
    // The factory index returns to 1 and builtFor to its defaults, so the next request pass starts
    // from a clean comparison.
    factoryIndex = 1;
    crossfading = false;
    fadeInPending = false;
    fadeInRemaining = fadeInLength = 0;
    fadeInGain = 0.0f;
    crossfadeRemaining = crossfadePosition = 0;
    scratch.clear();
    builtFor = {};
}

void CabIRSlot::prepare (int index)
{
    const std::lock_guard<std::mutex> lock (builderMutex);

    // The index is clamped before the readiness check, so f is valid whichever path runs below.
    const int f = clampFactoryIndex (index);
    if (! isReady())
        return;

    bool installed = false;
    auto* bank = bankSource.load();
    const int u = userIndex.load();

    if (u >= 1 && bank != nullptr)
    {
        const int s = selectionCounter.load();
        const int g = (int) bank->getGeneration();
        // Two engines are built for the same selection, because each place needs its own
        // convolver; the second is skipped if the first fails.
        auto a = buildUser (u);
        auto b = a != nullptr ? buildUser (u) : nullptr;

        if (a != nullptr && b != nullptr)
        {
            installBoth (std::move (a), std::move (b));
            builtFor.asUser = true;
            builtFor.userIndex = u;
            builtFor.selectionCounter = s;
            builtFor.bankGeneration = g;
            installed = true;
        }
    }

    // A factory response is used when no user response is selected, the bank is missing or the
    // user build failed. If the factory build fails too, the slot keeps its previous state.
    if (! installed)
    {
        auto a = buildFactory (f);
        auto b = a != nullptr ? buildFactory (f) : nullptr;
        if (a == nullptr || b == nullptr)
            return;

        installBoth (std::move (a), std::move (b));
        builtFor.asUser = false;
        builtFor.factoryIndex = f;
    }

    // The first place becomes active, any crossfade and pending package are dropped, and
    // fadeInPending makes the next process fade in from silence.
    firstActive = true;
    crossfadeRemaining = crossfadePosition = 0;
    crossfading = false;
    requestFlag = false;
    clearPending();
    factoryIndex = f;
    fadeInPending = true;
    fadeInRemaining = fadeInLength = 0;
    fadeInGain = 0.0f;
    engineInstalled = true;
}

bool CabIRSlot::isReady() const noexcept
{
    // Every condition that process, the builds and the crossfade depend on: a prepared mono spec,
    // both places present, buffers of the needed sizes and a table covering the crossfade.
    return prepared.load()
        && spec.sampleRate > 0.0 && spec.maximumBlockSize > 0 && spec.numChannels == 1
        && first.load() != nullptr && second.load() != nullptr
        && warmUpBuffer.getNumChannels() == 1 && warmUpBuffer.getNumSamples() >= warmUpLength
        && scratch.getNumChannels() == 1 && scratch.getNumSamples() >= (int) spec.maximumBlockSize
        && crossfadeLength > 0 && (int) crossfadeTable.size() >= crossfadeLength + 1;
}

//==============================================================================
std::unique_ptr<PartitionedConvolver> CabIRSlot::newPreparedConvolver() const
{
    return CabIREngine::makeConvolver (spec);
}

void CabIRSlot::warmUp (Convolution& convolver)
{
    // The convolver is reset, a full block of zeros is processed and it is reset again, so it
    // leaves the build with cleared state and the shared warm-up buffer left at zeros.
    convolver.reset();

    if (warmUpLength > 0 && warmUpBuffer.getNumSamples() >= warmUpLength)
    {
        juce::ScopedNoDenormals noDenormals;
        warmUpBuffer.clear();
        auto block = juce::dsp::AudioBlock<float> (warmUpBuffer).getSubBlock (0, (size_t) warmUpLength);
        convolver.process (juce::dsp::ProcessContextReplacing<float> (block));
        convolver.reset();
        warmUpBuffer.clear();
    }
}

std::unique_ptr<CabIREngine> CabIRSlot::createFactoryIREngine (int index)
{
    const std::lock_guard<std::mutex> lock (builderMutex);
    return buildFactory (index);
}

std::unique_ptr<CabIREngine> CabIRSlot::createUserIREngine (int index)
{
    const std::lock_guard<std::mutex> lock (builderMutex);
    return buildUser (index);
}

// Runs with builderMutex already held, by createFactoryIREngine, prepare or
// processPendingRequests.
std::unique_ptr<CabIREngine> CabIRSlot::buildFactory (int index)
{
    if (! isReady())
        return nullptr;

    auto engine = std::make_unique<CabIREngine>();
    engine->convolver = CabIREngine::makeConvolver();
    engine->factoryIndex = clampFactoryIndex (index);
    engine->isUser = false;

    const auto& catalogue = getFactoryIRList();
    // The clamped 1-based index becomes a catalogue position; an index past an empty or short
    // catalogue falls to the unit impulse below.
    const auto entry = (size_t) (engine->factoryIndex - 1);
    bool loaded = false;

    if (entry < catalogue.size() && catalogue[entry].data != nullptr && catalogue[entry].size > 0)
    {
        loaded = CabIREngine::loadFromMemory (*engine->convolver, spec, catalogue[entry].data,
                                              (size_t) catalogue[entry].size);
    }
    else
    {
        // No built-in responses: a unit impulse at the processing rate passes the signal unchanged.
        juce::AudioBuffer<float> unit (1, 1);
        unit.setSample (0, 0, 1.0f);
        // Passing the processing rate as the source rate and skipping trimming means no resampling
        // and no gain change, so the impulse stays exactly 1.
        loaded = CabIREngine::loadFromBuffer (*engine->convolver, spec, std::move (unit), spec.sampleRate, false);
    }

    if (! loaded)
        return nullptr;

    warmUp (*engine->convolver);
    return engine;
}

std::unique_ptr<CabIREngine> CabIRSlot::buildUser (int index)
{
    if (! isReady())
        return nullptr;

    auto* bank = bankSource.load();
    if (bank == nullptr)
        return nullptr;

    // Generation before contents: a store in between then only causes one more rebuild.
    const int generation = (int) bank->getGeneration();
    const auto irs = bank->get();
    // The index is 1-based and must lie within the bank's current list; an empty or missing list
    // gives null.
    if (irs == nullptr || index < 1 || index > (int) irs->size())
        return nullptr;

    const auto& record = (*irs)[(size_t) index - 1];
    const int length = record.samples.getNumSamples();
    // The record needs a channel, a sample and a positive finite rate; otherwise no engine is
    // made.
    if (record.samples.getNumChannels() < 1 || length < 1 || ! (record.sampleRate > 0.0) || ! std::isfinite (record.sampleRate))
        return nullptr;

    juce::AudioBuffer<float> samples (1, length);
    // Only the record's first channel is copied, so the bank's buffer is not altered by trimming
    // or resampling.
    samples.copyFrom (0, 0, record.samples, 0, 0, length);

    auto engine = std::make_unique<CabIREngine>();
    engine->convolver = CabIREngine::makeConvolver();
    if (! CabIREngine::loadFromBuffer (*engine->convolver, spec, std::move (samples), record.sampleRate, true))
        return nullptr;

    warmUp (*engine->convolver);
    engine->isUser = true;
    engine->userIndex = index;
    // The counter and the generation read earlier are stored, so processPendingRequests can tell
    // later whether this engine is still current.
    engine->selectionCounter = selectionCounter.load();
    engine->bankGeneration = generation;
    return engine;
}

void CabIRSlot::publishPendingEngine (std::unique_ptr<CabIREngine> engine)
{
    publish (std::move (engine));
}

void CabIRSlot::publish (std::unique_ptr<CabIREngine> engine)
{
    if (engine == nullptr || engine->convolver == nullptr)
        return;

    // A package still pending, not yet taken by the audio thread, is replaced and deleted here, so
    // at most one package waits at a time.
    std::unique_ptr<CabIREngine> previous (pending.exchange (engine.release()));
}

void CabIRSlot::clearPending()
{
    std::unique_ptr<CabIREngine> previous (pending.exchange (nullptr));
}

void CabIRSlot::freeRetiredEngines()
{
    drainRings();
}

void CabIRSlot::drainRings()
{
    retiredConvolvers.drain();
    retiredPackages.drain();
}

void CabIRSlot::deletePlaces()
{
    std::unique_ptr<Convolution> a (first.exchange (nullptr));
    std::unique_ptr<Convolution> b (second.exchange (nullptr));
}

void CabIRSlot::installBoth (std::unique_ptr<CabIREngine> a, std::unique_ptr<CabIREngine> b)
{
    deletePlaces();
    // The packages give up their convolvers to the places and are deleted when this call returns.
    first = a->convolver.release();
    second = b->convolver.release();
}

void CabIRSlot::processPendingRequests()
{
    const std::lock_guard<std::mutex> lock (builderMutex);

    // Convolvers and packages that the audio thread retired are freed first, on this thread.
    drainRings();

    // Nothing is built while a package still waits, so a new request is handled only after the
    // audio thread has taken the last one.
    if (! isReady() || pending.load() != nullptr)
        return;

    // With nothing installed, the current factory index is built whatever the selection, giving
    // the slot a first response.
    if (! engineInstalled.load())
    {
        publish (buildFactory (factoryIndex.load()));
        return;
    }

    auto* bank = bankSource.load();
    const int u = userIndex.load();
    const int s = selectionCounter.load();
    const int g = bank != nullptr ? (int) bank->getGeneration() : 0;

    if (u >= 1 && bank != nullptr)
    {
        // A user response is rebuilt only when its index, selection counter or bank generation
        // differs from what is playing. Example: reselecting user 3 bumps the counter and rebuilds
        // it.
        if (builtFor.asUser && builtFor.userIndex == u && builtFor.selectionCounter == s && builtFor.bankGeneration == g)
            return;

        auto engine = buildUser (u);
        if (engine == nullptr)
            return; // the previous cabinet keeps playing; tried again at the next call

        builtFor.asUser = true;
        builtFor.userIndex = u;
        builtFor.selectionCounter = s;
        builtFor.bankGeneration = g;
        publish (std::move (engine));
        requestFlag = false;
        return;
    }

    // Leaving a user response always rebuilds the factory index, even when it equals the last
    // factory index built.
    if (builtFor.asUser)
    {
        builtFor.asUser = false;
        builtFor.factoryIndex = factoryIndex.load();
        publish (buildFactory (builtFor.factoryIndex));
        return;
    }

    // Cleared before the index is read, so an index stored meanwhile raises it again.
    if (! requestFlag.exchange (false))
        return;

    const int f = factoryIndex.load();
    // A raised flag with an unchanged index builds nothing, e.g. an index changed and changed back
    // before this call.
    if (f == builtFor.factoryIndex)
        return;

    builtFor.factoryIndex = f;
    publish (buildFactory (f));
}

//==============================================================================
void CabIRSlot::takePendingEngine() noexcept
{
    // A package arriving during a crossfade waits in pending until the crossfade ends, so the two
    // places are never both in flight.
    if (crossfadeRemaining > 0)
        return;

    auto* engine = pending.exchange (nullptr);
    if (engine == nullptr)
        return;

    if (engine->convolver == nullptr)
    {
        retiredPackages.push (engine);
        return;
    }

    // With a response playing, the new convolver goes into the idle place and the crossfade
    // starts; the places swap roles only when it ends in process.
    if (engineInstalled.load())
    {
        retiredConvolvers.push (idlePlace().exchange (engine->convolver.release()));
        retiredPackages.push (engine);
        crossfadeRemaining = crossfadeLength;
        crossfadePosition = 0;
        crossfading = true;
        return;
    }

    // With nothing installed yet there is nothing to fade from: the active place is replaced
    // outright and the response fades in from silence.
    auto& active = firstActive ? first : second;
    retiredConvolvers.push (active.exchange (engine->convolver.release()));
    crossfadeRemaining = crossfadePosition = 0;
    crossfading = false;
    engineInstalled = true;
    fadeInPending = true;
    fadeInRemaining = fadeInLength = 0;
    fadeInGain = 0.0f;
    retiredPackages.push (engine);
}

void CabIRSlot::applyFadeIn (juce::dsp::AudioBlock<float>& block, int numSamples) noexcept
{
    if (fadeInRemaining <= 0)
        return;

    // The gain rises linearly by 1/fadeInLength per sample and may span several blocks. Example: a
    // length of 2400 and blocks of 512 take five calls, the last one covering 352 samples.
    const int count = std::min (fadeInRemaining, numSamples);
    const float step = 1.0f / (float) std::max (1, fadeInLength);
    const auto numChannels = block.getNumChannels();

    for (int i = 0; i < count; ++i)
    {
        const float g = std::clamp (fadeInGain, 0.0f, 1.0f);
        for (size_t ch = 0; ch < numChannels; ++ch)
            block.getChannelPointer (ch)[i] *= g;
        fadeInGain = std::min (1.0f, fadeInGain + step);
    }

    fadeInRemaining -= count;
    // Once the fade completes, the counters and gain return to zero, so later calls skip it.
    if (fadeInRemaining <= 0)
    {
        fadeInRemaining = fadeInLength = 0;
        fadeInGain = 0.0f;
    }
}

bool CabIRSlot::defer (const float* data, int numSamples) noexcept
{
    // Deferring is allowed only in steady playback: a response installed, nothing pending, no
    // crossfade and no fade-in waiting or running.
    if (! engineInstalled.load() || pending.load() != nullptr || crossfadeRemaining > 0 || fadeInPending
        || fadeInRemaining > 0)
        return false;
    auto* active = activePlace();
    return active != nullptr && active->defer (data, numSamples);
}

int CabIRSlot::resume (float* recent, int capacity) noexcept
{
    auto* active = activePlace();
    return active != nullptr ? active->resume (recent, capacity) : 0;
}

void CabIRSlot::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const int n = (int) block.getNumSamples();
    const int numChannels = (int) block.getNumChannels();

    // A pending package is taken first, so a swap begins at a block boundary.
    takePendingEngine();

    if (! engineInstalled.load())
    {
        block.clear();
        return;
    }

    // The fade-in length is set here, from the spec's rate, at the first block after installation.
    if (fadeInPending)
    {
        fadeInPending = false;
        fadeInGain = 0.0f;
        fadeInLength = fadeInRemaining = std::max (1, (int) (fadeInSeconds * spec.sampleRate));
    }

    if (crossfadeRemaining <= 0)
    {
        auto* active = activePlace();
        if (active == nullptr)
        {
            block.clear();
            return;
        }

        active->process (context);
        applyFadeIn (block, n);
        return;
    }

    // A crossfade needs a mono block that fits the scratch buffer; otherwise the block is
    // silenced, and the crossfade state is kept for the next call.
    if (numChannels != 1 || n > scratch.getNumSamples())
    {
        block.clear();
        return;
    }

    auto* oldConvolver = activePlace();
    auto* newConvolver = idlePlace().load();

    if (oldConvolver == nullptr || newConvolver == nullptr)
    {
        block.clear();
        crossfadeRemaining = crossfadePosition = 0;
        crossfading = false;
        return;
    }

    auto* out = block.getChannelPointer (0);
    auto* fresh = scratch.getWritePointer (0);
    // The input is copied before the old convolver overwrites the block in place, so the new
    // convolver processes the same input.
    juce::FloatVectorOperations::copy (fresh, out, n);

    oldConvolver->process (context);
    auto scratchBlock = juce::dsp::AudioBlock<float> (scratch).getSubBlock (0, (size_t) n);
    newConvolver->process (juce::dsp::ProcessContextReplacing<float> (scratchBlock));

    for (int i = 0; i < n; ++i)
    {
        const int pos = crossfadePosition + i;
        // Positions from crossfadeRemaining on take weight 1, i.e. only the new response. Example:
        // a length of 240 with blocks of 128: the second block weights positions 128 to 239 and
        // passes 240 to 255 new only.
        const float w = pos < crossfadeRemaining ? crossfadeTable[(size_t) pos] : 1.0f;
        const float x = w * fresh[i] + (1.0f - w) * out[i];
        // A non-finite mix is written as 0.
        out[i] = std::isfinite (x) ? x : 0.0f;
    }

    // A change that arrives while the first convolver still fades in keeps fading in.
    applyFadeIn (block, n);

    crossfadePosition += n;
    // When the crossfade is done the new place becomes active; the old convolver stays in the
    // now-idle place until the next swap replaces and retires it.
    if (crossfadePosition >= crossfadeRemaining)
    {
        crossfadeRemaining = crossfadePosition = 0;
        firstActive = ! firstActive;
        scratch.clear();
        crossfading = false;
    }
}
