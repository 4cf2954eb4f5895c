#pragma once

#include "UserIRLoader.h"
#include "kit/UiClock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <thread>

class KestrumAmpAudioProcessor;

// Runs of whitespace (no-break spaces included) become one space; the ends are trimmed.
juce::String trimCabName (const juce::String& name);

// Picks the impulse response of one cabinet slot: "<", a field that opens the cabinet menu, ">".
// Factory mode shows the built-in catalogue (bound to the slot's index parameter); user mode one
// impulse response of the user bank.
class CabSelector : public juce::Component
{
public:
    CabSelector (KestrumAmpAudioProcessor&, const juce::String& parameterId, const juce::String& title);
    ~CabSelector() override;

    enum Mode { factoryMode = 0, userMode = 1 };

    void selectFactoryCab (int index);
    void selectUserCab (int index);
    void setSourceMode (int newMode);
    int getSelectedIndex() const;
    int getMode() const noexcept { return mode; }
    int getSlot() const noexcept { return slot; }

    void stepForward();
    void stepBackward();

    void startClickFlash();
    // nowMs: a reading of the editor's animation clock.
    bool isFlashing (uiclock::Millis nowMs) const noexcept;
    float flashLevel (uiclock::Millis nowMs) const noexcept;

    void showCabMenu();
    bool isMenuOpen() const noexcept { return menuOpen; }

    // User impulse responses.
    void chooseUserIRFiles();
    void startUserIRLoad (const juce::Array<juce::File>& chosen);
    void cancelPendingLoad();
    bool isLoading() const noexcept { return loading; }
    // Shown in the field while a load runs: file `fileNumber` (1-based; 0 before the first) of `total`.
    void setLoadProgress (int fileNumber, int total);
    int getLoadFileNumber() const noexcept { return loadFileNumber; }
    int getLoadFileTotal() const noexcept { return loadFileTotal; }

    // After another selector stored a new bank: stay on the same file when the new bank has it,
    // else go back to the built-in cabinet of the slot's parameter.
    void bankReplaced (const juce::StringArray& oldPaths);

    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

    class CabComboBox : public juce::ComboBox
    {
    public:
        explicit CabComboBox (CabSelector& o) : owner (o) {}
        void mouseDown (const juce::MouseEvent&) override;

    private:
        CabSelector& owner;
    };

    class CabSelectorLookAndFeel;

    juce::ComboBox& getBox() noexcept { return box; }
    juce::TextButton& getPrevButton() noexcept { return prevButton; }
    juce::TextButton& getNextButton() noexcept { return nextButton; }

    // Limits of each load.
    AmpCore::UserIRFileLimits limits;

private:
    struct LoadReportMessage;
    void handleLoadReport (userirs::LoadReport&& report, const userirs::Candidates& candidates);
    void showUserIRError (const juce::String& message);
    void returnToFactory (int id);
    void syncFromProcessor();
    // The slot's own built-in cabinet, as its index parameter holds it.
    int builtInIndex() const;
    void setFieldText (const juce::String& text);
    void clearLoadProgress();
    int factoryCount() const;
    juce::String userText (int index) const;

    KestrumAmpAudioProcessor& processor;
    juce::String parameterId;
    uiclock::Millis flashStartMs = 0;
    juce::TextButton prevButton { "<", "<" }, nextButton { ">", ">" };
    CabComboBox box { *this };
    std::unique_ptr<juce::ComboBoxParameterAttachment> attachment;
    std::unique_ptr<CabSelectorLookAndFeel> lookAndFeel;
    std::unique_ptr<juce::FileChooser> fileChooser;

    // The running load: its thread, its cancel flag, and a flag the thread raises as it ends
    // so a finished thread is joined at once instead of being kept.
    std::shared_ptr<std::atomic<bool>> cancelFlag = std::make_shared<std::atomic<bool>> (false);
    std::shared_ptr<std::atomic<bool>> finishedFlag;
    std::unique_ptr<std::thread> loaderThread;

    juce::String title;
    int slot = 1;
    int mode = factoryMode;
    int userIndex = 1;
    bool menuOpen = false;
    bool loading = false;
    int loadFileNumber = 0, loadFileTotal = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CabSelector)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabSelector)
};
