// Writes the 35 factory presets: every parameter at its layout default, then the overrides of the
// preset's row below, then the output level that makes the preset as loud as the default through
// the test phrase; written with the processor's own preset text (LF line ends).
#include "PresetRender.h"
#include "SoundMeasures.h"
#include "dsp/FactoryIRCatalogue.h"
#include "processor/KestrumAmpAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <iostream>

namespace
{
using Overrides = std::vector<std::pair<juce::String, float>>;

struct Preset
{
    const char* name;
    Overrides overrides; // real values, applied in order: a later entry wins
};

Overrides operator+ (Overrides a, const Overrides& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Cabinets by name, so a preset keeps its cabinet when the catalogue order changes.
float cabinetIndex (const juce::String& name)
{
    const auto& list = getFactoryIRList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return (float) (i + 1);
    std::cerr << "no cabinet " << name << "\n";
    std::exit (1);
}
Overrides cab (const juce::String& name) { return { { "cab1Index", cabinetIndex (name) }, { "cabBlend", 0.0f } }; }
// Two microphones or two cabinets: amount is the share of the second.
Overrides cabs (const juce::String& first, const juce::String& second, float amount)
{
    return { { "cab1Index", cabinetIndex (first) }, { "cab2Index", cabinetIndex (second) }, { "cabBlend", amount } };
}

// The gate sits before the pedals and the preamp: -35 opens at -65 dBFS and closes at -71 dBFS,
// well above a quiet guitar's hum and hiss and well below a played note; high gain closes sooner.
const Overrides gate { { "gateThreshold", -35 } };
const Overrides tightGate { { "gateThreshold", -42 } };
const Overrides eqOn { { "cabEqBypass", 0 } };

Overrides delay (float ms, float feedback, float mix) { return { { "delayRackOn", 1 }, { "delayRackTime", ms }, { "delayRackFeedback", feedback }, { "delayRackMix", mix } }; }
Overrides syncedDelay (float division, float feedback, float mix) { return { { "delayRackOn", 1 }, { "delayRackSync", 1 }, { "delayRackDivision", division }, { "delayRackFeedback", feedback }, { "delayRackMix", mix } }; }
Overrides reverb (float mix, float decay) { return { { "reverbRackOn", 1 }, { "reverbRackMix", mix }, { "reverbRackDecay", decay } }; }
Overrides chorus (float mix, float depth, float rate) { return { { "chorusRackOn", 1 }, { "chorusRackMix", mix }, { "chorusRackDepth", depth }, { "chorusRackRate", rate } }; }

// Every crunch sound is gated: even a mild one lifts a guitar's noise floor into the audible.
Overrides crunchAmp (float gain, float bloom, float bass, float mid, float treble)
{
    return Overrides { { "channelSwitch", 1 }, { "ampCh2Gain", gain }, { "ampCh2Bloom", bloom }, { "ampCh2Bass", bass },
                       { "ampCh2Mid", mid }, { "ampCh2Treble", treble } } + gate;
}
// The clean channel stays clean with the second volume low and the master moderate; the first
// volume sets how hard the player can dig in before it breaks up. A clean sound keeps the pick's
// peaks, so the output limiter stays on to hold them under full scale.
Overrides cleanAmp (float vol1, float vol2, float bass, float mid, float treble)
{
    return { { "channelSwitch", 0 }, { "ampCh1Vol1", vol1 }, { "ampCh1Vol2", vol2 }, { "ampCh1Master", 3 },
             { "ampCh1Bass", bass }, { "ampCh1Mid", mid }, { "ampCh1Treble", treble }, { "safeMode", 1 } };
}
// A compressor lifts the noise floor with the quiet notes; a low gate keeps the pauses quiet. Its
// level stays under unity so that it evens the notes out without pushing the clean amp harder.
Overrides compressor (float squash, float level = -6)
{
    return { { "pronkPedalOn", 1 }, { "pronkPedalSensitivity", squash }, { "pronkPedalOutput", level }, { "gateThreshold", -30 } };
}
Overrides boost (float drive, float level) { return { { "vantoriPedalOn", 1 }, { "vantoriPedalDrive", drive }, { "vantoriPedalLevel", level }, { "vantoriPedalTone", 6 } }; }

constexpr float dottedEighth = 7; // "1/8D" in the division list

const std::vector<Preset>& presets()
{
    static const std::vector<Preset> list {
        { "80s Banger", crunchAmp (7, 6, 5.5f, 6.5f, 6.5f) + cabs ("TOLVEN I", "SORVIK I", 0.3f) + chorus (0.3f, 0.4f, 0.8f) + delay (380, 0.35f, 0.2f) + reverb (0.2f, 0.6f) },
        { "Big Delay Boy", crunchAmp (5, 5, 5, 6, 6) + cab ("MAROVI I") + delay (750, 0.8f, 0.5f) + Overrides { { "delayRackStereoMode", 1 } } + reverb (0.2f, 0.6f) },
        { "Boosted JayCeeEm 800", crunchAmp (7.5f, 6.5f, 5, 7, 6.5f) + boost (2, 6) + cabs ("TOLVEN II", "TOLVEN III", 0.35f) },
        { "Bout To Explode", crunchAmp (9, 8, 6.5f, 5.5f, 6) + Overrides { { "tarkoPedalOn", 1 }, { "tarkoPedalDrive", 8 }, { "ampCh2SagOn", 1 } } + tightGate
                                 + cabs ("HOLBRAN I", "SORVIK III", 0.5f) },
        { "Clean Thick Chorus", cleanAmp (4, 0.5f, 5.5f, 5, 5.5f) + cab ("MAROVI II") + chorus (0.6f, 0.6f, 0.6f) + reverb (0.25f, 0.5f) },
        { "Default", {} },
        { "Expensive Ambiance", cleanAmp (4.5f, 1, 5, 5, 6) + cabs ("VERUNA I", "PELUNA I", 0.4f) + delay (480, 0.5f, 0.3f) + Overrides { { "delayRackModDepth", 0.6f } }
                                    + reverb (0.45f, 0.8f) + Overrides { { "reverbRackTail", 0.6f }, { "reverbRackPredelay", 40 } } + chorus (0.3f, 0.35f, 0.3f) },
        { "Fingerpicking", cleanAmp (4, 0.5f, 4.5f, 5, 6) + Overrides { { "ampCh1Bright", 1 }, { "shortRoomMix", 0.2f } } + cab ("PELUNA I") + compressor (6) + reverb (0.2f, 0.5f) },
        { "Good Ol RockNRoll", crunchAmp (5, 4, 5, 6.5f, 6) + cab ("VERUNA II") + Overrides { { "shortRoomMix", 0.25f } } + reverb (0.15f, 0.45f) },
        { "If These Cleans Could Talk", cleanAmp (3.5f, 0, 5, 5.5f, 6) + Overrides { { "ampCh1Bright", 1 } } + cab ("ESKAR I") + compressor (4.5f, -8) + delay (350, 0.3f, 0.15f) + reverb (0.3f, 0.6f) },
        { "In Yo Face Solo", crunchAmp (8.5f, 7, 5.5f, 7.5f, 6.5f) + boost (3, 4) + cab ("NUVERA I") + delay (420, 0.35f, 0.25f) + reverb (0.15f, 0.5f) },
        { "Pop Punk 00s", crunchAmp (7.5f, 6.5f, 6.5f, 5.5f, 6.5f) + cabs ("SORVIK II", "NUVERA II", 0.5f) },
        { "Push Dem Mids", crunchAmp (6.5f, 5.5f, 4, 9, 6) + cab ("RILMO II") + eqOn + Overrides { { "eq500", 2 }, { "eq1k", 3 } } },
        { "Reverb N Delay", cleanAmp (5, 1, 5, 5, 5.5f) + cab ("ESKAR II") + delay (400, 0.45f, 0.3f) + reverb (0.35f, 0.65f) },
        { "Rock Beast", crunchAmp (8, 7, 6.5f, 6, 6.5f) + Overrides { { "ampCh2PowerAmp6L6", 1 }, { "ampCh2SagOn", 1 } } + cab ("HOLBRAN II") },
        { "Rockstar", crunchAmp (7, 6, 5.5f, 6.5f, 6) + boost (2, 3) + cab ("KASDRO I") + reverb (0.12f, 0.45f) },
        // A mic farther back and the room: the cabinet heard in the space it stands in.
        { "Roomy Brit", crunchAmp (5.5f, 5, 5, 6, 6.5f) + cab ("TOLVEN III") + Overrides { { "shortRoomMix", 0.45f } } + reverb (0.25f, 0.55f) },
        { "Spanky Funky", cleanAmp (5, 1, 4.5f, 4, 7) + Overrides { { "ampCh1Bright", 1 }, { "pronkPedalSnap", 65 } } + cabs ("ESKAR II", "LOBRIX II", 0.35f) + compressor (7) + chorus (0.2f, 0.3f, 0.5f) },
        { "The Warmest Clean", cleanAmp (4, 0.5f, 6, 5.5f, 3.5f) + Overrides { { "ampCh1SagOn", 1 }, { "cabEqLPF", 6000 } } + cab ("VERUNA I") + eqOn + reverb (0.2f, 0.55f) },
        { "Thick Rhythm", crunchAmp (7.5f, 6.5f, 7, 5, 5.5f) + Overrides { { "ampCh2Depth", 6.5f } } + cabs ("HOLBRAN I", "KASDRO II", 0.5f) },
        { "Through A Telephone", crunchAmp (4, 4, 3, 7, 5) + cab ("LOBRIX II") + eqOn
                                     + Overrides { { "cabEqHPF", 400 }, { "cabEqLPF", 3000 }, { "eq60", -12 }, { "eq125", -12 }, { "eq250", -6 },
                                                   { "eq1k", 6 }, { "eq2k", 4 }, { "eq4k", -6 }, { "eq8k", -12 } } },
        { "Tight Metal", crunchAmp (8.5f, 7.5f, 6, 4, 6.5f) + Overrides { { "ampCh2Djent", 1 }, { "gateThreshold", -45 }, { "ampCh2PowerAmp6L6", 1 } } + boost (0.5f, 6)
                             + cabs ("SORVIK I", "NUVERA III", 0.3f) },
        { "Who Said Rock Solo", crunchAmp (7.5f, 6.5f, 5.5f, 7, 6.5f) + cab ("NUVERA II") + delay (460, 0.35f, 0.25f) + reverb (0.2f, 0.55f) },
        { "Whole Lotta Beans", crunchAmp (6, 5.5f, 5.5f, 6.5f, 6.5f) + cab ("KASDRO II") + Overrides { { "shortRoomMix", 0.3f } } + reverb (0.15f, 0.5f) },

        { "QV Bethel Riff", crunchAmp (6.5f, 5.5f, 5, 6, 6) + cabs ("MAROVI I", "MAROVI II", 0.4f) + syncedDelay (dottedEighth, 0.4f, 0.25f) + reverb (0.3f, 0.7f) },
        { "QV Bethel", cleanAmp (5, 1, 5, 5, 6) + cabs ("VERUNA II", "ESKAR I", 0.3f) + syncedDelay (dottedEighth, 0.5f, 0.3f) + reverb (0.4f, 0.8f) + Overrides { { "reverbRackTail", 0.5f } } },
        { "QV Cristaline Clean", cleanAmp (3.5f, 0, 4.5f, 5, 6.5f) + Overrides { { "ampCh1Bright", 1 } } + cabs ("PELUNA I", "ESKAR I", 0.3f) + compressor (5, -8) + chorus (0.25f, 0.3f, 0.4f) + reverb (0.25f, 0.6f) },
        { "QV Crunch", crunchAmp (5, 4.5f, 5, 6, 6) + cab ("DUVANE II") + Overrides { { "shortRoomMix", 0.15f } } },
        // Played with the hands: the clean channel just at the edge of break-up.
        { "QV Hands", cleanAmp (6.5f, 2.5f, 5, 6, 5.5f) + cabs ("DUVANE I", "RILMO III", 0.3f) + reverb (0.2f, 0.5f) },
        { "QV HiGain Amb Vib", crunchAmp (8.5f, 7.5f, 6, 5, 6.5f) + Overrides { { "ampCh2Djent", 1 } } + tightGate + cabs ("SORVIK III", "HOLBRAN II", 0.5f) + delay (520, 0.55f, 0.3f)
                                   + Overrides { { "delayRackModMode", 1 }, { "delayRackModDepth", 0.7f } } + reverb (0.4f, 0.85f) },
        { "QV HiGain", crunchAmp (8.5f, 7.5f, 6, 5, 6.5f) + Overrides { { "ampCh2Djent", 1 } } + tightGate + cabs ("SORVIK II", "HOLBRAN III", 0.4f) },
        { "QV Open chords", cleanAmp (5, 1, 5, 5, 6) + cabs ("ESKAR II", "MAROVI II", 0.5f) + chorus (0.2f, 0.3f, 0.4f) + delay (450, 0.3f, 0.15f) + reverb (0.35f, 0.7f) },
        { "QV Solo 1", crunchAmp (7.5f, 6.5f, 5.5f, 7, 6.5f) + cab ("NUVERA I") + delay (480, 0.4f, 0.3f) + reverb (0.25f, 0.6f) },
        { "QV Solo 2", crunchAmp (8, 7, 5.5f, 7.5f, 6.5f) + boost (2, 3) + cab ("RILMO III") + delay (360, 0.3f, 0.25f) + reverb (0.2f, 0.55f) },
        { "QV Solo 80s", crunchAmp (8, 7, 5.5f, 6.5f, 7) + cabs ("TOLVEN I", "SORVIK I", 0.4f) + chorus (0.3f, 0.4f, 0.8f) + delay (400, 0.45f, 0.3f) + reverb (0.3f, 0.65f) },
    };
    return list;
}

juce::String presetText (const Overrides& overrides, float outputGain)
{
    KestrumAmpAudioProcessor processor; // every parameter at its default
    auto all = overrides;
    if (outputGain != 0.0f)
        all.push_back ({ "outputGain", outputGain });
    for (const auto& [id, value] : all)
    {
        auto* parameter = processor.apvts.getParameter (id);
        if (parameter == nullptr)
        {
            std::cerr << "no parameter " << id << "\n";
            std::exit (1);
        }
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    return processor.createPresetText (processor.apvts.copyState()).removeCharacters ("\r");
}

double loudnessOf (const juce::String& text, const juce::AudioBuffer<float>& phrase)
{
    kestrum::sound::PresetSource source { {}, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()) };
    return kestrum::sound::integratedLoudness (kestrum::sound::renderThroughPreset (source, phrase, {}), 48000.0);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: KestrumMakeFactoryPresets <output folder>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    if (! out.createDirectory())
        return 1;

    // Every preset plays the test phrase about as loud as the default does: the output level is
    // set from the measured loudness (the output stage is linear, so one correction lands it).
    double rate = 0.0;
    const auto phrase = kestrum::sound::readWav (juce::File (KESTRUM_PHRASE_FILE), rate);
    if (! phrase || rate != 48000.0)
    {
        std::cerr << "cannot read the test phrase " << KESTRUM_PHRASE_FILE << "\n";
        return 1;
    }
    // Driven sounds sit just under the default; clean ones, whose peaks stand far above their
    // loudness, a little lower again.
    const double defaultLoudness = loudnessOf (presetText ({}, 0.0f), *phrase);

    for (const auto& preset : presets())
    {
        auto text = presetText (preset.overrides, 0.0f);
        if (! preset.overrides.empty())
        {
            const bool clean = std::any_of (preset.overrides.begin(), preset.overrides.end(), [] (const auto& o)
                                            { return o.first == "channelSwitch" && o.second == 0.0f; });
            const double target = defaultLoudness - (clean ? 2.0 : 0.5);
            const auto correction = (float) std::round ((target - loudnessOf (text, *phrase)) * 10.0) / 10.0f;
            text = presetText (preset.overrides, correction);
            std::printf ("%-28s output %+5.1f dB, %6.1f LUFS\n", preset.name, correction, loudnessOf (text, *phrase));
        }

        const auto file = out.getChildFile (juce::String (preset.name) + ".orv");
        if (text.isEmpty() || ! file.replaceWithText (text, false, false, nullptr))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }
    std::cout << presets().size() << " presets written to " << out.getFullPathName() << "\n";
    return 0;
}
