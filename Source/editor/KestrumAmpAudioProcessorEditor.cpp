/*
 * Builds, lays out, paints and tears down the editor window. The constructor takes its build steps
 * in a fixed order: the preset store before the bar that uses it, pages before tabs are wired,
 * knobs before their attachments, and listeners once everything they reach exists; it then
 * restores the saved tab and starts a 16 ms timer. Layout places the top bar at fixed pixel
 * positions and the four pages below y 144. The destructor stops listeners and the timer first,
 * then releases overlays, value labels and look-and-feels in an order that keeps each alive while
 * used.
 */
#include "KestrumAmpAudioProcessorEditor.h"

#include "EditorOverlays.h"
#include "PresetImpl.h"
#include "pages/AmpView.h"
#include "pages/CabView.h"
#include "pages/PageResources.h"
#include "pages/PedalsView.h"
#include "pages/SharedMenuPopup.h"
#include "pages/SFXView.h"
#include "kit/EmbeddedFonts.h"
#include "kit/HoverWhileDragging.h"
#include "LevelMeter.h"
#include "kit/PresetSelectorButtonLookAndFeel.h"
#include "kit/RotaryKnobSetup.h"
#include "kit/UiAnimations.h"
#include "presetbar/PresetController.h"
#include "processor/KestrumAmpAudioProcessor.h"
#include "tuner/TunerComponent.h"

namespace
{
// The same key that showTab writes.
const juce::Identifier lastTabProperty { "uiLastTab" };
} // namespace

KestrumAmpAudioProcessorEditor::KestrumAmpAudioProcessorEditor (KestrumAmpAudioProcessor& p)
    : AudioProcessorEditor (p), processor (p)
{
    backgroundImage = pages::loadImage ("DRAVO_Z0_BG_png");
    tunerIcon = pages::loadImage ("TUNER_ICON_png");

    masterKnobLookAndFeel = std::make_unique<MasterKnobLookAndFeel>();

    // The preset store comes first, because buildPresetBar hands it to the controller.
    wirePresetStore();
    buildPresetBar();
    buildPages();
    buildTunerButton();
    registerHoverFade (&tunerButton, true);
    registerHoverFade (&monoStereoButton, true);

    // The editor alone takes the keys, for its shortcuts: its buttons show no focus, so they
    // answer the pointer only and Tab or Return never presses one unseen.
    setWantsKeyboardFocus (true);
    // Only the editor takes keyboard focus, so these buttons never take keys meant for shortcuts.
    for (auto* b : { &tunerButton, &monoStereoButton })
        b->setWantsKeyboardFocus (false);

    buildMasterKnobs();
    buildMonoStereoButton();
    wireTabs();
    attachMasterKnobs();
    listenToProcessor();
    showSavedState();

    animationLastTickMs = uiclock::now();
    // 16 ms is about 60 ticks per second, the rate behind the 1/60 s default steps in the timer.
    startTimer (16);
    setSize (editorWidth, editorHeight);

    // A tuner still running from an earlier editor gets its card back here.
    if (processor.tunerActive.load() && tunerOverlay == nullptr)
        toggleTuner();
}

void KestrumAmpAudioProcessorEditor::wirePresetStore()
{
    presetStore = std::make_unique<PresetImpl> (this, &processor);
    // After a load, the bar flashes and every view tied to the top bar is re-synced.
    presetStore->onPresetLoaded = [this]
    {
        flashPresetBar();
        refreshAllViews();
        // A loaded preset brings its own blend: the page takes it as the new baseline of its hold.
        if (auto* cab = cabView.get())
        {
            cab->rebaseBlendHold();
            cab->syncBlendSlider();
        }
        if (auto* sfx = sfxView.get())
            sfx->syncDelayTimeKnob();
    };
    // Returns nullopt when there is no cab page or it reports no selection. A reported index below
    // 1 is raised to 1.
    presetStore->readCabSelection = [this] (int cabinet) -> std::optional<PresetImpl::CabSelection>
    {
        bool isUser = false;
        int index = 1;
        if (auto* cab = cabView.get(); cab != nullptr && cab->getCabSelection (cabinet, isUser, index))
            return PresetImpl::CabSelection { isUser, juce::jmax (1, index) };
        return std::nullopt;
    };
    // A user IR index of 1 or more means a user IR is chosen. Otherwise the factory index comes
    // from cab2Index for cabinet 2, and from cab1Index for any other value. Worked example: user
    // index 0 and cab2Index 3.0 restore factory cab 3 on cabinet 2.
    presetStore->restoreCabSelection = [this] (int cabinet)
    {
        auto* cab = cabView.get();
        if (cab == nullptr)
            return;
        const auto userIndex = processor.getUserIRIndex (cabinet);
        const auto wanted = userIndex >= 1 ? userIndex
                                           : juce::roundToInt (parameterValue (cabinet == 2 ? "cab2Index" : "cab1Index", 1.0f));
        cab->restoreCabSelection (cabinet, userIndex >= 1, wanted);
    };
}

void KestrumAmpAudioProcessorEditor::buildPresetBar()
{
    presetController = std::make_unique<Orvane::presets::Controller> (*presetStore, *this, Orvane::presets::Controller::Style(),
                                                                      Orvane::presets::Controller::Options());
    presetController->setCallbacks ({});
    presetBar = &presetController->getBar();
    // The listener covers the bar's children too (true), so a click anywhere in the bar reaches
    // mouseDown and flashes it.
    presetBar->addMouseListener (this, true);
    presetBarLookAndFeel = std::make_unique<PresetBarLNF>();
    presetBar->setLookAndFeel (presetBarLookAndFeel.get());
    // While presets are not yet installed, the timer lists them once they arrive.
    defaultPresetPending = ! processor.presetsInstalled.load();
    // Clearing the last shown path forces this first refresh to push the current preset.
    lastShownPresetPath = {};
    refreshPresetBar();
}

void KestrumAmpAudioProcessorEditor::buildPages()
{
    pedalsView = std::make_unique<PedalsView> (processor);
    ampView = std::make_unique<AmpView> (processor);
    cabView = std::make_unique<CabView> (processor, *masterKnobLookAndFeel);
    sfxView = std::make_unique<SFXView> (processor);
    // All pages start visible; showSavedState then hides all but one.
    for (int i = 0; i < 4; ++i)
        addAndMakeVisible (getPage (i));
    for (auto* tab : tabButtons)
        addAndMakeVisible (*tab);

    // Off and on icon per tab, in tab index order.
    const char* const tabIcons[4][2] = { { "DRAVO_ICON_PED_OFF_png", "DRAVO_ICON_PED_ON_png" },
                                         { "DRAVO_ICON_AMP_OFF_png", "DRAVO_ICON_AMP_ON_png" },
                                         { "DRAVO_ICON_CAB_OFF_png", "DRAVO_ICON_CAB_ON_png" },
                                         { "DRAVO_ICON_SFX_OFF_png", "DRAVO_ICON_SFX_ON_png" } };
    for (size_t i = 0; i < tabButtons.size(); ++i)
        tabButtons[i]->setImages (pages::loadImage (tabIcons[i][0]), pages::loadImage (tabIcons[i][1]));
}

void KestrumAmpAudioProcessorEditor::buildTunerButton()
{
    addAndMakeVisible (tunerButton);
    tunerButton.setLookAndFeel (&PresetSelectorButtonLookAndFeel::instance());
    tunerButton.setClickingTogglesState (true);
    tunerButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    tunerButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    tunerButton.setButtonText ({});
    tunerButton.onClick = [this] { toggleTuner(); };
}

void KestrumAmpAudioProcessorEditor::buildMasterKnobs()
{
    setupMasterKnob (inputKnob, inputCaption, "INPUT");
    setupMasterKnob (gateKnob, gateCaption, "GATE");
    setupMasterKnob (outputKnob, outputCaption, "OUTPUT");

    // Returns a text source for each knob's label, reading the parameter's current text. An
    // unknown id gives an empty string.
    auto valueText = [this] (const char* id)
    {
        return [this, id]
        {
            auto* parameter = processor.apvts.getParameter (id);
            return parameter != nullptr ? parameter->getCurrentValueAsText() : juce::String();
        };
    };
    inputValueLabel = std::make_unique<KnobValueLabel> (inputKnob, inputCaption, valueText ("inputGain"), true, "INPUT", 2.5, 0.15);
    gateValueLabel = std::make_unique<KnobValueLabel> (gateKnob, gateCaption, valueText ("gateThreshold"), true, "GATE", 2.5, 0.15);
    outputValueLabel = std::make_unique<KnobValueLabel> (outputKnob, outputCaption, valueText ("outputGain"), true, "OUTPUT", 2.5, 0.15);

    for (auto* knob : { &inputKnob, &gateKnob, &outputKnob })
        holdHoverWhileDragging (*knob);
}

void KestrumAmpAudioProcessorEditor::buildMonoStereoButton()
{
    addAndMakeVisible (monoStereoButton);
    monoStereoButton.setClickingTogglesState (true);
    monoStereoButton.setLookAndFeel (&PresetSelectorButtonLookAndFeel::instance());
    monoStereoButton.getProperties().set ("suppressToggleOverlay", true);
    monoStereoButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    monoStereoButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    // The button starts in line with the channel counts and the parameter before onClick is set.
    updateMonoStereoButton();
    monoStereoButton.onClick = [this] { monoStereoClicked(); };
}

void KestrumAmpAudioProcessorEditor::wireTabs()
{
    for (int i = 0; i < 4; ++i)
    {
        auto& tab = *tabButtons[(size_t) i];
        // A single click selects the tab; a popup click or a double click toggles the tab's
        // bypass.
        tab.onClick = [this, i] { showTab (i); };
        tab.onPopupClick = [this, i] { toggleTabBypass (i); };
        tab.onDoubleClick = [this, i] { toggleTabBypass (i); };
    }
    // The initial bypass marks come from the current parameters.
    syncTabBypass();
}

void KestrumAmpAudioProcessorEditor::attachMasterKnobs()
{
    // Each attachment keeps its knob and parameter in step in both directions for as long as it
    // lives.
    inputAttachment = std::make_unique<SliderAttachment> (processor.apvts, "inputGain", inputKnob);
    outputAttachment = std::make_unique<SliderAttachment> (processor.apvts, "outputGain", outputKnob);
    gateAttachment = std::make_unique<SliderAttachment> (processor.apvts, "gateThreshold", gateKnob);
}

void KestrumAmpAudioProcessorEditor::listenToProcessor()
{
    // Only the watched ids raise reactions; other parameters never reach parameterChanged.
    for (const auto& id : ParameterReactionFlags::watchedParameterIds())
        processor.apvts.addParameterListener (id, this);
    processor.addChangeListener (this);
}

void KestrumAmpAudioProcessorEditor::showSavedState()
{
    auto& tree = processor.apvts.state;
    // A missing switch is written as on, so the property exists in the saved state.
    if (! tree.hasProperty ("uiShortcutsEnabled"))
        setShortcutsEnabled (tree, true);
    // The saved tab is clamped to 0 to 3, with 1 (amps) when absent. Worked example: a stored 7
    // opens tab 3.
    showTab (juce::jlimit (0, 3, (int) tree.getProperty (lastTabProperty, 1)));

    syncChannel();
    syncPowerAmpCaption();
    syncTabBypass();
}

KestrumAmpAudioProcessorEditor::~KestrumAmpAudioProcessorEditor()
{
    // isClosing is set first, so listener calls from other threads stop raising bits. The timer
    // then stops, so no tick runs during teardown.
    isClosing = true;
    stopTimer();
    Orvane::presets::dismissSharedMenuPopup (*this);

    if (presetBar != nullptr)
        presetBar->removeMouseListener (this);
    // The controller owns the bar, so the raw pointer is cleared before the controller goes.
    presetBar = nullptr;
    presetController.reset();
    presetStore.reset();

    forgetUiAnimationsUnder (this);
    closeAllDialogs();

    // Listeners are removed before the members they touch are destroyed.
    for (const auto& id : ParameterReactionFlags::watchedParameterIds())
        processor.apvts.removeParameterListener (id, this);
    processor.removeChangeListener (this);

    // The tuner keeps running (and muted) for the next editor; only its card goes.
    tunerOverlay.reset();
    tunerClickCatcher.reset();

    // Value labels hand their knobs' callbacks back, then every component lets go of the editor's
    // look-and-feels before any of those is destroyed.
    inputValueLabel.reset();
    gateValueLabel.reset();
    outputValueLabel.reset();
    // Every child is detached from the look-and-feels while they still exist.
    detachLookAndFeels();
}

void KestrumAmpAudioProcessorEditor::detachLookAndFeels()
{
    clearLookAndFeelRecursively (*this);
}

// Index order: 0 pedals, 1 amp, 2 cab, 3 sfx. Any other index gives null.
juce::Component* KestrumAmpAudioProcessorEditor::getPage (int index) const noexcept
{
    switch (index)
    {
        case 0: return pedalsView.get();
        case 1: return ampView.get();
        case 2: return cabView.get();
        case 3: return sfxView.get();
        default: return nullptr;
    }
}

// These dereference without a check, so they may be called only after buildPages.
PedalsView& KestrumAmpAudioProcessorEditor::getPedalsPage() const noexcept { return *pedalsView; }
AmpView& KestrumAmpAudioProcessorEditor::getAmpPage() const noexcept { return *ampView; }
CabView& KestrumAmpAudioProcessorEditor::getCabPage() const noexcept { return *cabView; }
SFXView& KestrumAmpAudioProcessorEditor::getSfxPage() const noexcept { return *sfxView; }

juce::Component* KestrumAmpAudioProcessorEditor::getPresetBar() const noexcept
{
    return presetBar;
}

// The fallback is returned when the id names no parameter.
float KestrumAmpAudioProcessorEditor::parameterValue (const juce::String& id, float fallback) const
{
    auto* value = processor.apvts.getRawParameterValue (id);
    return value != nullptr ? value->load() : fallback;
}

void KestrumAmpAudioProcessorEditor::setupMasterKnob (InteractiveSlider& knob, juce::Label& caption, const juce::String& text)
{
    addAndMakeVisible (knob);
    setUpRotaryKnob (knob, masterKnobLookAndFeel.get(), KnobSweep::masterKnob);
    registerHoverFade (&knob, false);

    addAndMakeVisible (caption);
    caption.setText (text, juce::dontSendNotification);
    caption.setJustificationType (juce::Justification::centred);
    caption.setColour (juce::Label::textColourId, juce::Colours::white);
    caption.setFont (makeMontserratMediumFont (18.0f));
}

//==============================================================================
void KestrumAmpAudioProcessorEditor::resized()
{
    // Positions are fixed pixels laid out for the 992 x 720 size.
    const auto w = getWidth(), h = getHeight();
    rebuildBackgroundCache();

    inputMeterBounds = { 48, 40, 8, 88 };
    outputMeterBounds = { 936, 40, 8, 88 };

    auto placeKnob = [] (juce::Slider& knob, juce::Label& caption, int x)
    {
        knob.setBounds (x, 34, 88, 88);
        // The caption overlaps the knob's bottom 12 px. Worked example: a knob at y 34 with height
        // 88 ends at 122, so the caption spans y 110 to 134.
        caption.setBounds (x, knob.getBottom() - 12, 88, 24);
    };
    placeKnob (inputKnob, inputCaption, 72);
    placeKnob (gateKnob, gateCaption, 168);
    placeKnob (outputKnob, outputCaption, 840);

    if (presetBar != nullptr)
        presetBar->setBounds (272, 88, 448, 40);

    monoStereoButton.setBounds (784, 88, 40, 40);
    tunerButton.setBounds (736, 88, 40, 40);
    pedalsTab.setBounds (336, 40, 48, 32);
    ampsTab.setBounds (416, 40, 64, 32);
    cabsTab.setBounds (512, 40, 48, 32);
    sfxTab.setBounds (592, 40, 64, 32);

    // Pages fill everything below y 144, or nothing if the editor is shorter. Worked example: at
    // 720 high, pages get 0, 144, 992, 576.
    const auto top = juce::jmin (h, 144);
    for (int i = 0; i < 4; ++i)
        if (auto* page = getPage (i))
            page->setBounds (0, top, w, h - top);

    if (tunerClickCatcher != nullptr)
        tunerClickCatcher->setBounds (0, 0, w, h);
    if (tunerOverlay != nullptr)
        tunerOverlay->setBounds ((w - 608) / 2, (h - 400) / 2, 608, 400);

    updateMonoStereoButton();

    // Every open dialog host covers the whole editor.
    for (auto& host : openDialogs)
        host->setBounds (0, 0, w, h);

    bringOverlaysToFront();
}

// The background is drawn scaled to fill while keeping its aspect, cropping the excess around the
// centre, and cached until the size changes. Worked example: a 2000 x 1000 image at 992 x 720
// (aspect about 1.378) uses a source about 1378 wide starting at x about 311.
void KestrumAmpAudioProcessorEditor::rebuildBackgroundCache()
{
    const auto w = getWidth(), h = getHeight();
    if (! backgroundImage.isValid() || w <= 0 || h <= 0)
    {
        // With no image or a zero size, the cache is dropped and paint fills black.
        backgroundCache = {};
        return;
    }
    if (backgroundCache.isValid() && backgroundCache.getWidth() == w && backgroundCache.getHeight() == h)
        return;

    juce::Image cache (juce::Image::ARGB, w, h, true);
    juce::Graphics g (cache);
    g.fillAll (juce::Colours::black);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto iw = (double) backgroundImage.getWidth(), ih = (double) backgroundImage.getHeight();
    const auto aspect = (double) w / (double) h;
    const auto source = iw / ih > aspect ? juce::Rectangle<double> ((iw - ih * aspect) / 2.0, 0.0, ih * aspect, ih)
                                         : juce::Rectangle<double> (0.0, (ih - iw / aspect) / 2.0, iw, iw / aspect);
    const auto s = source.toNearestInt();
    g.drawImage (backgroundImage, 0, 0, w, h, s.getX(), s.getY(), s.getWidth(), s.getHeight());
    backgroundCache = cache;
}

void KestrumAmpAudioProcessorEditor::paint (juce::Graphics& g)
{
    if (backgroundCache.isValid())
        g.drawImage (backgroundCache, getLocalBounds().toFloat());
    else
        g.fillAll (juce::Colours::black);

    drawLevelMeter (g, inputMeterBounds, inputMeterDisplay);
    drawLevelMeter (g, outputMeterBounds, outputMeterDisplay);
}

void KestrumAmpAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    if (presetBar != nullptr && barFlashStartMs != 0)
    {
        // The flash starts at alpha 0.3 and fades to 0 over 300 ms; at 150 ms it is 0.15. Once the
        // time is over, barFlashStartMs returns to 0, which ends it.
        const auto elapsed = uiclock::elapsed (uiclock::now(), barFlashStartMs);
        if (elapsed < 300)
        {
            const auto alpha = 0.3f * juce::jlimit (0.0f, 1.0f, 1.0f - (float) elapsed / 300.0f);
            g.setColour (juce::Colour (0xff7a7a7a).withAlpha (alpha));
            g.fillRoundedRectangle (presetBar->getBounds().toFloat(), 12.0f);
        }
        else
        {
            barFlashStartMs = 0;
        }
    }

    drawTabSelectionDot (g);

    if (tunerIcon.isValid())
    {
        const auto b = tunerButton.getBounds().toFloat();
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // A 24 x 24 icon centred on the button, drawn over its children.
        g.drawImage (tunerIcon, { b.getX() + b.getWidth() * 0.5f - 12.0f, b.getY() + b.getHeight() * 0.5f - 12.0f, 24.0f, 24.0f });
    }
}

void KestrumAmpAudioProcessorEditor::drawTabSelectionDot (juce::Graphics& g)
{
    if (currentTab < 0 || currentTab > 3)
        return;
    const auto b = tabButtons[(size_t) currentTab]->getBounds();
    g.setColour (juce::Colours::white);
    // An 8 px dot centred over the tab, 16 px above its top. Worked example: the amps tab at x
    // 416, width 64, y 40 puts the dot at x 444, y 24.
    g.fillEllipse ((float) (b.getX() + b.getWidth() / 2 - 4), (float) (b.getY() - 16), 8.0f, 8.0f);
}

void KestrumAmpAudioProcessorEditor::flashPresetBar()
{
    barFlashStartMs = uiclock::now();
    if (presetBar != nullptr)
        repaint (presetBar->getBounds());
}

void KestrumAmpAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    // Events reach here from the bar through the mouse listener added in buildPresetBar, so clicks
    // on the bar or any child flash it.
    if (presetBar != nullptr && (e.eventComponent == presetBar || presetBar->isParentOf (e.eventComponent)))
        flashPresetBar();
}
