/*
 * Loads the built plug-in and opens its editor twelve times in a row while a separate thread keeps
 * processing audio and moving parameters, as a host's audio thread does. The message loop is
 * pumped by hand between steps, since nothing else drives it in a test. Each editor must show at
 * 992 by 720. The audio thread starts before the first editor and is joined before resources are
 * released.
 */
#include "support/PluginUnderTest.h"
#include "support/WindowManager.h"

#include <gtest/gtest.h>


#include <atomic>
#include <cmath>
#include <thread>

using kestrum::test::loadBuiltPlugin;

namespace
{
void runLoopFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

template <typename Predicate>
bool runLoopUntil (Predicate&& done, int timeoutMs)
{
    // Polls the predicate every 5 ms of dispatching. The result is the predicate's last value, so
    // a timeout returns false.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        runLoopFor (5);
    return done();
}

juce::AudioProcessorParameter* parameterById (juce::AudioPluginInstance& plugin, const char* id)
{
    // Hosted parameters are known only by their VST3 id: JUCE's hash of the string id, with the
    // top bit cleared. An id with no match gives null.
    const auto vst3Id = juce::String ((juce::uint32) juce::String (id).hashCode() & 0x7fffffffu);
    for (auto* p : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p); hosted != nullptr && hosted->getParameterID() == vst3Id)
            return p;
    return nullptr;
}

// Plays audio and automates parameters on its own thread, as a host's audio thread does.
struct AudioThread
{
    explicit AudioThread (juce::AudioPluginInstance& p) : plugin (p)
    {
        for (auto* id : { "delayRackTime", "tabBypassCab", "channelSwitch", "monoStereoMode", "inputGain", "tabBypassAmp" })
            if (auto* parameter = parameterById (plugin, id))
                automated.push_back (parameter);
        // The thread starts only after the automated list is filled, so run() never sees it
        // change.
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        // Setting stop before join ends the loop after at most one more block.
        stop = true;
        thread.join();
    }

    void run()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        double phase = 0.0;
        while (! stop)
        {
            for (int i = 0; i < 256; ++i)
            {
                const auto s = (float) (0.3 * std::sin (phase));
                phase += 2.0 * juce::MathConstants<double>::pi * 110.0 / 48000.0;
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, s);
            }
            // Cycles through the automated parameters, one per block, and alternates each between
            // 0 and 1 on every full pass. With six parameters, blocks 0 to 5 set 0 and blocks 6 to
            // 11 set 1.
            const auto step = blocks++;
            auto* p = automated[(size_t) step % automated.size()];
            p->setValue ((float) ((step / automated.size()) % 2));
            plugin.processBlock (buffer, midi);
            // Runs faster than real time but yields, so the editor rounds overlap many blocks.
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    }

    juce::AudioPluginInstance& plugin;
    std::vector<juce::AudioProcessorParameter*> automated;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

struct EditorWindow
{
    explicit EditorWindow (juce::AudioPluginInstance& plugin) : editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setTopLeftPosition (40, 40);
        editor->setVisible (true);
        editor->toFront (true);
        // Waits up to 3 s for the window to be showing, so the size checks see a displayed editor.
        runLoopUntil ([this] { return editor->isShowing(); }, 3000);
    }

    // As hosts do: the plug-in's view is detached (by the wrapper's destructor) while its window
    // still exists; the window goes with the wrapper.
    ~EditorWindow() { editor.reset(); }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

} // namespace

TEST (EditorHost, OpensAtItsSizeAgainAndAgainWhileAudioRunsAndParametersMove)
{
    kestrum::test::ensureWindowManager();
    juce::String error;
    auto plugin = loadBuiltPlugin (48000.0, 256, &error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (48000.0, 256);

    {
        AudioThread audio (*plugin);
        for (int round = 0; round < 12; ++round)
        {
            EditorWindow window (*plugin);
            ASSERT_NE (window.editor, nullptr);
            EXPECT_TRUE (window.editor->isShowing());
            EXPECT_EQ (window.editor->getWidth(), 992);
            EXPECT_EQ (window.editor->getHeight(), 720);
            // Every third round lingers longer, letting timers and repaints run while audio
            // continues.
            runLoopFor (round % 3 == 0 ? 120 : 20);
        }
        // More than twelve blocks across the rounds shows the audio thread kept processing
        // alongside the editors.
        EXPECT_GT (audio.blocks.load(), 12);
    }

    plugin->releaseResources();
}
