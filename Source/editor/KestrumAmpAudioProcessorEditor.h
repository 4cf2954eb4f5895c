#pragma once

#include "EditorShortcuts.h"
#include "kit/InteractiveSlider.h"
#include "kit/KnobValueLabel.h"
#include "kit/MasterKnobLookAndFeel.h"
#include "kit/MessageHost.h"
#include "ParameterReactionFlags.h"
#include "kit/PresetBarLNF.h"
#include "presets/PresetLocations.h"
#include "kit/ScopedGlobalLook.h"
#include "kit/TabButton.h"
#include "kit/TabView.h"
#include "kit/UiClock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class AmpView;
class CabView;
class KestrumAmpAudioProcessor;
class PedalsView;
class SFXView;
class TunerComponent;
namespace Orvane::presets
{
class Controller;
}

// The tuner card's reading, copied from the processor's latest tuner result.
struct TunerReading;
TunerReading makeTunerReading (KestrumAmpAudioProcessor&);

// The plug-in's window: a fixed 992 x 720 editor with the top bar (master knobs, meters, tabs,
// TUNER and MO buttons, preset bar), one of four device pages, and on demand the tuner overlay and
// modal message dialogs.
class KestrumAmpAudioProcessorEditor : public juce::AudioProcessorEditor,
                                       public juce::AudioProcessorValueTreeState::Listener,
                                       public juce::ChangeListener,
                                       public juce::Timer,
                                       public MessageHost
{
public:
    static constexpr int editorWidth = 992, editorHeight = 720;

    explicit KestrumAmpAudioProcessorEditor (KestrumAmpAudioProcessor&);
    ~KestrumAmpAudioProcessorEditor() override;

    class DialogHost;
    class OverlayClickCatcher;
    class PresetImpl;

    // A modal OK dialog over the whole editor; onDismiss runs after it closed (also after the
    // editor is gone, when its button was pressed just before).
    void showMessage (juce::String title, juce::String message, std::function<void()> onDismiss) override;
    void showOkDialog (juce::String title, juce::String message, std::function<void()> onOk, juce::String buttonText);
    void closeDialog (DialogHost* host);
    void closeAllDialogs();
    void bringOverlaysToFront();

    void toggleTuner();
    void showTab (int index);
    void flashPresetBar();

    // Operations of the top bar and the pages, run on the message thread.
    void refreshPresetBar();
    void refreshAllViews();
    void syncTabBypass();
    void syncChannel();
    void syncPowerAmpCaption();
    void updateMonoStereoButton();

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    //==============================================================================
    // Read by tests and by the pages; the editor owns all of it.
    KestrumAmpAudioProcessor& processor;
    std::atomic<bool> isClosing { false };
    std::vector<std::unique_ptr<DialogHost>> openDialogs;
    std::unique_ptr<OverlayClickCatcher> tunerClickCatcher;
    std::unique_ptr<TunerComponent> tunerOverlay;
    bool tunerMuteRemembered = true;
    int currentTab = 1;

    juce::String lastShownPresetPath { kestrum::presets::defaultPresetId };
    bool lastShownModified = false;

    juce::Rectangle<int> inputMeterBounds, outputMeterBounds;
    float inputMeterDisplay = 0.0f, outputMeterDisplay = 0.0f;
    float inputMeterHold = 0.0f, outputMeterHold = 0.0f;

    TabButton& getTabButton (int index) noexcept { return *tabButtons[(size_t) index]; }
    juce::Component* getPage (int index) const noexcept;
    PedalsView& getPedalsPage() const noexcept;
    AmpView& getAmpPage() const noexcept;
    CabView& getCabPage() const noexcept;
    SFXView& getSfxPage() const noexcept;
    juce::Component* getPresetBar() const noexcept;
    Orvane::presets::Controller* getPresetController() const noexcept { return presetController.get(); }
    PresetImpl* getPresetStore() const noexcept { return presetStore.get(); }
    juce::TextButton& getTunerButton() noexcept { return tunerButton; }
    juce::TextButton& getMonoStereoButton() noexcept { return monoStereoButton; }
    InteractiveSlider& getInputKnob() noexcept { return inputKnob; }

private:
    // The constructor's steps, in the order it takes them.
    void wirePresetStore();
    void buildPresetBar();
    void buildPages();
    void buildTunerButton();
    void buildMasterKnobs();
    void buildMonoStereoButton();
    void wireTabs();
    void attachMasterKnobs();
    void listenToProcessor();
    void showSavedState();

    void setupMasterKnob (InteractiveSlider& knob, juce::Label& caption, const juce::String& text);
    void toggleTabBypass (int index);
    void toggleChannel();
    void monoStereoClicked();
    void applyParameterReactions();
    void checkBusLayoutChange();
    void updateMeterDisplays();
    void rebuildBackgroundCache();
    void drawTabSelectionDot (juce::Graphics&);
    void detachLookAndFeels();
    float parameterValue (const juce::String& id, float fallback) const;

    // Look-and-feels first, so they outlive every component that draws with them.
    ScopedGlobalLook globalLook;
    std::unique_ptr<MasterKnobLookAndFeel> masterKnobLookAndFeel;
    std::unique_ptr<PresetBarLNF> presetBarLookAndFeel;

    ParameterReactionFlags pendingReactions;

    int cachedInputChannels = -1, cachedOutputChannels = 0;
    juce::Image backgroundImage, backgroundCache, tunerIcon;
    uiclock::Millis meterLastTickMs = 0, animationLastTickMs = 0, barFlashStartMs = 0;

    // The preset store and the preset bar's controller, which owns the bar.
    std::unique_ptr<PresetImpl> presetStore;
    std::unique_ptr<Orvane::presets::Controller> presetController;
    juce::Component* presetBar = nullptr;
    bool defaultPresetPending = true;
    bool factoryPresetNoticeChecked = false;
    // The four device pages.
    std::unique_ptr<PedalsView> pedalsView;
    std::unique_ptr<AmpView> ampView;
    std::unique_ptr<CabView> cabView;
    std::unique_ptr<SFXView> sfxView;

    TabButton pedalsTab { "pedals" }, ampsTab { "amps" }, cabsTab { "cabs" }, sfxTab { "sfx" };
    std::array<TabButton*, 4> tabButtons { &pedalsTab, &ampsTab, &cabsTab, &sfxTab };
    juce::TextButton tunerButton { "TUNER" };

    InteractiveSlider inputKnob, outputKnob, gateKnob;
    juce::Label inputCaption, outputCaption, gateCaption;
    // After the knobs and captions: a value label puts its knob's callbacks back when it goes.
    std::unique_ptr<KnobValueLabel> inputValueLabel, gateValueLabel, outputValueLabel;
    juce::TextButton monoStereoButton { "MO" };

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    std::unique_ptr<SliderAttachment> inputAttachment, outputAttachment, gateAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestrumAmpAudioProcessorEditor)
};
