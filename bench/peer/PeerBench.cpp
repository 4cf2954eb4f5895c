// Our built VST3 against the peer open-source stereo amp and its cabinet (one per channel), both
// hosted the same way through JUCE, in one run: CPU time of the processing thread per block, as a
// multiple of real time, and each of our figures as a ratio to the peer's at the same block size.
// The peer comes from Debian's guitarix-lv2; without it the peer is skipped with a message.
// Ours runs twice: in its default state and with every stage on (the stages ProcessBlockBench.cpp
// switches on, set through the hosted plug-in's parameters, found by their names).

#include <juce_audio_processors/juce_audio_processors.h>

#include <ctime>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

namespace juce
{
// JUCE's own message pump step (the modal loop helpers are off in this build).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr double rate = 48000.0;
constexpr double secondsPerRun = 4.0;

const char* peerAmpUri = "http://guitarix.sourceforge.net/plugins/gx_amp_stereo#GUITARIX_ST";
const char* peerCabinetUri = "http://guitarix.sourceforge.net/plugins/gx_cabinet#CABINET";

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& id, int block)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, id);
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], rate, block, error);
    if (instance == nullptr)
        std::cerr << "cannot load " << id << ": " << error << "\n";
    return instance;
}

// A plug-in chain run on stereo blocks of noise.
struct Chain
{
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> stages;
    std::vector<int> channelOffset; // a mono stage runs on one channel of the pair

    void prepare (int block)
    {
        for (auto& s : stages)
        {
            const int ins = s->getTotalNumInputChannels(), outs = s->getTotalNumOutputChannels();
            s->setPlayConfigDetails (ins, outs, rate, block);
            s->prepareToPlay (rate, block);
        }
    }

    void process (juce::AudioBuffer<float>& stereo, juce::MidiBuffer& midi)
    {
        for (size_t i = 0; i < stages.size(); ++i)
        {
            auto& s = *stages[i];
            const int channels = juce::jmax (s.getTotalNumInputChannels(), s.getTotalNumOutputChannels());
            if (channels >= 2)
            {
                s.processBlock (stereo, midi);
                continue;
            }
            juce::AudioBuffer<float> one (stereo.getArrayOfWritePointers() + channelOffset[i], 1, stereo.getNumSamples());
            s.processBlock (one, midi);
        }
    }
};

// Every stage that can run, as normalised values by parameter name: the three pedals, both
// cabinets with blend and room, the equaliser, unmud, the whole rack and the limiter.
const std::map<juce::String, float> everyStageOn {
    { "PRONKO Power", 1.0f }, { "VANTORI Power", 1.0f }, { "TARKO Power", 1.0f }, { "CLEAN SAG", 1.0f },
    { "CLEAN Bright", 1.0f }, { "UNMUD Power", 1.0f }, { "TRELL Delay Power", 1.0f }, { "KORR Reverb Power", 1.0f },
    { "VESK Chorus Power", 1.0f }, { "Limiter", 1.0f }, { "EQ Power", 0.0f }, { "Cab XY Blender", 0.5f },
    { "Room Level", 0.3f }, { "Gate", 0.4f /* -60 dB */ }, { "EQ 1 kHz", 0.625f /* +3 dB */ },
    { "KORR Reverb Tail", 0.5f },
};

// Sets the named parameters; false when one is missing.
bool setByName (juce::AudioPluginInstance& instance, const std::map<juce::String, float>& values)
{
    size_t found = 0;
    for (auto* p : instance.getParameters())
        if (auto it = values.find (p->getName (1024)); it != values.end())
        {
            p->setValueNotifyingHost (it->second);
            ++found;
        }
    if (found != values.size())
        std::cerr << "only " << found << " of " << values.size() << " parameters found by name\n";
    return found == values.size();
}

// settle: settings made after the start-up, before a second warm-up and the timed run.
struct Settings
{
    std::function<bool()> apply, holds;
    explicit operator bool() const { return (bool) apply; }
    bool operator()() const { return apply(); }
};

// Runs the message loop for a while of wall-clock time, so timer-driven work (ours loads its
// default preset from a timer tick) is done before settings are made.
void pumpMessagesFor (double seconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * seconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (5);
    }
}

// True when every named parameter reads back its value.
bool holdsByName (juce::AudioPluginInstance& instance, const std::map<juce::String, float>& values)
{
    for (auto* p : instance.getParameters())
        if (auto it = values.find (p->getName (1024)); it != values.end() && std::abs (p->getValue() - it->second) > 1.0e-3f)
            return false;
    return true;
}

double timesRealTime (Chain& chain, int block, const Settings& settle = {})
{
    chain.prepare (block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    juce::Random rng (1);
    const auto fill = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample (ch, i, 0.2f * (rng.nextFloat() - 0.5f));
    };

    // Past start-up ramps and impulse-response loading.
    const auto warmUp = [&]
    {
        for (int i = 0; i < (int) (rate / block); ++i)
        {
            fill();
            chain.process (buffer, midi);
            while (juce::dispatchNextMessageOnSystemQueue (true))
            {
            }
        }
    };
    warmUp();
    // Ours loads its default preset from a timer tick: both of its rows run that preset.
    pumpMessagesFor (0.5);
    if (settle)
    {
        // Settings made before ours has loaded its default preset would be replaced: they are
        // made again until they hold through a warm-up.
        bool held = false;
        for (int attempt = 0; attempt < 5 && ! held; ++attempt)
        {
            if (! settle())
                return 0.0;
            warmUp();
            pumpMessagesFor (0.2);
            held = settle.holds();
        }
        if (! held)
        {
            std::cerr << "the settings did not hold\n";
            return 0.0;
        }
    }

    const int blocks = (int) (secondsPerRun * rate / block);
    double busy = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        fill();
        const double start = threadSeconds();
        chain.process (buffer, midi);
        busy += threadSeconds() - start;
    }

    return secondsPerRun / busy;
}

} // namespace

// KestrumPeerBench [earlier.vst3]: an earlier build's bundle, when given, runs beside ours in the
// same run, for before-and-after figures under the same load.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat vst3;
    juce::LV2PluginFormat lv2;
    const int blocks[] = { 64, 128, 512 };

    std::map<int, double> peer;
    if (! juce::File ("/usr/lib/lv2/gx_amp_stereo.lv2").isDirectory())
        std::cout << "peer skipped: guitarix-lv2 is not installed\n";
    else
        for (int block : blocks)
        {
            Chain chain;
            chain.stages.push_back (load (lv2, peerAmpUri, block));
            chain.stages.push_back (load (lv2, peerCabinetUri, block));
            chain.stages.push_back (load (lv2, peerCabinetUri, block));
            chain.channelOffset = { 0, 0, 1 };
            if (chain.stages[0] == nullptr || chain.stages[1] == nullptr || chain.stages[2] == nullptr)
            {
                std::cout << "peer skipped: its plug-ins did not load\n";
                break;
            }
            peer[block] = timesRealTime (chain, block);
        }

    std::cout << std::fixed << std::setprecision (1);
    std::cout << "48 kHz stereo, x real time (CPU time of the processing thread)\n";
    for (int block : blocks)
    {
        if (peer.count (block) != 0)
            std::cout << "block " << std::setw (3) << block << "  peer amp + cabinets     " << std::setw (6) << peer[block]
                      << "\n";
        // The built VST3 bundle: the .so lies three folders below it.
        const auto built = juce::File (KESTRUM_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
        std::vector<std::pair<juce::File, const char*>> bundles { { built, "Kestrum" } };
        if (argc > 1)
            bundles.insert (bundles.begin(), { juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]), "earlier" });
        for (const auto& [bundle, label] : bundles)
        {
            for (const bool everything : { false, true })
            {
                Chain chain;
                chain.stages.push_back (load (vst3, bundle.getFullPathName(), block));
                chain.channelOffset = { 0 };
                if (chain.stages[0] == nullptr)
                    return 1;
                Settings settle;
                if (everything)
                {
                    settle.apply = [&] { return setByName (*chain.stages[0], everyStageOn); };
                    settle.holds = [&] { return holdsByName (*chain.stages[0], everyStageOn); };
                }
                const double ours = timesRealTime (chain, block, settle);
                if (ours <= 0.0)
                    return 1;
                std::cout << "block " << std::setw (3) << block << "  " << std::left << std::setw (8) << label << std::right
                          << (everything ? "every stage on  " : "default state   ") << std::setw (6) << ours;
                if (peer.count (block) != 0)
                    std::cout << "   ratio to peer " << std::setprecision (2) << ours / peer[block] << std::setprecision (1);
                std::cout << "\n";
            }
        }
    }
    return 0;
}
