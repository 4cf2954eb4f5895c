#include "TestPhrase.h"

#include <cmath>
#include <vector>

namespace kestrum::sound
{
namespace
{
constexpr double pi = 3.14159265358979323846;

double noteHz (int midi) { return 440.0 * std::pow (2.0, (midi - 69) / 12.0); }

struct Pluck
{
    double startSeconds;
    int midiNote;
    double velocity;    // 0..1
    double ringSeconds; // time to fall 60 dB
    bool muted;         // palm mute: short, dull
};

// Extended Karplus-Strong string: a fractional delay loop with a damping low-pass, excited by a
// noise burst shaped by the pick position and the pick's stiffness.
void addString (std::vector<double>& out, const Pluck& p, double rate, juce::Random& random)
{
    const double f0 = noteHz (p.midiNote);
    const double period = rate / f0;
    // The loop filter adds half a sample; the all-pass takes the rest, kept in its stable range.
    int length = (int) std::floor (period - 0.5);
    double frac = period - 0.5 - length;
    if (frac < 0.1)
    {
        --length;
        frac += 1.0;
    }
    const double allpass = (1.0 - frac) / (1.0 + frac);

    // Loop gain from the decay time; muted strings also lose their top faster.
    const double loopGain = std::pow (10.0, -3.0 / (f0 * p.ringSeconds));
    // 0.5 is the darkest loop filter; a firmer pick keeps more top.
    const double brightness = p.muted ? 0.5 : 0.58 + 0.15 * p.velocity;

    // The string's shape at release: a triangle peaking at the pick, about an eighth of the string
    // from the bridge (its harmonics fall as 1/n^2, the fundamental leads), roughened by a little
    // noise for the pick's scrape; harder picking adds more of it.
    std::vector<double> line ((size_t) length, 0.0);
    const int pickAt = std::max (1, length / 8);
    double smooth = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double shape = i < pickAt ? (double) i / pickAt : (double) (length - i) / (length - pickAt);
        smooth += 0.3 * ((random.nextDouble() * 2.0 - 1.0) - smooth);
        line[(size_t) i] = p.velocity * (shape - 0.5 + (0.1 + 0.15 * p.velocity) * smooth);
    }

    const int start = (int) std::lround (p.startSeconds * rate);
    const int total = std::min ((int) out.size() - start, (int) (p.ringSeconds * 1.3 * rate));
    double previous = 0.0, apState = 0.0, apInput = 0.0;
    int index = 0;
    for (int n = 0; n < total; ++n)
    {
        const double x = line[(size_t) index];
        // Damping: a one-zero low-pass that weighs the newer sample more for a brighter string.
        const double damped = loopGain * (brightness * x + (1.0 - brightness) * previous);
        previous = x;
        // Tuning: first-order all-pass for the fractional part of the period.
        const double tuned = allpass * damped + apInput - allpass * apState;
        apInput = damped;
        apState = tuned;
        line[(size_t) index] = tuned;
        index = (index + 1) % length;

        // A short fade-in keeps the attack from clicking, a fade-out ends the note cleanly.
        const double fadeIn = std::min (1.0, n / (0.0008 * rate));
        const double fadeOut = std::min (1.0, (total - n) / (0.01 * rate));
        out[(size_t) (start + n)] += x * fadeIn * fadeOut;
    }
}

void strum (std::vector<Pluck>& plucks, double at, std::initializer_list<int> notes, double velocity, double ring, bool muted)
{
    double offset = 0.0;
    for (int note : notes)
    {
        plucks.push_back ({ at + offset, note, velocity, ring, muted });
        offset += muted ? 0.004 : 0.014; // a downstroke reaches the strings one after another
        velocity *= 0.96;
    }
}

std::vector<Pluck> score()
{
    std::vector<Pluck> plucks;

    // Single notes: a short G major line ending on a held note.
    const int line[] = { 55, 57, 59, 62, 64, 62, 67 };
    double t = 0.1;
    for (int i = 0; i < 7; ++i)
    {
        plucks.push_back ({ t, line[i], 0.75 + 0.05 * (i % 2), i == 6 ? 2.5 : 1.2, false });
        t += i == 6 ? 1.3 : 0.28;
    }

    // Open chords, strummed down: E major, then G major.
    strum (plucks, 3.1, { 40, 47, 52, 56, 59, 64 }, 0.9, 3.0, false);
    strum (plucks, 4.6, { 43, 47, 50, 55, 59, 67 }, 0.85, 3.0, false);

    // Palm-muted eighths on a low E power chord, accents on the beat.
    for (int i = 0; i < 12; ++i)
        strum (plucks, 6.2 + i * 0.14, { 40, 47 }, i % 4 == 0 ? 0.95 : 0.7, 0.16, true);

    // An A major chord left to ring out.
    strum (plucks, 8.0, { 45, 52, 57, 61, 64 }, 0.9, 3.5, false);
    return plucks;
}

// A magnetic pickup: a resonant low-pass around 4.5 kHz.
void pickup (std::vector<double>& x, double rate)
{
    const double w = 2.0 * pi * 4500.0 / rate, q = 1.8;
    const double alpha = std::sin (w) / (2.0 * q), c = std::cos (w);
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 - c) / 2.0 / a0, b1 = (1.0 - c) / a0, b2 = b0, a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (auto& s : x)
    {
        const double y = b0 * s + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = s; y2 = y1; y1 = y;
        s = y;
    }
}
} // namespace

juce::AudioBuffer<float> makePluckedPhrase (double sampleRate)
{
    const double seconds = 11.5;
    std::vector<double> mix ((size_t) (seconds * sampleRate), 0.0);
    juce::Random random (1234);
    for (const auto& p : score())
        addString (mix, p, sampleRate, random);
    pickup (mix, sampleRate);

    double peak = 0.0;
    for (auto s : mix)
        peak = std::max (peak, std::abs (s));
    const double scale = peak > 0.0 ? std::pow (10.0, -6.0 / 20.0) / peak : 0.0;

    juce::AudioBuffer<float> buffer (1, (int) mix.size());
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, (float) (mix[(size_t) i] * scale));
    return buffer;
}
} // namespace kestrum::sound
