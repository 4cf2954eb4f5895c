/*
 * Runs a power-amp stage as two antialiased waveshaping curves and crossfades them with typeRamp
 * as the type switch moves. The el84 curve runs in place on the signal, and the 6973 curve is
 * followed by a fixed low shelf, peak and high shelf. startBlock comes first in each block: it
 * records the input into a ring buffer, decides whether one curve or both run, restarts a curve
 * that sat idle on the recorded past, and copies the input for the 6973 branch. processPair does
 * the same for two instances while pairing their curve calls. PowerSag follows each channel's peak
 * level and pulls the gain by it, blended in by a mix ramp. prepare must run before processing,
 * since it sizes the history and curve buffers.
 */
#include "PowerAmp.h"

#include "AntialiasedCurvePair.h"

namespace kestrum::amp
{
void PowerAmp::prepare (double sampleRate, int maxBlock)
{
    el84Curve.prepare (maxBlock);
    type6973Curve.prepare (maxBlock);
    typeRamp.reset (sampleRate, 0.025);
    // The ring must hold a whole block plus the warm-up, and its size is a power of two so that '&
    // historyMask' wraps indices; e.g. maxBlock 512 gives 512 + 1024 = 1536, rounded up to 2048,
    // so the mask is 2047.
    historyMask = juce::nextPowerOfTwo (juce::jmax (1, maxBlock) + warmUpLength) - 1;
    history.assign ((size_t) historyMask + 1, 0.0f);
    historyEnd = 0;
    warmUp.assign ((size_t) warmUpLength, 0.0f);
    lowShelf.reset();
    peak.reset();
    highShelf.reset();
    // The coefficients depend on the sample rate, so they are rebuilt on every prepare, after the
    // filter states were cleared.
    buildFixedFilters (sampleRate);
}

void PowerAmp::buildFixedFilters (double sampleRate) noexcept
{
    lowShelf.setLowShelf (sampleRate, 120.0f, 0.7f, powerOfTen (0.1));
    peak.setPeak (sampleRate, 850.0f, 0.9f, powerOfTen (0.15));
    highShelf.setHighShelf (sampleRate, 4200.0f, 0.7f, powerOfTen (-0.0625));
}

void PowerAmp::reset() noexcept
{
    resetType6973();
    el84Curve.reset();
    // With neither flag set, no warm-up follows until a block at rest marks the unheard curve idle
    // again.
    idleEl84 = idle6973 = false;
    std::fill (history.begin(), history.end(), 0.0f);
    // Moves the switch straight to the el84 end without a fade.
    typeRamp.setCurrentAndTargetValue (0.0f);
}

float PowerAmp::el84 (float x, float d1, bool crunch) noexcept
{
    // Passes x as both ends of the segment, so the curve is taken at one point rather than
    // averaged along a line.
    return el84Mean (x, x, d1, crunch);
}

void PowerAmp::process (float* data, float* copy, int n, float master, bool crunch, bool is6973) noexcept
{
    // Both drives rise linearly with master, the second at three quarters of the slope; e.g.
    // master 10 with crunch gives d1 = 1 + 5 = 6 and d2 = 1 + 0.75 * 5 = 4.75.
    const float d1 = drive1 (master, crunch);
    const float d2 = drive2 (master, crunch);
    // startBlock must come first: it fills copy, which the 6973 curve reads when both curves run,
    // and it may restart an idle curve before this block's samples reach it.
    const auto curves = startBlock (data, copy, n, d1, d2, crunch, is6973);
    if (runsEl84 (curves))
        runEl84 (data, n, d1, crunch);
    if (runs6973 (curves))
        run6973 (input6973 (data, copy, curves), n, d2);
    // Acts only when both curves ran; at rest, data already holds the selected curve's output.
    crossfade (data, copy, n, curves);
}

void PowerAmp::processPair (PowerAmp& a, PowerAmp& b, float* dataA, float* copyA, float* dataB, float* copyB, int n,
                            float master, bool crunch, bool is6973) noexcept
{
    // Both chains share the drives and switch settings, but each keeps its own ramp, history and
    // idle flags, so curvesA and curvesB can differ within one call.
    const float d1 = drive1 (master, crunch);
    const float d2 = drive2 (master, crunch);
    const auto curvesA = a.startBlock (dataA, copyA, n, d1, d2, crunch, is6973);
    const auto curvesB = b.startBlock (dataB, copyB, n, d1, d2, crunch, is6973);

    const auto el84 = el84MeanWith (d1, crunch);
    // The flags are per chain, so a chain resting on the 6973 curve skips its el84 curve while the
    // other chain still runs it.
    AntialiasedCurvePair::processMeanWhere (runsEl84 (curvesA), runsEl84 (curvesB), a.el84Curve, b.el84Curve, dataA,
                                            dataB, n, el84, el84);

    float* inA = input6973 (dataA, copyA, curvesA);
    float* inB = input6973 (dataB, copyB, curvesB);
    const auto type6973 = type6973MeanWith (d2);
    AntialiasedCurvePair::processMeanWhere (runs6973 (curvesA), runs6973 (curvesB), a.type6973Curve, b.type6973Curve,
                                            inA, inB, n, type6973, type6973);
    // The filters run per chain after the paired curve, which keeps the same order as run6973.
    if (runs6973 (curvesA))
        a.filter6973 (inA, n);
    if (runs6973 (curvesB))
        b.filter6973 (inB, n);

    a.crossfade (dataA, copyA, n, curvesA);
    b.crossfade (dataB, copyB, n, curvesB);
}

PowerAmp::Curves PowerAmp::startBlock (float* data, float* copy, int n, float d1, float d2, bool crunch,
                                       bool is6973) noexcept
{
    typeRamp.setTargetValue (is6973 ? 1.0f : 0.0f);

    // At rest only the selected curve is heard. When the switch moves, the idle one is started
    // again on the last few milliseconds of input, so its filters have settled when it is heard.
    remember (data, n);
    // The block was recorded just above, before this test, so the history also holds blocks heard
    // at rest, which a later warm-up reads.
    const bool onlyEl84 = isAtRestOff (typeRamp), only6973 = isAtRestOn (typeRamp);
    if (onlyEl84 || only6973)
    {
        // The unselected curve is skipped and its state goes stale; its flag asks for a warm-up
        // when the ramp next leaves rest.
        idle6973 = onlyEl84;
        idleEl84 = only6973;
        return onlyEl84 ? Curves::el84 : Curves::type6973;
    }

    if ((idle6973 || idleEl84) && ! history.empty())
    {
        float* w = warmUp.data();
        const int m = (int) warmUp.size();
        // The history ends with this block, so the warm-up stops just before it.
        for (int i = 0; i < m; ++i)
            w[i] = history[(size_t) ((historyEnd - n - m + i) & historyMask)];
        if (idle6973)
        {
            // The curve and its filters start from a cleared state and then run over the warm-up
            // in place; the output in w is dropped and only the resulting state is kept.
            resetType6973();
            run6973 (w, m, d2);
        }
        else
        {
            el84Curve.reset();
            runEl84 (w, m, d1, crunch);
        }
        // Cleared so that the warm-up happens once per move of the switch.
        idle6973 = idleEl84 = false;
    }

    // The copy is taken after the warm-up and before any curve touches data, so both branches see
    // the same input.
    copySamples (copy, data, n);
    return Curves::both;
}

void PowerAmp::crossfade (float* data, const float* copy, int n, Curves curves) noexcept
{
    if (curves == Curves::both)
        for (int i = 0; i < n; ++i)
            data[i] = data[i] + (copy[i] - data[i]) * typeRamp.getNextValue();
}

void PowerAmp::remember (const float* data, int n) noexcept
{
    if (history.empty())
        return;
    for (int i = 0; i < n; ++i)
        history[(size_t) ((historyEnd + i) & historyMask)] = data[i];
    historyEnd = (historyEnd + n) & historyMask;
}

void PowerAmp::runEl84 (float* data, int n, float d1, bool crunch) noexcept
{
    el84Curve.processMean (data, n, el84MeanWith (d1, crunch));
}

void PowerAmp::run6973 (float* data, int n, float d2) noexcept
{
    type6973Curve.processMean (data, n, type6973MeanWith (d2));
    // The fixed filters belong to the 6973 branch and are cleared with it in resetType6973.
    filter6973 (data, n);
}

void PowerAmp::filter6973 (float* data, int n) noexcept
{
    Biquad::processCascade<3> ({ &lowShelf, &peak, &highShelf }, data, n);
}

void PowerAmp::resetType6973() noexcept
{
    type6973Curve.reset();
    lowShelf.reset();
    peak.reset();
    highShelf.reset();
}

PowerSag::PowerSag()
{
    // The same start value as amountValue, so the first block's amount ramp has nothing to move.
    amountRamp.setCurrentAndTargetValue (5.25f);
}

void PowerSag::prepare (double sampleRate, int)
{
    amountRamp.reset (sampleRate, 0.025);
    mixRamp.reset (sampleRate, 0.025);
    // A peak follower: 10 ms attack, 200 ms release, each a one-pole coefficient exp (-2 pi 1000 / (rate ms)).
    const double expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;
    // At 48 kHz the factor is about -0.1309, which gives attack 0.9870 and release 0.99935; a
    // coefficient nearer 1 decays more slowly.
    attackCoeff = (float) std::exp (expFactor / (double) attackMs);
    releaseCoeff = (float) std::exp (expFactor / (double) releaseMs);
    level = 0.0f;
}

void PowerSag::reset() noexcept
{
    level = 0.0f;
    amountValue = 5.25f;
    amountRamp.setCurrentAndTargetValue (5.25f);
    mixRamp.setCurrentAndTargetValue (0.0f);
}

bool PowerSag::start (float s) noexcept
{
    // Below 0.01 the sag fades out through its mix, while amountValue keeps its last value so the
    // amount ramp stays still during the fade.
    const bool on = s > 0.01f;
    if (on)
        amountValue = juce::jlimit (0.0f, 10.0f, s);
    amountRamp.setTargetValue (amountValue);
    mixRamp.setTargetValue (on ? 1.0f : 0.0f);
    return amountRamp.isSmoothing() || mixRamp.isSmoothing();
}

void PowerSag::process (float* data, int n, float s) noexcept
{
    process<1> ({ this }, { data }, n, s);
}

void PowerSag::processPair (PowerSag& a, PowerSag& b, float* dataA, float* dataB, int n, float s) noexcept
{
    process<2> ({ &a, &b }, { dataA, dataB }, n, s);
}

template <size_t C>
void PowerSag::process (const std::array<PowerSag*, C>& sags, const std::array<float*, C>& data, int n, float s) noexcept
{
    // The detector runs even while the sag is off, so it is current when the sag comes in. The
    // channels' detectors are independent, so one loop over both overlaps their recursions.
    bool moving = false;
    // State is copied into local arrays for the loop and written back at the end, so the sags are
    // not touched sample by sample.
    std::array<float, C> level, attack, release;
    std::array<Ramp, C> amountRamp, mixRamp;
    for (size_t c = 0; c < C; ++c)
    {
        auto& sag = *sags[c];
        // start sits before '|| moving' so every channel's start runs; with the operands swapped,
        // a true from the first channel would skip the second channel's targets.
        moving = sag.start (s) || moving;
        level[c] = sag.level;
        attack[c] = sag.attackCoeff;
        release[c] = sag.releaseCoeff;
        amountRamp[c] = sag.amountRamp;
        mixRamp[c] = sag.mixRamp;
    }

    const auto run = [&] (auto nextAmount, auto nextMix)
    {
        for (int i = 0; i < n; ++i)
            for (size_t c = 0; c < C; ++c)
            {
                const float a = nextAmount (c);
                const float m = nextMix (c);
                const float x = data[c][i];
                const float in = std::abs (x);
                float& y = level[c];
                // A one-pole follower of |x|: the attack coefficient applies while the input is
                // above the level, the release coefficient otherwise.
                y = in + (in > y ? attack[c] : release[c]) * (y - in);
                // Amount 5.25 gives a slope of (0.525 - 0.5) * 4 = 0.1, so level 1 gives g 0.9;
                // amount 10 with level 0.3 gives 1 - 2 * 0.3 = 0.4; amounts below 5 give g above
                // 1; g never drops below 0.1.
                const float g = juce::jmax (0.1f, 1.0f - (a / 10.0f - 0.5f) * 4.0f * y);
                data[c][i] = x + (g * x - x) * m;
            }
    };

    if (moving)
        run ([&] (size_t c) { return amountRamp[c].getNextValue(); }, [&] (size_t c) { return mixRamp[c].getNextValue(); });
    else
    {
        std::array<float, C> amount, mix;
        for (size_t c = 0; c < C; ++c)
        {
            // With no ramp moving, the targets hold for the whole block and the ramps are not
            // stepped.
            amount[c] = amountRamp[c].getTargetValue();
            mix[c] = mixRamp[c].getTargetValue();
        }
        run ([&] (size_t c) { return amount[c]; }, [&] (size_t c) { return mix[c]; });
    }

    for (size_t c = 0; c < C; ++c)
    {
        auto& sag = *sags[c];
        // Keeps the release tail out of denormals.
        float y = level[c];
        if (! (y < -1.0e-8f || y > 1.0e-8f))
            y = 0.0f;
        sag.level = y;
        // The stepped ramps are written back so the next block resumes where this one stopped.
        sag.amountRamp = amountRamp[c];
        sag.mixRamp = mixRamp[c];
    }
}
} // namespace kestrum::amp
