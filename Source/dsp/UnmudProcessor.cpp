/*
 * Cuts low-mid energy dynamically. Per-channel band-pass detectors feed one-pole envelopes, and
 * every interval samples a gain computer turns each channel's level, optionally linked to the
 * loudest, into a dB reduction that a peaking biquad at the same centre applies. A block is walked
 * in stretches that end where the next gain-computer run falls, so sampleCounter carries from
 * block to block. Settings arrive in the incoming fields, become ramp targets in startBlock, and
 * each ramp advances interval steps per gain-computer run. prepare must run first; it sets one
 * channel.
 */
#include "UnmudProcessor.h"

#include "CurveMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float defaultFrequency = 120.0f;
constexpr float defaultQ = 0.5f;
constexpr float defaultThreshold = -6.0f;
constexpr float defaultRange = 6.0f;
constexpr float defaultAmount = 1.0f;
constexpr float defaultKnee = 4.0f;
constexpr float ratioSlope = 0.75f; // 1 - 1/4: a 4:1 ratio

// Whole ramp steps for a duration, rounded down: 0.023 s at 48 kHz gives 1104.
int rampSteps (float rate, double seconds) noexcept
{
    return (int) std::floor (seconds * (double) rate);
}

// 10^x for the cut's gain, x in [-0.15, 0] (at most 6 dB of cut): a Taylor series of e^y, far
// inside a float coefficient's rounding there, exactly 1 at x = 0, and cheap enough per sample.
double tenToThe (double x) noexcept
{
    // The constant is ln 10, so e^y equals 10^x; 6 dB of cut puts y near -0.345.
    const double y = x * 2.302585092994046;
    return 1.0 + y * (1.0 + y * (1.0 / 2.0 + y * (1.0 / 6.0 + y * (1.0 / 24.0 + y * (1.0 / 120.0
                 + y * (1.0 / 720.0 + y * (1.0 / 5040.0 + y * (1.0 / 40320.0 + y * (1.0 / 362880.0)))))))));
}

template <typename Ramp>
void followTarget (Ramp& ramp, float incoming) noexcept
{
    if (incoming != ramp.getTargetValue())
        ramp.setTargetValue (incoming);
}

// Returns the value after one step and leaves the ramp steps on. A ramp sized in samples and
// advanced once per gain-computer run therefore keeps its length: 1104 steps at interval 8 take
// 138 runs, 23 ms at 48 kHz.
template <typename Ramp>
float advanceBy (Ramp& ramp, int steps) noexcept
{
    const float v = ramp.getNextValue();
    if (steps > 1)
        ramp.skip (steps - 1);
    return v;
}
} // namespace

UnmudProcessor::UnmudProcessor() = default;

float UnmudProcessor::staticReduction (float levelDb, float thresholdDb, float kneeDb, float maxCutDb) noexcept
{
    const float e = std::max (levelDb, -1000.0f);
    const float h = std::max (kneeDb, 0.0f) * 0.5f;
    float reduction = 0.0f;

    // Soft knee centred on the threshold: nothing below it, a quadratic through it that meets the
    // 4:1 line at its top edge, and the line above it. Threshold -6 and knee 4 give 0.375 dB at
    // level -6, 1.5 dB at -4 from either branch, and 4.5 dB at 0.
    if (h > 1.0e-6f)
    {
        if (e >= thresholdDb + h)
            reduction = (e - thresholdDb) * ratioSlope;
        else if (e > thresholdDb - h)
        {
            const float over = e - thresholdDb + h;
            reduction = over * over * ratioSlope / (2.0f * std::max (kneeDb, 1.0e-6f));
        }
    }
    else if (e > thresholdDb)
    {
        // A knee of 0 or less gives a hard knee at the threshold.
        reduction = (e - thresholdDb) * ratioSlope;
    }

    // A maxCutDb at or below 0 always yields 0.
    return std::max (0.0f, std::min (maxCutDb, reduction));
}

// Every setting and its incoming value go back to the defaults with the ramps settled on them, so
// nothing moves until the owner sets something different.
void UnmudProcessor::prepare (double rate)
{
    frequency = defaultFrequency;
    q = defaultQ;
    threshold = defaultThreshold;
    range = defaultRange;
    amount = defaultAmount;
    link = true;
    knee = defaultKnee;
    detectorFloor = 0.0f;
    numChannels = 1;
    prepared = true;
    sampleRate = (float) std::max (rate, 1.0);

    incomingFrequency = defaultFrequency;
    incomingQ = defaultQ;
    incomingThreshold = defaultThreshold;
    incomingRange = defaultRange;
    incomingAmount = defaultAmount;
    incomingLink = 1.0f;
    incomingKnee = defaultKnee;

    // One-pole time constants of 12 ms attack and 80 ms release; at 48 kHz the attack coefficient
    // is exp(-1/576).
    attackCoeff = (float) std::exp (-1.0 / (0.012 * (double) sampleRate));
    releaseCoeff = (float) std::exp (-1.0 / (0.080 * (double) sampleRate));

    for (auto& ch : channels)
        ch = ChannelState {};

    // Linking crossfades in 10 ms; threshold, range, amount and knee ramp over 23 ms.
    linkRamp.reset (rampSteps (sampleRate, 0.01));
    linkRamp.setCurrentAndTargetValue (1.0f);
    for (auto* ramp : { &thresholdRamp, &rangeRamp, &amountRamp, &kneeRamp })
        ramp->reset (rampSteps (sampleRate, 0.023));
    thresholdRamp.setCurrentAndTargetValue (defaultThreshold);
    rangeRamp.setCurrentAndTargetValue (defaultRange);
    amountRamp.setCurrentAndTargetValue (defaultAmount);
    kneeRamp.setCurrentAndTargetValue (defaultKnee);
    rampRemaining = 0;
    sampleCounter = 0;
    interval = 8;

    // Range 6 and amount 0.5 give a 3 dB ceiling.
    maxCut = std::clamp (range * amount, 0.0f, maximumCutDb);
    meter = meterIdle;

    updateDetectorCoefficients();
    reset();
}

void UnmudProcessor::reset()
{
    for (auto& ch : channels)
    {
        ch.detector.reset();
        ch.cut.reset();
        ch.envelope = 0.0f;
        ch.appliedReduction = 0.0f;
        ch.currentReduction = 0.0f;
        ch.targetReduction = 0.0f;
        ch.reductionStep = 0.0f;
    }

    rampRemaining = 0;
    sampleCounter = 0;
    linkedLevel = 0.0f;
    meter = meterIdle;

    updateDetectorCoefficients();
    // Both channel slots are designed for reduction 0, the identity, which also brings
    // builtReduction in line.
    for (auto& ch : channels)
        updateCutCoefficients (ch);
}

double UnmudProcessor::centreOmega() const noexcept
{
    const double rate = (double) sampleRate;
    // The centre is held below 0.45 of the rate; 120 Hz at 48 kHz gives w of about 0.0157.
    return juce::MathConstants<double>::twoPi * std::min (0.45 * rate, (double) frequency) / rate;
}

void UnmudProcessor::updateDetectorCoefficients() noexcept
{
    // Band-pass with a 0 dB peak; for Q 0.5 the RBJ alpha is sin(w). The cut, redesigned every
    // sample while its reduction moves, shares the centre's sine and cosine.
    const double w = centreOmega();
    const double alpha = std::sin (w);
    const double a0 = 1.0 + alpha;
    centreSine = alpha;
    centreCosine = std::cos (w);

    for (auto& ch : channels)
    {
        ch.detector.setNormalised ((float) (alpha / a0), 0.0f, (float) (-alpha / a0), (float) (-2.0 * std::cos (w) / a0),
                                   (float) ((1.0 - alpha) / a0));
    }
}

void UnmudProcessor::updateCutCoefficients (ChannelState& ch) noexcept
{
    // RBJ peaking filter of -r dB. b1 and a1 share one value, so with r = 0 the filter is an
    // exact identity (A is then exactly 1) and an uncut signal passes bit for bit.
    const double alpha = centreSine;
    // A = 10^(-r/40) gives -r dB at the centre; 6 dB of cut makes A about 0.708.
    const double A = tenToThe (-(double) ch.currentReduction / 40.0);
    const double alphaOverA = alpha / A;
    const double inverseA0 = 1.0 / (1.0 + alphaOverA);
    const float mid = (float) (-2.0 * centreCosine * inverseA0);

    ch.cut.setNormalised ((float) ((1.0 + alpha * A) * inverseA0), mid, (float) ((1.0 - alpha * A) * inverseA0), mid,
                          (float) ((1.0 - alphaOverA) * inverseA0));
    // runCut compares against this to skip redesigns for an unchanged reduction.
    ch.builtReduction = ch.currentReduction;
}

void UnmudProcessor::runGainComputer() noexcept
{
    const float b = advanceBy (linkRamp, interval);
    threshold = advanceBy (thresholdRamp, interval);
    range = advanceBy (rangeRamp, interval);
    amount = advanceBy (amountRamp, interval);
    knee = advanceBy (kneeRamp, interval);
    link = b > 0.5f;

    maxCut = std::clamp (range * amount, 0.0f, maximumCutDb);

    bool moved = false;

    for (int c = 0; c < numChannels; ++c)
    {
        auto& ch = channels[(size_t) c];
        // b = 0 uses the channel's own envelope, b = 1 the largest envelope at the end of the last
        // stretch; partway through the link ramp the level lies between the two.
        const float v = ch.envelope + b * (linkedLevel - ch.envelope);
        float target = 0.0f;

        // With a negligible ceiling, or a level at or below detectorFloor, the target falls to 0.
        if (maxCut > 1.0e-6f && v > detectorFloor)
        {
            // 8.68588964 is 20/ln 10, so this is 20·log10 of the level; the 1e-12 floor stops the
            // logarithm at -240 dB.
            const float e = std::max (8.68588964f * kestrum::amp::logOfPositive (std::max (v, 1.0e-12f)), -1000.0f);
            target = staticReduction (e, threshold, knee, maxCut);
        }

        // A change of more than 1e-4 dB on any channel restarts the ramp for every channel;
        // otherwise a ramp under way keeps its old steps.
        if (std::abs (target - ch.targetReduction) > 1.0e-4f)
            moved = true;
        ch.targetReduction = target;
    }

    if (moved)
    {
        // The ramp spans interval samples, ending just before the next gain-computer run. For
        // example, from 0 to 2 dB at interval 8 it moves 0.25 dB a sample.
        const int steps = std::max (1, interval);
        for (int c = 0; c < numChannels; ++c)
        {
            auto& ch = channels[(size_t) c];
            ch.reductionStep = (ch.targetReduction - ch.currentReduction) / (float) steps;
        }
        rampRemaining = steps;
    }
}

void UnmudProcessor::runCut (const std::array<float*, maxChannels>& data, int c, int from, int to, float& blockMaxReduction) noexcept
{
    int i = from;

    // While the reduction ramps, the cut is redesigned every sample.
    for (; i < to && rampRemaining > 0; ++i)
    {
        // One shared countdown moves every prepared channel together; the last step lands exactly
        // on the target, so summed steps leave no drift.
        --rampRemaining;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& st = channels[(size_t) ch];
            st.currentReduction = rampRemaining == 0 ? st.targetReduction : st.currentReduction + st.reductionStep;
        }

        // Only the c channels present in the block are filtered.
        for (int ch = 0; ch < c; ++ch)
        {
            auto& st = channels[(size_t) ch];
            // Recomputing for an unchanged reduction would give the same coefficients.
            if (st.currentReduction != st.builtReduction)
                updateCutCoefficients (st);

            st.appliedReduction = st.currentReduction;
            data[(size_t) ch][i] = st.cut.processSample (data[(size_t) ch][i]);
            blockMaxReduction = std::max (blockMaxReduction, st.currentReduction);
        }
    }

    // The ramp used up the whole stretch.
    if (i >= to)
        return;

    // At rest: one design for the rest of the stretch, the filter's state in registers.
    for (int ch = 0; ch < c; ++ch)
    {
        auto& st = channels[(size_t) ch];
        if (st.currentReduction != st.builtReduction)
            updateCutCoefficients (st);

        st.appliedReduction = st.currentReduction;
        blockMaxReduction = std::max (blockMaxReduction, st.currentReduction);
        // Uncut and settled, the cut is an exact identity: nothing to run.
        if (st.cut.passesUnchanged())
            continue;

        auto cut = st.cut;
        auto* x = data[(size_t) ch];

        for (int k = i; k < to; ++k)
            x[k] = cut.processSample (x[k]);

        st.cut = cut;
    }
}

void UnmudProcessor::startBlock() noexcept
{
    // Settings are read once per block; the link snaps to 0 or 1 and its ramp crossfades between
    // them.
    followTarget (thresholdRamp, incomingThreshold);
    followTarget (rangeRamp, incomingRange);
    followTarget (amountRamp, incomingAmount);
    followTarget (kneeRamp, incomingKnee);
    followTarget (linkRamp, incomingLink > 0.5f ? 1.0f : 0.0f);
}

int UnmudProcessor::stretchLength (int samplesLeft) const noexcept
{
    // With interval 8 and sampleCounter 5 a stretch has at most 3 samples; it always has at least
    // 1, so the caller's loop advances.
    return std::max (1, std::min (samplesLeft, interval - sampleCounter));
}

void UnmudProcessor::finishStretch (const std::array<float*, maxChannels>& data, int c, int i, int length, float level,
                                    float& blockMaxReduction) noexcept
{
    linkedLevel = level;
    sampleCounter += length;

    // The computer runs only after the detectors have seen the whole stretch. All but its last
    // sample are cut on the old ramp, and the last sample takes the first step of any new one.
    if (sampleCounter >= interval)
    {
        runCut (data, c, i, i + length - 1, blockMaxReduction);
        sampleCounter = 0;
        runGainComputer();
        runCut (data, c, i + length - 1, i + length, blockMaxReduction);
    }
    else
    {
        runCut (data, c, i, i + length, blockMaxReduction);
    }
}

void UnmudProcessor::endBlock (float blockMaxReduction) noexcept
{
    for (auto& st : channels)
    {
        st.detector.flushStateBelow (1.0e-20f);
        st.cut.flushStateBelow (1.0e-20f);
    }

    meter = blockMaxReduction > 1.0e-4f ? -blockMaxReduction : meterIdle;
}

void UnmudProcessor::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    // Channels past numChannels are left untouched, and an empty block changes nothing, not even
    // the ramps.
    const int c = std::min ((int) block.getNumChannels(), numChannels);
    const int n = (int) block.getNumSamples();
    if (c <= 0 || n <= 0)
        return;

    startBlock();

    std::array<float*, maxChannels> data {};
    for (int ch = 0; ch < c; ++ch)
        data[(size_t) ch] = block.getChannelPointer ((size_t) ch);

    float blockMaxReduction = 0.0f;

    for (int i = 0; i < n;)
    {
        // Up to the gain computer's next run: the detectors first, over the whole stretch (they
        // read the input before the cut writes it), then the cut, which only needs the computer's
        // result from the stretch's last sample on.
        const int length = stretchLength (n - i);
        float level = 0.0f;

        for (int ch = 0; ch < c; ++ch)
        {
            auto& st = channels[(size_t) ch];
            // Local copies keep the filter and envelope out of memory inside the loop; they are
            // written back after it.
            auto detector = st.detector;
            auto envelope = st.envelope;
            const float* x = data[(size_t) ch] + i;

            for (int k = 0; k < length; ++k)
                envelope = follow (envelope, std::abs (detector.processSample (x[k])));

            st.detector = detector;
            st.envelope = envelope;
            // The loudest channel's envelope at the stretch's end becomes linkedLevel.
            level = std::max (level, envelope);
        }

        finishStretch (data, c, i, length, level, blockMaxReduction);
        i += length;
    }

    endBlock (blockMaxReduction);
}

void UnmudProcessor::processPair (UnmudProcessor& a, const juce::dsp::AudioBlock<float>& blockA, UnmudProcessor& b,
                                  const juce::dsp::AudioBlock<float>& blockB) noexcept
{
    const int n = (int) blockA.getNumSamples();

    // In step (one channel each, the gain computers due at the same samples) the two detectors run
    // in one loop; otherwise one after the other.
    if (a.numChannels != 1 || b.numChannels != 1 || blockA.getNumChannels() < 1 || blockB.getNumChannels() < 1
        || (int) blockB.getNumSamples() != n || a.interval != b.interval || a.sampleCounter != b.sampleCounter)
    {
        a.process (blockA);
        b.process (blockB);
        return;
    }

    juce::ScopedNoDenormals noDenormals;

    if (n <= 0)
        return;

    a.startBlock();
    b.startBlock();

    const std::array<float*, maxChannels> dataA { blockA.getChannelPointer (0) }, dataB { blockB.getChannelPointer (0) };
    float blockMaxA = 0.0f, blockMaxB = 0.0f;
    auto& stA = a.channels[0];
    auto& stB = b.channels[0];

    for (int i = 0; i < n;)
    {
        // The guard made both stages' interval and sampleCounter equal, so a's stretch length
        // serves both.
        const int length = a.stretchLength (n - i);
        auto detectorA = stA.detector, detectorB = stB.detector;
        auto envelopeA = stA.envelope, envelopeB = stB.envelope;
        const float* xA = dataA[0] + i;
        const float* xB = dataB[0] + i;

        for (int k = 0; k < length; ++k)
        {
            envelopeA = a.follow (envelopeA, std::abs (detectorA.processSample (xA[k])));
            envelopeB = b.follow (envelopeB, std::abs (detectorB.processSample (xB[k])));
        }

        stA.detector = detectorA;
        stB.detector = detectorB;
        stA.envelope = envelopeA;
        stB.envelope = envelopeB;

        // Taking the max with 0 matches process, whose level starts at 0 before its max.
        a.finishStretch (dataA, 1, i, length, std::max (0.0f, envelopeA), blockMaxA);
        b.finishStretch (dataB, 1, i, length, std::max (0.0f, envelopeB), blockMaxB);
        i += length;
    }

    a.endBlock (blockMaxA);
    b.endBlock (blockMaxB);
}

bool UnmudProcessor::isActive() const noexcept
{
    if (! prepared)
        return false;

    // A moving ramp counts even when no reduction is applied.
    for (auto* ramp : { &linkRamp, &thresholdRamp, &rangeRamp, &amountRamp, &kneeRamp })
        if (ramp->isSmoothing())
            return true;

    // Reductions count only while maxCut exceeds 1e-4 dB; then any channel applying or wanting
    // more than 0.001 dB keeps the stage active.
    if (maxCut > 1.0e-4f)
        for (int c = 0; c < numChannels; ++c)
            if (channels[(size_t) c].appliedReduction > 0.001f || channels[(size_t) c].targetReduction > 0.001f)
                return true;

    return false;
}
