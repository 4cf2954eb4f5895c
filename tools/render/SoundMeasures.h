#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Measures of rendered audio and of cabinet impulse responses, as a guitarist would hear them.
namespace kestrum::sound
{
// Integrated loudness (ITU-R BS.1770, gated) of all channels together, in LUFS; -inf for silence.
double integratedLoudness (const juce::AudioBuffer<float>& audio, double sampleRate);

// Largest sample magnitude of any channel, in dBFS.
double peakDbfs (const juce::AudioBuffer<float>& audio);

// RMS over the given range of all channels together, in dBFS.
double rmsDbfs (const juce::AudioBuffer<float>& audio, int start, int length);

// Total harmonic distortion of a steady tone at fundamentalHz in the given range of the first
// channel, in percent: harmonics 2 to 10 against the fundamental, each taken as the energy within
// a quarter of the fundamental around it, so that chorus or vibrato do not hide any of it.
double harmonicDistortionPercent (const juce::AudioBuffer<float>& audio, int start, double fundamentalHz,
                                  double sampleRate);

// Test signals: a sine with a soft 50 ms start, and Gaussian white noise.
juce::AudioBuffer<float> sineTone (double peakDbfs, double hz, double seconds, double sampleRate);
juce::AudioBuffer<float> whiteNoise (double rmsDbfs, double seconds, double sampleRate);

// An impulse response's magnitude on a log-spaced grid (24 points per octave, 20 Hz to 20 kHz):
// the raw magnitude at each point and its 1/3-octave smoothed curve, both in dB.
struct ResponseCurve
{
    std::vector<double> hz, rawDb, smoothDb;
};
ResponseCurve responseCurve (const float* ir, int length, double sampleRate);

struct ImpulseResponseFigures
{
    double level8kDb;        // smoothed level at 8 kHz relative to the smoothed 200 Hz to 2 kHz mean
    double rippleDb;         // peak-to-peak of raw minus smoothed, 1.5 to 6 kHz
    double lowCornerHz;      // where the smoothed curve, walking down from 200 Hz, first falls 3 dB below that mean
};
ImpulseResponseFigures measureImpulseResponse (const float* ir, int length, double sampleRate);

// How different two responses sound: the RMS of their dB difference from 100 Hz to 8 kHz on a
// 16384-point FFT, with the mean offset removed so a pure level difference does not count.
double toneDifferenceDb (const float* a, int lengthA, const float* b, int lengthB, double sampleRate);
} // namespace kestrum::sound
