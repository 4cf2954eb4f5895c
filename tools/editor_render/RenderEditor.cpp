// Opens the editor in a real window, plays a guitar-like A2 into the processor so the meters and
// the tuner have something to show, and writes one PNG per view.
#include "editor/KestrumAmpAudioProcessorEditor.h"
#include "pages/CabView.h"
#include "presetbar/PresetController.h"
#include "presetbar/PresetDialogs.h"
#include "presets/PresetLocations.h"
#include "presets/PresetWriteFailureText.h"
#include "processor/KestrumAmpAudioProcessor.h"
#include "tuner/TunerComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cerrno>
#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// A plucked-string stand-in: a few harmonics of 110 Hz, slightly sharp, decaying slowly.
void play (KestrumAmpAudioProcessor& processor, double seconds, double& phase)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // A2 raised by 6 cents: 2^(6/1200) ≈ 1.00347, so hz ≈ 110.38.
    const auto hz = 110.0 * std::pow (2.0, 6.0 / 1200.0);
    // The loop runs in whole blocks, rounding the requested length up: 0.4 s is 19200 samples, and
    // done steps 0, 512, …, 18944, which is 38 blocks or 19456 samples.
    for (int done = 0; done < (int) (seconds * sampleRate); done += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            // phase is a running sample count owned by the caller, so each call continues the
            // waveform where the previous one stopped instead of restarting at zero.
            const auto t = phase / sampleRate;
            // The three partial amplitudes add up to 0.52, so the summed tone never reaches full
            // scale.
            const auto s = 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * hz * t)
                         + 0.15 * std::sin (4.0 * juce::MathConstants<double>::pi * hz * t)
                         + 0.07 * std::sin (6.0 * juce::MathConstants<double>::pi * hz * t);
            buffer.setSample (0, i, (float) s);
            buffer.setSample (1, i, (float) s);
            phase += 1.0;
        }
        // processBlock works in place, but every sample is rewritten above before the next call,
        // so processed output never feeds back into the input; the MIDI buffer stays empty.
        processor.processBlock (buffer, midi);
        // Giving the message loop about 1 ms per block lets the editor's timers and repaints run,
        // so the meters and tuner follow the audio; the audio itself runs faster than real time.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
}

// A folder of one-second impulse responses for a user load that takes long enough to be seen.
juce::File writeImpulseResponses (int count)
{
    // createTempFile only picks an unused path, and createDirectory then makes it a folder.
    auto folder = juce::File::createTempFile ("kestrum-render-irs");
    folder.createDirectory();
    // One second of mono decay: sample i is 0.8·e^(−0.002·i), so at i = 500 it is about 0.29 and
    // by the end it is practically silent.
    juce::AudioBuffer<float> audio (1, (int) sampleRate);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, 0.8f * std::exp (-0.002f * (float) i));
    juce::WavAudioFormat wav;
    for (int n = 0; n < count; ++n)
    {
        // Zero-padding keeps the files in order when sorted by name: n = 0 gives "Room 001.wav", n
        // = 239 gives "Room 240.wav".
        auto file = folder.getChildFile ("Room " + juce::String (n + 1).paddedLeft ('0', 3) + ".wav");
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        // On success the writer takes ownership of the stream, so the unique_ptr lets go of it; on
        // failure the stream stays owned here and is deleted at the end of the iteration.
        if (auto* writer = wav.createWriterFor (stream.get(), sampleRate, 1, 24, {}, 0))
        {
            stream.release();
            // Destroying the writer at the end of this block flushes it and closes the file.
            std::unique_ptr<juce::AudioFormatWriter> owned (writer);
            owned->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
    }
    return folder;
}

bool save (juce::Component& editor, const juce::File& file)
{
    // The whole editor is snapshotted at scale 1, clipped to its own bounds.
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    // FileOutputStream appends to an existing file, so the old image is deleted first; otherwise
    // leftover bytes would remain after a shorter PNG.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    // The result is false if the file could not be opened or the PNG encoding failed.
    const auto ok = out.openedOk() && png.writeImageToStream (image, out);
    std::printf ("%s %s\n", ok ? "wrote" : "FAILED", file.getFullPathName().toRawUTF8());
    return ok;
}
// Clicks a button of the open dialog of that kind, as the user would answer it.
template <typename Dialog, typename PickButton>
void clickInDialog (juce::Component& editor, PickButton pickButton)
{
    // Only direct children of the editor are searched for overlays, and each matching dialog gets
    // the click; with no such dialog open, nothing happens.
    for (auto* child : editor.getChildren())
        if (auto* overlay = dynamic_cast<Orvane::presets::ModalOverlay*> (child))
            if (auto* dialog = dynamic_cast<Dialog*> (overlay->getDialog()))
                pickButton (*dialog).triggerClick();
}
} // namespace

int main (int argc, char** argv)
{
    // Exit code 2 means a usage error; 1 means a setup or image failure.
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: KestrumRenderEditor <output folder>\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    // A relative argument is resolved against the working directory; an absolute one is used as it
    // is.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    KestrumAmpAudioProcessor processor;
    // The bus layout and rate are set before prepareToPlay, so the processor is prepared for
    // stereo at 48 kHz in 512-sample blocks.
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // The editor is owned here, not by the processor, which is why editorBeingDeleted is called
    // before this pointer is reset at the end.
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditorIfNeeded());
    auto* editor = dynamic_cast<KestrumAmpAudioProcessorEditor*> (created.get());
    if (editor == nullptr)
        return 1;

    // Giving the editor a real window (a peer) makes it lay out and paint as it would in a host
    // before it is snapshotted.
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);

    bool ok = true;
    double phase = 0.0;
    // The array order must match the tab indices that showTab takes.
    const char* const pages[] = { "pedals", "amps", "cabs", "sfx" };
    for (int i = 0; i < 4; ++i)
    {
        editor->showTab (i);
        play (processor, 0.4, phase);
        // save is evaluated before && ok, so every image is still attempted after an earlier
        // failure.
        ok = save (*editor, folder.getChildFile (juce::String ("editor-") + pages[i] + ".png")) && ok;
    }

    // The cabinet page while a user load runs: the field counts the files and fills its bar.
    {
        editor->showTab (2);
        const auto irs = writeImpulseResponses (240);
        auto& selector = editor->getCabPage().getSelector (1);
        // The load runs while the message loop is pumped, and the loops below poll its progress.
        selector.startUserIRLoad ({ irs });
        const auto giveUp = juce::Time::getMillisecondCounter() + 5000;
        // Waiting stops at the 90th file, at the end of the load, or after 5 s, so the snapshot
        // shows the bar partly filled.
        while (selector.isLoading() && selector.getLoadFileNumber() < 90 && juce::Time::getMillisecondCounter() < giveUp)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        ok = save (*editor, folder.getChildFile ("editor-cabs-loading.png")) && ok;
        // This allows up to 15 s from the start for the remaining files before the loaded view is
        // captured.
        while (selector.isLoading() && juce::Time::getMillisecondCounter() < giveUp + 10000)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        play (processor, 0.2, phase);
        ok = save (*editor, folder.getChildFile ("editor-cabs-loaded.png")) && ok;
        irs.deleteRecursively();
    }

    // The preset menu under the bar, after the factory presets were installed and listed.
    editor->showTab (1);
    if (auto* presets = editor->getPresetController())
    {
        // The list is refreshed before the menu opens, so the menu shows the installed factory
        // presets.
        presets->refreshPresetList();
        presets->showPresetMenu();
        play (processor, 0.5, phase);
        ok = save (*editor, folder.getChildFile ("editor-preset-menu.png")) && ok;
        presets->showPresetMenu();
        play (processor, 0.3, phase);

        presets->setCurrentPreset ("Factory/Rockstar", true);
        // Both callbacks are empty, so pressing Cancel afterwards only closes the prompt.
        Orvane::presets::showPresetNamePrompt (*editor, "Save Preset", "Enter a name for the new preset", "Rockstar", {}, {});
        play (processor, 0.3, phase);
        ok = save (*editor, folder.getChildFile ("editor-preset-save.png")) && ok;
        // triggerClick is dispatched asynchronously; the play call that follows pumps the loop
        // that delivers it.
        clickInDialog<Orvane::presets::OrvNamePrompt> (*editor, [] (auto& dialog) -> auto& { return dialog.getCancelButton(); });
        play (processor, 0.3, phase);

        Orvane::presets::showPresetConfirm (*editor, "Delete Preset", "Are you sure you want to permanently delete\n\"Lead\"?",
                                            {}, {}, "DELETE", "CANCEL");
        play (processor, 0.3, phase);
        ok = save (*editor, folder.getChildFile ("editor-preset-delete.png")) && ok;
        clickInDialog<Orvane::presets::OrvConfirm> (*editor, [] (auto& dialog) -> auto& { return dialog.getCancelButton(); });
        play (processor, 0.3, phase);

        // A typed name the rules refuse, and a notice that names a file by its whole path.
        const auto closeMessages = [&editor]
        {
            clickInDialog<Orvane::presets::OrvOK> (*editor, [] (auto& dialog) -> auto& { return dialog.getButton(); });
        };
        editor->getPresetController()->saveNamedPreset ("../../tmp/x");
        play (processor, 0.3, phase);
        ok = save (*editor, folder.getChildFile ("editor-preset-refused-name.png")) && ok;
        closeMessages();
        play (processor, 0.3, phase);

        editor->getPresetController()->showNotice (
            "Factory Presets",
            "The factory preset \"Rockstar\" could not be installed, because a folder is in its place:\n"
            "/home/someone-with-a-long-name/.config/Kestrum/Presets/Factory/Rockstar.orv"
            "\n\nThe other 34 factory presets were installed. Your own presets are not affected.");
        play (processor, 0.3, phase);
        ok = save (*editor, folder.getChildFile ("editor-preset-notice.png")) && ok;
        closeMessages();
        play (processor, 0.3, phase);

        // The longest notice the installer words: a pack folder that is a link, and several
        // presets refused by a full disk.
        {
            // Everything goes under a temporary folder; createDirectory also creates the missing
            // Presets parent.
            const auto scratch = juce::File::createTempFile ("notice");
            const auto root = scratch.getChildFile ("Presets");
            root.getChildFile ("Factory").createDirectory();
            scratch.getChildFile ("elsewhere").createDirectory();
            const auto pack = root.getChildFile ("Quen Vasker");
            // This creates the link at pack pointing to elsewhere, so the pack folder in the tree
            // is a link.
            scratch.getChildFile ("elsewhere").createSymbolicLink (pack, true);
            kestrum::presets::FactoryInstallReport report;
            report.rootMade = true;
            report.presetCount = 35;
            report.linkedPackFolders.add (pack);
            // Six failed files, together with ENOSPC below, produce the full-disk wording for
            // several presets at once.
            report.failedPaths = { "Quen Vasker/QV 1.orv", "Factory/80s Banger.orv", "Factory/Rockstar.orv",
                                   "Factory/Clean Sparkle.orv", "Factory/Doom.orv", "Factory/Edge.orv" };
            report.writeError = ENOSPC;
            editor->getPresetController()->showNotice ("Factory Presets", kestrum::presets::describeFactoryInstallFailure (report, root));
            play (processor, 0.3, phase);
            ok = save (*editor, folder.getChildFile ("editor-preset-notice-long.png")) && ok;
            closeMessages();
            play (processor, 0.3, phase);
            // The scratch tree is removed only after the notice has been captured and closed.
            scratch.deleteRecursively();
        }

        // A save refused because the User folder leads into the shipped presets.
        Orvane::presets::showPresetMessage (
            *editor, "Save Failed",
            "Could not write the preset file.\n\n"
                + kestrum::presets::describeFolderLeadingIntoShippedPresets (
                    juce::File ("/home/someone-with-a-long-name/.config/Kestrum/Presets/User")),
            {}, "OK");
        play (processor, 0.3, phase);
        ok = save (*editor, folder.getChildFile ("editor-preset-save-into-shipped.png")) && ok;
        closeMessages();
        play (processor, 0.3, phase);
    }

    // User presets whose names the name rules would change: the menu lists them as saved, and a
    // kept suggestion asks about the loaded file by its own name.
    if (auto* presets = editor->getPresetController())
    {
        // Unlike the scratch tree above, these files go into the real presets root.
        const auto user = kestrum::presets::getPresetsRootFolder().getChildFile ("User");
        const auto loaded = kestrum::presets::getFileForPreset (kestrum::presets::getPresetsRootFolder(), "User/ lead2");
        user.createDirectory();
        // All three files receive the Rockstar factory preset's text, so they differ only by name.
        for (const auto& file : { loaded, user.getChildFile ("lead2.orv"), user.getChildFile ("./~Lead.orv") })
            file.replaceWithText (kestrum::presets::getPresetsRootFolder().getChildFile ("Factory/Rockstar.orv").loadFileAsString());
        presets->refreshPresetList();
        presets->loadPreset ("User/ lead2");
        play (processor, 0.3, phase);
        presets->showPresetMenu();
        play (processor, 0.8, phase);
        ok = save (*editor, folder.getChildFile ("editor-preset-menu-user.png")) && ok;
        presets->showPresetMenu();
        play (processor, 0.3, phase);

        presets->promptSavePreset();
        play (processor, 0.3, phase);
        ok = save (*editor, folder.getChildFile ("editor-preset-save-kept.png")) && ok;
        // Keeping the suggested name and pressing Save brings up the overwrite confirmation
        // captured next.
        clickInDialog<Orvane::presets::OrvNamePrompt> (*editor, [] (auto& dialog) -> auto& { return dialog.getSaveButton(); });
        play (processor, 0.3, phase);
        ok = save (*editor, folder.getChildFile ("editor-preset-overwrite-kept.png")) && ok;
        clickInDialog<Orvane::presets::OrvConfirm> (*editor, [] (auto& dialog) -> auto& { return dialog.getCancelButton(); });
        play (processor, 0.3, phase);
    }

    // The tuner stays open for 1.5 s of tone so its reading can settle before the snapshot; it is
    // toggled off again before teardown.
    editor->toggleTuner();
    play (processor, 1.5, phase);
    ok = save (*editor, folder.getChildFile ("editor-tuner.png")) && ok;

    editor->showMessage ("User IRs", "The file could not be read as an impulse response.", {});
    play (processor, 0.3, phase);
    ok = save (*editor, folder.getChildFile ("editor-dialog.png")) && ok;

    // Open dialogs are closed and the tuner switched off before the editor is destroyed.
    editor->closeAllDialogs();
    editor->toggleTuner();
    // The processor is told first, so it drops its reference before the unique_ptr deletes the
    // editor.
    processor.editorBeingDeleted (editor);
    created.reset();
    processor.releaseResources();
    // Exit code 0 only if every image was written.
    return ok ? 0 : 1;
}
