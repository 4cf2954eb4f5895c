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
constexpr double secondsPerRun = 20.0;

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

// One chain under measurement: its own noise, buffer and tally of processing time.
struct Contender
{
    juce::String label;
    Chain chain;
    Settings settle;
    juce::AudioBuffer<float> buffer;
    juce::Random rng { 1 };
    double busy = 0.0, audio = 0.0;

    void fill()
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.2f * (rng.nextFloat() - 0.5f));
    }

    // Past start-up ramps and impulse-response loading; false when the settings do not hold.
    bool start (int block)
    {
        chain.prepare (block);
        buffer.setSize (2, block);
        juce::MidiBuffer midi;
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
        // Ours loads its default preset from a timer tick: settings made before that would be
        // replaced, so they are made again until they hold through a warm-up.
        pumpMessagesFor (0.5);
        if (! settle)
            return true;
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            if (! settle())
                return false;
            warmUp();
            pumpMessagesFor (0.2);
            if (settle.holds())
                return true;
        }
        std::cerr << label << ": the settings did not hold\n";
        return false;
    }

    void run (int blocks)
    {
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            fill();
            const double t0 = threadSeconds();
            chain.process (buffer, midi);
            busy += threadSeconds() - t0;
        }
        audio += blocks * buffer.getNumSamples() / rate;
    }

    double timesRealTime() const { return audio / busy; }
};

// The contenders take turns in short slices, each round in a rotated order, so a change of the
// machine's speed during the run (it is shared) falls on all of them alike.
void measureInTurns (std::vector<std::unique_ptr<Contender>>& contenders, int block)
{
    constexpr int rounds = 20;
    const int blocksPerSlice = juce::jmax (1, (int) (secondsPerRun * rate / block / rounds));
    for (int r = 0; r < rounds; ++r)
        for (size_t k = 0; k < contenders.size(); ++k)
            contenders[(k + (size_t) r) % contenders.size()]->run (blocksPerSlice);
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
    const bool peerInstalled = juce::File ("/usr/lib/lv2/gx_amp_stereo.lv2").isDirectory();
    if (! peerInstalled)
        std::cout << "peer skipped: guitarix-lv2 is not installed\n";

    // The built VST3 bundle: the .so lies three folders below it.
    const auto built = juce::File (KESTRUM_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
    std::vector<std::pair<juce::File, const char*>> bundles { { built, "Kestrum" } };
    if (argc > 1)
        bundles.insert (bundles.begin(), { juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]), "earlier" });

    std::cout << std::fixed << std::setprecision (1);
    std::cout << "48 kHz stereo, x real time (CPU time of the processing thread; all chains of a block size "
                 "measured in turns)\n";
    for (int block : blocks)
    {
        std::vector<std::unique_ptr<Contender>> contenders;
        Contender* peer = nullptr;
        if (peerInstalled)
        {
            auto c = std::make_unique<Contender>();
            c->label = "peer";
            c->chain.stages.push_back (load (lv2, peerAmpUri, block));
            c->chain.stages.push_back (load (lv2, peerCabinetUri, block));
            c->chain.stages.push_back (load (lv2, peerCabinetUri, block));
            c->chain.channelOffset = { 0, 0, 1 };
            if (c->chain.stages[0] == nullptr || c->chain.stages[1] == nullptr || c->chain.stages[2] == nullptr)
                std::cout << "peer skipped: its plug-ins did not load\n";
            else
            {
                peer = c.get();
                contenders.push_back (std::move (c));
            }
        }
        std::vector<std::pair<Contender*, juce::String>> ours;
        for (const auto& [bundle, label] : bundles)
            for (const bool everything : { false, true })
            {
                auto c = std::make_unique<Contender>();
                c->label = label;
                c->chain.stages.push_back (load (vst3, bundle.getFullPathName(), block));
                c->chain.channelOffset = { 0 };
                if (c->chain.stages[0] == nullptr)
                    return 1;
                if (everything)
                {
                    auto* instance = c->chain.stages[0].get();
                    c->settle.apply = [instance] { return setByName (*instance, everyStageOn); };
                    c->settle.holds = [instance] { return holdsByName (*instance, everyStageOn); };
                }
                ours.push_back ({ c.get(), juce::String (label).paddedRight (' ', 8)
                                               + (everything ? "every stage on  " : "default state   ") });
                contenders.push_back (std::move (c));
            }

        for (auto& c : contenders)
            if (! c->start (block))
                return 1;
        measureInTurns (contenders, block);

        if (peer != nullptr)
            std::cout << "block " << std::setw (3) << block << "  peer amp + cabinets     " << std::setw (6)
                      << peer->timesRealTime() << "\n";
        for (const auto& [c, what] : ours)
        {
            std::cout << "block " << std::setw (3) << block << "  " << what << std::setw (6) << c->timesRealTime();
            if (peer != nullptr)
                std::cout << "   ratio to peer " << std::setprecision (2) << c->timesRealTime() / peer->timesRealTime()
                          << std::setprecision (1);
            std::cout << "\n";
        }
    }
    return 0;
}
