/*
 * Decodes every factory impulse response from its embedded WAV bytes, checks each one's format,
 * length, onset, peak and tail, and checks that no two share a tone. decodedCatalogue builds a
 * static vector the first time a test asks for it, so its format expectations are reported under
 * whichever test runs first. Each entry keeps its samples and a dB magnitude spectrum from
 * magnitudeDbInBand, which the pairwise test compares.
 */
#include "dsp/FactoryIRCatalogue.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{
// 2^14 gives 16384 points: at 48 kHz a bin spans about 2.93 Hz, and the longest allowed response
// (0.25 s, 12000 samples) fits without being cut.
constexpr int fftOrder = 14;
constexpr int fftSize = 1 << fftOrder;

struct DecodedIR
{
    juce::String name;
    juce::AudioBuffer<float> samples;
    std::vector<double> bandDb;  // magnitude in dB, 100 Hz to 8 kHz
};

std::vector<double> magnitudeDbInBand (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    // JUCE's frequency-only transform works in place on twice the FFT size; anything past the
    // copied samples stays zero, so shorter responses are zero-padded.
    std::vector<float> work ((size_t) fftSize * 2, 0.0f);
    std::copy_n (buffer.getReadPointer (0), std::min (buffer.getNumSamples(), fftSize), work.begin());
    juce::dsp::FFT (fftOrder).performFrequencyOnlyForwardTransform (work.data(), true);

    std::vector<double> db;
    for (int bin = 0; bin <= fftSize / 2; ++bin)
    {
        // At 48 kHz the band keeps bins 35 (102.5 Hz) through 2730 (7998 Hz), 2696 values, the
        // same count for every file at that rate.
        const auto hz = bin * sampleRate / fftSize;
        // The 1e-12 floor turns an empty bin into -240 dB instead of minus infinity.
        if (hz >= 100.0 && hz <= 8000.0)
            db.push_back (20.0 * std::log10 (work[(size_t) bin] + 1e-12));
    }
    return db;
}

// Every shipped file decoded once for the whole suite.
const std::vector<DecodedIR>& decodedCatalogue()
{
    static const auto decoded = []
    {
        std::vector<DecodedIR> all;
        juce::WavAudioFormat wav;

        for (const auto& ir : getFactoryIRList())
        {
            auto stream = std::make_unique<juce::MemoryInputStream> (ir.data, (size_t) ir.size, false);
            // The reader takes ownership of the released stream, which wraps ir.data without
            // copying it.
            std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
            if (reader == nullptr)
            {
                ADD_FAILURE() << ir.name << " does not decode";
                continue;
            }

            EXPECT_EQ (reader->sampleRate, 48000.0) << ir.name;
            EXPECT_EQ (reader->numChannels, 1u) << ir.name;
            EXPECT_EQ (reader->bitsPerSample, 24u) << ir.name;
            EXPECT_FALSE (reader->usesFloatingPointData) << ir.name;

            DecodedIR d { ir.name, juce::AudioBuffer<float> (1, (int) reader->lengthInSamples), {} };
            reader->read (&d.samples, 0, d.samples.getNumSamples(), 0, true, false);
            d.bandDb = magnitudeDbInBand (d.samples, reader->sampleRate);
            all.push_back (std::move (d));
        }
        return all;
    }();
    return decoded;
}
} // namespace

TEST (ShippedImpulseResponses, AreShortNormalisedAndStartAtOnce)
{
    const auto& all = decodedCatalogue();
    ASSERT_EQ (all.size(), 26u);

    for (const auto& ir : all)
    {
        const auto seconds = ir.samples.getNumSamples() / 48000.0;
        EXPECT_GE (seconds, 0.1) << ir.name;
        EXPECT_LE (seconds, 0.25) << ir.name;

        // Some sample in the first 64 (1.3 ms at 48 kHz) must exceed 1e-3, about -60 dBFS.
        EXPECT_GT (ir.samples.getMagnitude (0, 0, 64), 1.0e-3f) << ir.name << " starts with silence";

        const auto peakDb = juce::Decibels::gainToDecibels (ir.samples.getMagnitude (0, 0, ir.samples.getNumSamples()));
        EXPECT_LE (peakDb, 0.0f) << ir.name;
        EXPECT_GE (peakDb, -3.0f) << ir.name;

        const auto n = ir.samples.getNumSamples();
        // The last 16 samples must stay below 1e-5, about -100 dBFS.
        EXPECT_LT (ir.samples.getMagnitude (0, n - 16, 16), 1.0e-5f) << ir.name << " ends abruptly";
    }
}

// Tone, not level: the mean dB offset is removed before taking the RMS of the difference.
TEST (ShippedImpulseResponses, EveryPairDiffersByMoreThanOneDecibel)
{
    const auto& all = decodedCatalogue();

    for (size_t a = 0; a < all.size(); ++a)
    {
        for (size_t b = a + 1; b < all.size(); ++b)
        {
            const auto& x = all[a].bandDb;
            const auto& y = all[b].bandDb;
            ASSERT_EQ (x.size(), y.size());

            double mean = 0.0;
            for (size_t i = 0; i < x.size(); ++i)
                mean += x[i] - y[i];
            // If one spectrum is the other lowered by 6 dB at every bin, the mean is 6 and each
            // residual 0, so a level-only copy fails.
            mean /= (double) x.size();

            double sumSquares = 0.0;
            for (size_t i = 0; i < x.size(); ++i)
                sumSquares += std::pow (x[i] - y[i] - mean, 2.0);

            EXPECT_GT (std::sqrt (sumSquares / (double) x.size()), 1.0) << all[a].name << " / " << all[b].name;
        }
    }
}
