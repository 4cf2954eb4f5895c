/*
 * Turns clicks, key presses and parameter changes into updates of the editor and its pages.
 * Parameter listeners may fire on any thread, so they only raise bits in pendingReactions; the
 * editor's timer later calls applyParameterReactions on the message thread, which takes every bit
 * at once and runs the matching sync routines. Tab bypass, channel and mono/stereo controls write
 * to the processor's parameters, and the affected views are brought in line by those sync
 * routines. The preset bar is redrawn from the processor's preset path and modified flag only when
 * either differs from what it last showed.
 */
#include "KestrumAmpAudioProcessorEditor.h"

#include "kit/DialogLayer.h"
#include "kit/ParameterGestures.h"
#include "presetbar/PresetController.h"
#include "pages/AmpView.h"
#include "pages/CabView.h"
#include "pages/PageResources.h"
#include "pages/PedalsView.h"
#include "pages/SFXView.h"
#include "processor/KestrumAmpAudioProcessor.h"

namespace
{
// Indexed by tab index, in the same order as getPage: 0 pedals, 1 amp, 2 cab, 3 sfx. Both
// toggleTabBypass and syncTabBypass look up ids here.
const char* const tabBypassIds[] = { "tabBypassPedals", "tabBypassAmp", "tabBypassCab", "tabBypassSfx" };
} // namespace

// The index must be 0 to 3. It is also stored under "uiLastTab" in the state tree, where
// showSavedState reads it back when an editor opens.
void KestrumAmpAudioProcessorEditor::showTab (int index)
{
    currentTab = index;
    // A null undo manager keeps tab switches out of undo history.
    processor.apvts.state.setProperty ("uiLastTab", index, nullptr);

    for (int i = 0; i < 4; ++i)
        if (auto* page = getPage (i))
            page->setVisible (i == currentTab);

    // The repaint covers the union of all tab bounds, widened by 32 px above and below so the
    // selection dot, drawn 16 px above a tab, is cleared and redrawn. Worked example: the tabs
    // span y 40 to 72, so y 8 to 104 is repainted, which holds the dot at y 24 to 32.
    juce::Rectangle<int> strip;
    for (auto* tab : tabButtons)
        strip = strip.isEmpty() ? tab->getBounds() : strip.getUnion (tab->getBounds());
    repaint (strip.withTop (strip.getY() - 32).withBottom (strip.getBottom() + 32));
}

void KestrumAmpAudioProcessorEditor::toggleTabBypass (int index)
{
    // Only the parameter flips here. The tab's bypass mark follows later through syncTabBypass.
    pages::toggleBoolParameter (processor.apvts, tabBypassIds[index]);
}

void KestrumAmpAudioProcessorEditor::toggleChannel()
{
    pages::toggleBoolParameter (processor.apvts, "channelSwitch");
}

bool KestrumAmpAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // While any dialog is open, in the editor or in the window around it, the shortcuts rest; keys
    // the dialog does not use go on to the host.
    if (! openDialogs.empty() || dialoglayers::isAnyOpenIn (*this))
        return false;

    // The shortcut switch is read from the state tree on every press, so changing it takes effect
    // on the next key.
    switch (findEditorShortcut (key, getShortcutsEnabled (processor.apvts.state)))
    {
        case EditorShortcut::toggleTuner: toggleTuner(); return true;
        case EditorShortcut::toggleChannel: toggleChannel(); return true;
        case EditorShortcut::showPedals: showTab (0); return true;
        // The key counts as handled even when there is no amp page.
        case EditorShortcut::toggleAdvancedCard:
            if (auto* amp = ampView.get())
                amp->toggleAdvancedCard();
            return true;
        case EditorShortcut::showAmps: showTab (1); return true;
        case EditorShortcut::showCabs: showTab (2); return true;
        case EditorShortcut::showSfx: showTab (3); return true;
        // Returning false lets the host or the parent window handle the key.
        case EditorShortcut::none: break;
    }
    return false;
}

void KestrumAmpAudioProcessorEditor::focusGained (FocusChangeType)
{
    // A window gaining the focus, or a dialog closing, hands the keys to the editor as its first
    // control: a dialog still open anywhere in the window takes them instead.
    dialoglayers::focusTopmost (*this);
}

void KestrumAmpAudioProcessorEditor::monoStereoClicked()
{
    // Clicking has already flipped the toggle, because clicking toggles state, so this reads the
    // new choice.
    const auto on = monoStereoButton.getToggleState();
    if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.apvts.getParameter ("monoStereoMode")))
    {
        const auto& range = parameter->getNormalisableRange();
        // The 0 or 1 is snapped to a legal value of the parameter's range, then normalised,
        // because the gesture call takes a 0 to 1 value.
        setParameterAsGesture (*parameter, range.convertTo0to1 (range.snapToLegalValue (on ? 1.0f : 0.0f)));
    }
    monoStereoButton.setButtonText (on ? "S" : "M");
}

void KestrumAmpAudioProcessorEditor::updateMonoStereoButton()
{
    // Stereo is offered only with at least two input and two output channels. Worked example: 1
    // in, 2 out disables the button and shows "M", even if the parameter holds 1.
    const auto enabled = processor.getTotalNumInputChannels() >= 2 && processor.getTotalNumOutputChannels() >= 2;
    auto* mode = processor.apvts.getRawParameterValue ("monoStereoMode");
    const auto on = enabled && mode != nullptr && (int) mode->load() == 1;

    monoStereoButton.setEnabled (enabled);
    // dontSendNotification keeps onClick from firing, so this sync never writes the parameter
    // back.
    monoStereoButton.setToggleState (on, juce::dontSendNotification);
    monoStereoButton.setButtonText (on ? "S" : "M");
}

//==============================================================================
void KestrumAmpAudioProcessorEditor::parameterChanged (const juce::String& parameterID, float)
{
    // Any thread, the audio thread included: only a bit is raised; the timer does the work.
    if (! isClosing.load (std::memory_order_acquire))
        pendingReactions.raise (parameterID);
}

void KestrumAmpAudioProcessorEditor::applyParameterReactions()
{
    // Every raised bit is taken at once. Bits raised while this runs wait for the next tick.
    const auto pending = pendingReactions.takeAll();
    if (pending == 0 || isClosing.load())
        return;

    auto raised = [pending] (ParameterReaction r) { return (pending & ParameterReactionFlags::bit (r)) != 0; };

    if (raised (ParameterReaction::channel))
        syncChannel();
    if (raised (ParameterReaction::powerAmpCaption))
        syncPowerAmpCaption();
    // An amp-tab bypass change updates the tab mark and also re-lays out the amp page below.
    if (raised (ParameterReaction::tabBypass) || raised (ParameterReaction::tabBypassAmp))
        syncTabBypass();
    if (raised (ParameterReaction::tabBypassAmp) && ampView != nullptr)
    {
        ampView->resized();
        ampView->repaint();
    }
    if (raised (ParameterReaction::monoStereo))
        updateMonoStereoButton();
    if (raised (ParameterReaction::pedalType) && pedalsView != nullptr)
        pedalsView->repaint();

    // Page reactions are dropped while their page does not exist, since the bits were already
    // taken above.
    if (auto* sfx = sfxView.get())
    {
        if (raised (ParameterReaction::delayTime))
            sfx->syncDelayTimeKnob();
        if (raised (ParameterReaction::delayStereoMode))
            sfx->refreshStereoModeButton();
        if (raised (ParameterReaction::chorusPosition))
            sfx->getSwitch (SFXView::prePost).repaint();
    }

    // The EQ power button is synced before the card is refreshed from the parameters.
    if (auto* cab = cabView.get(); cab != nullptr && raised (ParameterReaction::cabinetEq))
    {
        cab->syncEqPowerButton();
        cab->refreshEqCard();
        cab->repaint();
    }
}

void KestrumAmpAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Only the processor's broadcasts matter here; any other source is ignored.
    if (source == &processor)
        refreshPresetBar();
}

void KestrumAmpAudioProcessorEditor::refreshPresetBar()
{
    if (presetController == nullptr)
        return;

    // The path is copied under presetLock, the lock the processor holds around it, and compared
    // only after the lock is released.
    juce::String path;
    {
        const juce::ScopedLock lock (processor.presetLock);
        path = processor.currentPresetPath.trim();
    }
    // An empty path shows as the default preset id.
    if (path.isEmpty())
        path = kestrum::presets::defaultPresetId;
    const auto modified = processor.presetModified.load();

    // Worked example: same path, with modified going from false to true, still updates. Clearing
    // lastShownPresetPath forces the next call through.
    if (path == lastShownPresetPath && modified == lastShownModified)
        return;

    lastShownPresetPath = path;
    lastShownModified = modified;
    presetController->setCurrentPreset (path, modified);
}

// Used after a preset load, when any of these parameters may have changed at once.
void KestrumAmpAudioProcessorEditor::refreshAllViews()
{
    syncTabBypass();
    syncChannel();
    syncPowerAmpCaption();
    repaint();
}

void KestrumAmpAudioProcessorEditor::syncTabBypass()
{
    // Cabs, pedals, sfx, amps, by tab index. Each tab's mark stands alone, so the order changes
    // nothing on screen.
    for (int i : { 2, 0, 3, 1 })
    {
        tabButtons[(size_t) i]->setBypassed (parameterValue (tabBypassIds[i], 0.0f) > 0.5f);
        tabButtons[(size_t) i]->repaint();
    }
}

// The amp page rebinds its controls to the channel chosen by channelSwitch (true above 0.5), then
// re-lays out, because its layout can depend on the channel.
void KestrumAmpAudioProcessorEditor::syncChannel()
{
    if (auto* amp = ampView.get())
    {
        amp->attachChannelControls (parameterValue ("channelSwitch", 0.0f) > 0.5f);
        amp->refreshPowerAmpButton();
        amp->resized();
        ampView->repaint();
    }
}

// A lighter pass than syncChannel: only the power amp button is refreshed, with no rebinding or
// relayout.
void KestrumAmpAudioProcessorEditor::syncPowerAmpCaption()
{
    if (auto* amp = ampView.get())
    {
        amp->refreshPowerAmpButton();
        amp->repaint();
    }
}
