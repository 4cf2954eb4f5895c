#pragma once

#include "ReverbLine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

// The algorithmic reverb engine: predelay, early reflections, input diffusion, a two-band main
// tank with modulated allpasses, a slower late tank, a side path for the stereo difference and
// output shaping. It processes one or two channels in place and returns
// dry * dryGain + wet * wetGain.
//
// Memory is allocated only in prepare(); a core that was never prepared leaves its buffers as
// they are. reset(), setParameters() and the processing allocate nothing.
class ReverbCore
{
public:
    // Every field is clamped where it is used, so any record is safe to apply.
    struct Parameters
    {
        float decayAmount = 0.68f;
        float damping = 0.30f;
        float wetGain = 1.0f;
        float dryGain = 0.0f;
        float predelayMs = 22.0f;
        float stereoWidth = 1.8f;
        float earlyTrim = 0.5f;
        float diffusion = 0.72f;
        float tankDiffusion = 1.0f;
        float modRate = 0.23f;
        float modDepth = 0.6f;
        float lowDecayRatio = 1.6f;
        float crossover = 0.34f;
        float inputTone = 0.62f;
        float toneBalance = 0.54f;
        float stereoSpread = 0.5f;
        float randomSeed = 1.0f;
        float minDecaySeconds = 0.1f;
        float midDecaySeconds = 3.0f;
        float maxDecaySeconds = 10.0f;
        float minFeedback = 0.0f;
        float maxFeedback = 0.85f;
        float inputLowpass = 0.8f;
        float diffuser1Ms = 3.15f, diffuser1Gain = 0.74f;
        float diffuser2Ms = 5.55f, diffuser2Gain = 0.71f;
        float diffuser3Ms = 8.25f, diffuser3Gain = 0.62f;
        float loopMs = 57.0f;
        float outputTap1Ms = 57.0f, outputTap2Ms = 127.0f, outputTap3Ms = 88.0f, outputTap4Ms = 151.0f;
        float tankAllpass1Ms = 36.5f, tankAllpass1Gain = -0.67f;
        float tankAllpass2Ms = 30.0f, tankAllpass2Gain = 0.56f;
        float tankAllpass3Ms = 73.0f, tankAllpass3Gain = -0.3f;
        float tankAllpass1ModScale = 1.0556f;
        float tankAllpass3ModScale = 0.6667f;
        float sideAllpass1Ms = 2.25f, sideAllpass1Gain = 0.44f;
        float sideAllpass2Ms = 1.2f, sideAllpass2Gain = 0.31f;
        float sideAllpass3Ms = 4.1f, sideAllpass3Gain = 0.27f;
        float earlyTap1Ms = 1.75f, earlyTap2Ms = 3.95f, earlyTap3Ms = 6.4f, earlyTap4Ms = 8.9f, earlyTap5Ms = 12.4f;
        float earlyLevel = 0.24f;
        float earlyTap1Gain = 0.56f, earlyTap2Gain = 0.38f, earlyTap3Gain = 0.27f, earlyTap4Gain = 0.21f, earlyTap5Gain = 0.14f;
        float earlyTap4RightWeight = -0.3f;
        float crossTap1Ms = 29.0f, crossTap2Ms = 47.5f;
        float crossMix1 = 0.12f, crossMix2 = 0.07f;
        float crossTap2Scale = -0.25f;
        float sideLevel = 1.0f;
        float crossOutput = 0.08f;
        float sideLowpassBlend = 0.15f;
        float outputLowpassBlend = 0.1f;
        float presenceAmount = 1.0f;
        float sendGain = 1.3f;
        float lateSend = 0.9f;
        float lateLevel = 0.34f;
        float lateDecaySeconds = 10.0f;
        float lateBrightness = 0.18f;
        float lateLoopMs = 230.0f;
        float lateDiffusion = 1.0f;
    };

    static_assert (sizeof (Parameters) == 77 * sizeof (float));

    ReverbCore();

    // Sizes and clears every line for the rate (at least 1 Hz). Allocates.
    void prepare (double sampleRate);

    // Clears the audio state; keeps the record, the spread factors and the ramp targets.
    void reset() noexcept;

    // Applies a record; the ramped fields glide over 20 ms. Safe on the audio thread.
    void setParameters (const Parameters&) noexcept;
    const Parameters& getParameters() const noexcept { return params; }

    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;

    // Two independent cores over stereo buffers of one block, a sample of each in turn; the
    // same result as processStereo on each.
    static void processStereoPair (ReverbCore& a, float* aLeft, float* aRight,
                                   ReverbCore& b, float* bLeft, float* bRight, int numSamples) noexcept;

    bool isPrepared() const noexcept { return prepared; }

    // Working values, for tests of the update.
    float getDecaySeconds() const noexcept { return decaySeconds; }
    float getDecayShape() const noexcept { return shape; }
    float getHighBandLoopGainTarget() const noexcept { return ramps[HighGain].getTargetValue(); }
    float getLowBandLoopGainTarget() const noexcept { return ramps[LowGain].getTargetValue(); }
    float getCrossMix1() const noexcept { return crossMix1; }
    float getCrossMix2() const noexcept { return crossMix2; }
    int getSeedIndex() const noexcept { return seedIndex; }
    int getSpreadFactorRecomputations() const noexcept { return spreadRecomputations; }
    float getSpreadFactor (int index) const noexcept { return spread[(size_t) index]; }
    float getTapLengthTarget (int tap) const noexcept { return ramps[(size_t) (RecircTap + tap)].getTargetValue(); }
    float getTapLength (int tap) const noexcept { return ramps[(size_t) (RecircTap + tap)].getCurrentValue(); }

    static constexpr int numTapLengths = 17;

private:
    enum Ramp
    {
        DryGain, WetGain, StereoWidth, EarlyTrim, Diffusion, TankDiffusion, ModRate, Crossover,
        InputTone, ToneBalance, StereoSpread, Presence, SendGain, ModDepth,
        HighGain, LowGain, DampingBase,
        PredelaySamples,
        EarlyLevel, SideLevel, CrossOutput, SideLowpassBlend, OutputLowpassBlend,
        DecayShape11, LateSend, LateLevel, LateLoopGain,
        RecircTap, OutTap1, OutTap2, OutTap3, OutTap4,
        EarlyTap1, EarlyTap2, EarlyTap3, EarlyTap4, EarlyTap5,
        CrossTap1, CrossTap2, CrossTap3, CrossTap4,
        LateTap, LateTap62, LateTap84,
        NumRamps
    };

    static_assert (NumRamps == 44);
    static_assert (NumRamps - RecircTap == numTapLengths);

    struct DcBlocker
    {
        float x1 = 0.0f, y1 = 0.0f;
    };

    static float dcBlock (DcBlocker&, float) noexcept;

    void update() noexcept;
    void computeSpreadFactors() noexcept;
    void setTarget (Ramp, float) noexcept;
    static float hashToUnit (std::uint32_t input) noexcept;
    float msToSamples (float ms) const noexcept { return ms * 0.001f * rateF; }

    // The read positions of every tap whose delay only moves with the ramps or the settings.
    enum FixedTap
    {
        OutTap1Read, OutTap2Read, OutTap3Read, OutTap4Read, RecircRead, CrossTap1Read, CrossTap2Read, CrossTap3Read,
        CrossTap4Read, LateRead, Late62Read, Late84Read, EarlyTap1Read, EarlyTap2Read, EarlyTap3Read, EarlyTap4Read,
        EarlyTap5Read, Diffuser1Read, Diffuser2Read, Diffuser3Read, TankAllpass2Read, SideAllpass1Read, SideAllpass2Read,
        NumFixedTaps
    };

    struct BlockValues
    {
        std::array<float, NumRamps> values {};
        std::array<ReverbLine::Tap, NumFixedTaps> taps {};
        bool anyRamping = false;
    };

    void findTaps (BlockValues&) const noexcept;

    // One sample's modulation, its input section's results and its tank's output taps.
    struct Modulation
    {
        float s1, s2, s3, random;
    };

    // A run's modulation, one array per field, so its sines are worked out four at a time.
    struct ModulationRun
    {
        float s1[ReverbLine::maxRun], s2[ReverbLine::maxRun], s3[ReverbLine::maxRun], random[ReverbLine::maxRun];

        Modulation at (int j) const noexcept { return { s1[j], s2[j], s3[j], random[j] }; }
    };

    struct InputResult
    {
        float diffused, earlyLeft, earlyRight;
    };

    struct TankTaps
    {
        float o1, o2, o3, o4, h, hs, q, qs, c62, c84;
    };

    // The stages of one sample, in order. Only the tank feeds back into itself, so a block can
    // also run each stage over a run of samples before the next: the same arithmetic in the same
    // order per line and state, with shorter loops the processor overlaps better.
    static constexpr int stageRun = ReverbLine::maxRun;

    // The tank's gains and filter coefficients for one sample's values.
    struct TankCoefficients
    {
        float damping, split, lowGain, highGain, allpass1, allpass2, allpass3, lateSend, lateLoopGain, late1, late2;
    };

    // One sample of the tank's feedback chain: the delayed samples its allpasses and the late
    // tank read, and the samples the chain stores into them, the main and the late tank.
    enum ChainLine
    {
        Allpass1, Allpass2, Allpass3, LateAllpass1, LateAllpass2, MainLine, LateLine, NumChainLines
    };

    // The tank's output taps of a run, one array per field of TankTaps.
    enum TankOutput
    {
        OutO1, OutO2, OutO3, OutO4, OutH, OutHs, OutQ, OutQs, OutC62, OutC84, NumTankOutputs
    };

    // A run of tank samples read ahead: what the chain takes, its steps and what it stores.
    struct TankRun
    {
        TankCoefficients coefficients;
        float loopInput[ReverbLine::maxRun];
        // Between the stages of the tank's pipeline: the damped loop's bands, the late tank's damped
        // return, and the DC blockers' inputs less their previous inputs.
        float low[ReverbLine::maxRun], high[ReverbLine::maxRun], lateDamped[ReverbLine::maxRun];
        float mainStep[ReverbLine::maxRun], lateStep[ReverbLine::maxRun];
        float read[NumChainLines][ReverbLine::maxRun]; // MainLine unused
        float stored[NumChainLines][ReverbLine::maxRun];
        float output[NumTankOutputs][ReverbLine::maxRun];
    };

    // The input section's allpasses: three diffusers and the early side allpass.
    enum InputLine
    {
        Diffuser1, Diffuser2, Diffuser3, EarlySide, NumInputLines
    };

    struct InputCoefficients
    {
        float lowpass, diffuser1, diffuser2, diffuser3;
    };

    // A stereo run of the input section read ahead; its results also hold those of a run taken
    // sample by sample.
    struct InputRun
    {
        InputCoefficients coefficients;
        float send[ReverbLine::maxRun], filtered[ReverbLine::maxRun];
        float early[5][ReverbLine::maxRun];
        float read[NumInputLines][ReverbLine::maxRun], stored[NumInputLines][ReverbLine::maxRun];
        float diffused[ReverbLine::maxRun], earlyLeft[ReverbLine::maxRun], earlyRight[ReverbLine::maxRun];

        InputResult at (int j) const noexcept { return { diffused[j], earlyLeft[j], earlyRight[j] }; }

        void keep (int j, const InputResult& r) noexcept
        {
            diffused[j] = r.diffused;
            earlyLeft[j] = r.earlyLeft;
            earlyRight[j] = r.earlyRight;
        }
    };

    // The side path's allpasses, in the order the signal takes them.
    enum SideLine
    {
        Side1, Side3, Side2, NumSideLines
    };

    struct OutputCoefficients
    {
        float side1, side3, side2;
    };

    // A stereo run of the output section read ahead.
    struct OutputRun
    {
        OutputCoefficients coefficients;
        float read[NumSideLines][ReverbLine::maxRun], stored[NumSideLines][ReverbLine::maxRun];
        float side[ReverbLine::maxRun], mid[ReverbLine::maxRun], sideLowpassed[ReverbLine::maxRun];
        float left[ReverbLine::maxRun], right[ReverbLine::maxRun];
    };

    BlockValues beginBlock() const noexcept;
    Modulation advanceModulation (const BlockValues&) noexcept;
    template <size_t N>
    static void advanceModulations (const std::array<ReverbCore*, N>&, const std::array<const BlockValues*, N>&, int n,
                                    const std::array<ModulationRun*, N>&) noexcept;
    template <typename T>
    static void modulationSines (T phase1, T phase2Argument, T& s1, T& s2, T& s3) noexcept;
    template <bool stereo>
    InputResult processInput (const BlockValues&, const Modulation&, float xL, float xR) noexcept;
    InputCoefficients inputCoefficients (const BlockValues&) const noexcept;
    template <typename T>
    T diffuse (const InputCoefficients&, T filtered, const T (&read)[NumInputLines], T (&stored)[NumInputLines]) const noexcept;
    template <typename T>
    void earlyStereo (const BlockValues&, const T (&taps)[5], T sideRead, T& sideStored, T& left, T& right) const noexcept;
    bool readInputAhead (const BlockValues&, const ModulationRun&, int n, InputRun&) const noexcept;
    template <typename T>
    void inputAt (const BlockValues&, InputRun&, int j) const noexcept;
    void storeInputRun (const InputRun&, int n) noexcept;
    template <size_t N>
    static void runInputs (const std::array<ReverbCore*, N>&, const std::array<const BlockValues*, N>&, const std::array<InputRun*, N>&,
                           const std::array<const float*, N>& lefts, const std::array<const float*, N>& rights,
                           int n) noexcept;
    template <bool stereo>
    TankTaps processTank (const BlockValues&, const Modulation&, float diffused) noexcept;
    TankCoefficients tankCoefficients (const BlockValues&) const noexcept;
    template <typename T>
    T mixTankTaps (const BlockValues&, T loop, T c1, T c2, T c3, T c4, T& h, T& hs, T& q, T& qs) const noexcept;
    void runTankChain (const TankCoefficients&, float x, float diffused, const float (&read)[NumChainLines],
                       float (&stored)[NumChainLines]) noexcept;
    template <bool stereo>
    bool readTankAhead (const BlockValues&, const ModulationRun&, int n, TankRun&) noexcept;
    static TankTaps tankTapsAt (const TankRun&, int j) noexcept;
    template <typename T>
    static T mainAllpasses (const TankCoefficients&, T low, T high, T diffused, T read1, T read2, T read3, T& stored1, T& stored2,
                            T& stored3) noexcept;
    template <typename T>
    static T lateAllpasses (const TankCoefficients&, T t, T lateDamped, T read1, T read2, T& stored1, T& stored2) noexcept;
    // The steps of runTanks, beside it in ReverbCoreProcessing.cpp.
    template <size_t N>
    struct TankFilterLanes;
    template <size_t N>
    struct TankPipeline;
    template <size_t N>
    static void runTanks (const std::array<ReverbCore*, N>&, const std::array<TankRun*, N>&, const std::array<const float*, N>& diffused,
                          int n) noexcept;
    void storeTankRun (const TankRun&, int n) noexcept;
    OutputCoefficients outputCoefficients() const noexcept;
    template <typename T>
    T sideInput (const BlockValues&, const T* taps, T earlyLeft, T earlyRight) const noexcept;
    template <typename T>
    T sideAllpasses (const BlockValues&, const OutputCoefficients&, T input, const T (&read)[NumSideLines],
                     T (&stored)[NumSideLines]) const noexcept;
    template <typename T>
    T midSignal (const BlockValues&, const T* taps, T earlyLeft, T earlyRight) const noexcept;
    template <typename T>
    void widen (const BlockValues&, T qs, T mid, T side, T sideLowpassed, T& left, T& right) const noexcept;
    void finishStereo (const BlockValues&, float widenedLeft, float widenedRight, float& left, float& right) noexcept;
    bool readOutputAhead (const BlockValues&, const ModulationRun&, int n, OutputRun&) const noexcept;
    template <typename T>
    void sideAt (const BlockValues&, const InputRun&, const TankRun&, OutputRun&, int j) const noexcept;
    template <typename T>
    void widenAt (const BlockValues&, const TankRun&, OutputRun&, int j) const noexcept;
    template <size_t N>
    static void runOutputs (const std::array<ReverbCore*, N>&, const std::array<const BlockValues*, N>&, const std::array<const InputRun*, N>&,
                            const std::array<const TankRun*, N>&, const std::array<OutputRun*, N>&, int n) noexcept;
    static void finishStereoPair (ReverbCore& a, const BlockValues& blockA, OutputRun& runA, float* aLeft, float* aRight, ReverbCore& b,
                                  const BlockValues& blockB, OutputRun& runB, float* bLeft, float* bRight, int n) noexcept;
    template <bool stereo>
    void processOutput (const BlockValues&, const Modulation&, const InputResult&, const TankTaps&, float& left, float& right) noexcept;
    template <bool stereo>
    void processFrame (BlockValues&, float& left, float& right) noexcept;
    template <bool stereo>
    void process (float* left, float* right, int numSamples) noexcept;

    Parameters params;
    int seedIndex = -1;
    int spreadRecomputations = 0;

    double rate = 44100.0;
    float rateF = 44100.0f;
    bool prepared = false;

    std::array<juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>, NumRamps> ramps;
    std::array<float, numTapLengths> derivedTapLengths {};

    // Lines.
    ReverbLine predelayLine, earlyLine, diffuser1, diffuser2, diffuser3, earlySide, mainTank, lateTank;
    ReverbLine tankAllpass1, tankAllpass2, tankAllpass3, lateAllpass1, lateAllpass2;
    ReverbLine sideAllpass1, sideAllpass2, sideAllpass3;

    // Spread factors (output taps, early taps, cross taps) and four random signs.
    std::array<float, 13> spread {};
    std::array<float, 4> sign {};

    // Working values written by the update.
    float decaySeconds = 1.0f, shape = 0.5f;
    float inputLowpassBase = 0.8f;
    std::array<float, 5> earlyGain {};
    float earlyTap4Right = -0.3f;
    float earlySideDepth = 0.0f;
    float crossMix1 = 0.0f, crossMix2 = 0.0f, crossTap2Scale = 0.0f;
    float tankAllpass1Depth = 0.0f, tankAllpass3Depth = 0.0f;
    float lateDampCoefficient = 0.1f, lateAllpass1Scale = 1.0f, lateAllpass2Scale = 1.0f, lateDepth = 0.0f;
    float sideAllpass1Scale = 1.0f, sideAllpass2Scale = 1.0f, sideDepth = 0.0f;
    float sideLowpassCoefficient = 0.5f, outputLowpassCoefficient = 0.5f, presenceCoefficient = 0.5f;

    // Filter states.
    float inputLowpassState = 0.0f, dampingState = 0.0f, splitState = 0.0f, lateDampState = 0.0f, sideLowpassState = 0.0f;
    std::array<float, 2> outputLowpassState {}, presenceState {};
    DcBlocker inputDc, mainDc, lateDc;

    // Modulation.
    float lfoPhase1 = 0.0f, lfoPhase2 = 0.23f;
    float randomValue = 0.0f, randomTarget = 0.0f;
    int randomCounter = 0, randomPeriod = 64;
};
