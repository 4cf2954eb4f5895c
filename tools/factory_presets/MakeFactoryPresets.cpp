// Writes the 35 factory presets: every parameter at its layout default, then the overrides of the
// preset's row below, written with the processor's own preset text (LF line ends).
#include "processor/KestrumAmpAudioProcessor.h"

#include <iostream>

namespace
{
struct Preset
{
    const char* name;
    std::vector<std::pair<const char*, float>> overrides; // real values
};

// Shorthands for the recurring parts of a sound.
using Overrides = std::vector<std::pair<const char*, float>>;

Overrides operator+ (Overrides a, const Overrides& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

const Overrides crunch { { "channelSwitch", 1 } };
const Overrides clean { { "channelSwitch", 0 } };
const Overrides lightGate { { "gateThreshold", -30 } };
const Overrides gate { { "gateThreshold", -35 } };
const Overrides eqOn { { "cabEqBypass", 0 } };

Overrides delay (float ms, float feedback, float mix) { return { { "delayRackOn", 1 }, { "delayRackTime", ms }, { "delayRackFeedback", feedback }, { "delayRackMix", mix } }; }
Overrides syncedDelay (float division, float feedback, float mix) { return { { "delayRackOn", 1 }, { "delayRackSync", 1 }, { "delayRackDivision", division }, { "delayRackFeedback", feedback }, { "delayRackMix", mix } }; }
Overrides reverb (float mix, float decay) { return { { "reverbRackOn", 1 }, { "reverbRackMix", mix }, { "reverbRackDecay", decay } }; }
Overrides chorus (float mix, float depth, float rate) { return { { "chorusRackOn", 1 }, { "chorusRackMix", mix }, { "chorusRackDepth", depth }, { "chorusRackRate", rate } }; }
Overrides crunchAmp (float gain, float bloom, float bass, float mid, float treble)
{
    return crunch + Overrides { { "ampCh2Gain", gain }, { "ampCh2Bloom", bloom }, { "ampCh2Bass", bass }, { "ampCh2Mid", mid }, { "ampCh2Treble", treble } };
}
Overrides cleanAmp (float vol, float bass, float mid, float treble)
{
    return clean + Overrides { { "ampCh1Vol1", vol }, { "ampCh1Bass", bass }, { "ampCh1Mid", mid }, { "ampCh1Treble", treble } };
}
Overrides compressor (float squash) { return { { "pronkPedalOn", 1 }, { "pronkPedalSensitivity", squash } }; }
Overrides boost (float drive, float level) { return { { "vantoriPedalOn", 1 }, { "vantoriPedalDrive", drive }, { "vantoriPedalLevel", level }, { "vantoriPedalTone", 6 } }; }

constexpr float dottedEighth = 7; // "1/8D" in the division list

const std::vector<Preset>& presets()
{
    static const std::vector<Preset> list {
        { "80s Banger", crunchAmp (7, 6, 5.5f, 6.5f, 6.5f) + gate + chorus (0.3f, 0.4f, 0.8f) + delay (380, 0.35f, 0.2f) + reverb (0.2f, 0.6f) },
        { "Big Delay Boy", crunchAmp (5, 5, 5, 6, 6) + delay (750, 0.8f, 0.5f) + Overrides { { "delayRackStereoMode", 1 } } + reverb (0.2f, 0.6f) },
        { "Boosted JayCeeEm 800", crunchAmp (7.5f, 6.5f, 5, 7, 6.5f) + boost (2, 6) + gate },
        { "Bout To Explode", crunchAmp (9, 8, 6.5f, 5.5f, 6) + Overrides { { "tarkoPedalOn", 1 }, { "tarkoPedalDrive", 8 }, { "ampCh2SagOn", 1 } } + gate },
        { "Clean Thick Chorus", cleanAmp (4.5f, 5.5f, 5, 5.5f) + chorus (0.6f, 0.6f, 0.6f) + reverb (0.25f, 0.5f) },
        { "Default", {} },
        { "Expensive Ambiance", cleanAmp (5, 5, 5, 6) + delay (480, 0.5f, 0.3f) + Overrides { { "delayRackModDepth", 0.6f } }
                                    + reverb (0.45f, 0.8f) + Overrides { { "reverbRackTail", 0.6f }, { "reverbRackPredelay", 40 } } + chorus (0.3f, 0.35f, 0.3f) },
        { "Fingerpicking", cleanAmp (4, 4.5f, 5, 6) + Overrides { { "ampCh1Bright", 1 }, { "shortRoomMix", 0.2f } } + compressor (6) + reverb (0.2f, 0.5f) },
        { "Good Ol RockNRoll", crunchAmp (5, 4, 5, 6.5f, 6) + Overrides { { "shortRoomMix", 0.25f } } + reverb (0.15f, 0.45f) },
        { "If These Cleans Could Talk", cleanAmp (5.5f, 5, 5.5f, 6) + Overrides { { "ampCh1Bright", 1 } } + compressor (4.5f) + delay (350, 0.3f, 0.15f) + reverb (0.3f, 0.6f) },
        { "In Yo Face Solo", crunchAmp (8.5f, 7, 5.5f, 7.5f, 6.5f) + boost (3, 4) + gate + delay (420, 0.35f, 0.25f) + reverb (0.15f, 0.5f) },
        { "Pop Punk 00s", crunchAmp (7.5f, 6.5f, 6.5f, 5.5f, 6.5f) + gate + Overrides { { "cabBlend", 0.5f } } },
        { "Push Dem Mids", crunchAmp (6.5f, 5.5f, 4, 9, 6) + eqOn + Overrides { { "eq500", 2 }, { "eq1k", 3 } } },
        { "Reverb N Delay", cleanAmp (5, 5, 5, 5.5f) + delay (400, 0.45f, 0.3f) + reverb (0.35f, 0.65f) },
        { "Rock Beast", crunchAmp (8, 7, 6.5f, 6, 6.5f) + Overrides { { "ampCh2PowerAmp6L6", 1 }, { "ampCh2SagOn", 1 } } + gate },
        { "Rockstar", crunchAmp (7, 6, 5.5f, 6.5f, 6) + boost (2, 3) + lightGate + reverb (0.12f, 0.45f) },
        { "Roomy Brit", crunchAmp (5.5f, 5, 5, 6, 6.5f) + Overrides { { "shortRoomMix", 0.45f } } + reverb (0.25f, 0.55f) },
        { "Spanky Funky", cleanAmp (5, 4.5f, 4, 7) + Overrides { { "ampCh1Bright", 1 }, { "pronkPedalSnap", 65 } } + compressor (7) + chorus (0.2f, 0.3f, 0.5f) },
        { "The Warmest Clean", cleanAmp (5, 6, 5.5f, 3.5f) + Overrides { { "ampCh1SagOn", 1 }, { "cabEqLPF", 6000 } } + eqOn + reverb (0.2f, 0.55f) },
        { "Thick Rhythm", crunchAmp (7.5f, 6.5f, 7, 5, 5.5f) + Overrides { { "ampCh2Depth", 6.5f }, { "cabBlend", 0.5f } } + gate },
        { "Through A Telephone", crunchAmp (4, 4, 3, 7, 5) + eqOn
                                     + Overrides { { "cabEqHPF", 400 }, { "cabEqLPF", 3000 }, { "eq60", -12 }, { "eq125", -12 }, { "eq250", -6 },
                                                   { "eq1k", 6 }, { "eq2k", 4 }, { "eq4k", -6 }, { "eq8k", -12 } } },
        { "Tight Metal", crunchAmp (8.5f, 7.5f, 6, 4, 6.5f) + Overrides { { "ampCh2Djent", 1 }, { "gateThreshold", -45 }, { "ampCh2PowerAmp6L6", 1 } } + boost (0.5f, 6) },
        { "Who Said Rock Solo", crunchAmp (7.5f, 6.5f, 5.5f, 7, 6.5f) + lightGate + delay (460, 0.35f, 0.25f) + reverb (0.2f, 0.55f) },
        { "Whole Lotta Beans", crunchAmp (6, 5.5f, 5.5f, 6.5f, 6.5f) + Overrides { { "shortRoomMix", 0.3f } } + reverb (0.15f, 0.5f) },

        { "QV Bethel Riff", crunchAmp (6.5f, 5.5f, 5, 6, 6) + syncedDelay (dottedEighth, 0.4f, 0.25f) + reverb (0.3f, 0.7f) },
        { "QV Bethel", cleanAmp (5.5f, 5, 5, 6) + syncedDelay (dottedEighth, 0.5f, 0.3f) + reverb (0.4f, 0.8f) + Overrides { { "reverbRackTail", 0.5f } } },
        { "QV Cristaline Clean", cleanAmp (5, 4.5f, 5, 6.5f) + Overrides { { "ampCh1Bright", 1 } } + compressor (5) + chorus (0.25f, 0.3f, 0.4f) + reverb (0.25f, 0.6f) },
        { "QV Crunch", crunchAmp (5, 4.5f, 5, 6, 6) + Overrides { { "shortRoomMix", 0.15f } } },
        { "QV Hands", cleanAmp (6.5f, 5, 6, 5.5f) + Overrides { { "ampCh1Vol2", 6 } } + reverb (0.2f, 0.5f) },
        { "QV HiGain Amb Vib", crunchAmp (8.5f, 7.5f, 6, 5, 6.5f) + Overrides { { "ampCh2Djent", 1 } } + gate + delay (520, 0.55f, 0.3f)
                                   + Overrides { { "delayRackModMode", 1 }, { "delayRackModDepth", 0.7f } } + reverb (0.4f, 0.85f) },
        { "QV HiGain", crunchAmp (8.5f, 7.5f, 6, 5, 6.5f) + Overrides { { "ampCh2Djent", 1 } } + gate },
        { "QV Open chords", cleanAmp (5, 5, 5, 6) + chorus (0.2f, 0.3f, 0.4f) + delay (450, 0.3f, 0.15f) + reverb (0.35f, 0.7f) },
        { "QV Solo 1", crunchAmp (7.5f, 6.5f, 5.5f, 7, 6.5f) + lightGate + delay (480, 0.4f, 0.3f) + reverb (0.25f, 0.6f) },
        { "QV Solo 2", crunchAmp (8, 7, 5.5f, 7.5f, 6.5f) + boost (2, 3) + lightGate + delay (360, 0.3f, 0.25f) + reverb (0.2f, 0.55f) },
        { "QV Solo 80s", crunchAmp (8, 7, 5.5f, 6.5f, 7) + lightGate + chorus (0.3f, 0.4f, 0.8f) + delay (400, 0.45f, 0.3f) + reverb (0.3f, 0.65f) },
    };
    return list;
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

    for (const auto& preset : presets())
    {
        KestrumAmpAudioProcessor processor; // every parameter at its default
        for (const auto& [id, value] : preset.overrides)
        {
            auto* parameter = processor.apvts.getParameter (id);
            if (parameter == nullptr)
            {
                std::cerr << preset.name << ": no parameter " << id << "\n";
                return 1;
            }
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        const auto text = processor.createPresetText (processor.apvts.copyState()).removeCharacters ("\r");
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
