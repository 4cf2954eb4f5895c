/*
 * Runs the editor's periodic work on each timer tick. The processor is serviced first, then the
 * preset bar and pending parameter reactions are brought up to date, before animations, value
 * labels, page overlays and meters advance. Time steps come from uiclock and are clamped, so a
 * late tick cannot make animations or meters jump. Listing the factory presets and showing their
 * notice wait until the processor reports presets installed.
 */
#include "KestrumAmpAudioProcessorEditor.h"

#include "presetbar/PresetController.h"
#include "LevelMeter.h"
#include "kit/UiAnimations.h"
#include "pages/CabView.h"
#include "pages/SFXView.h"
#include "processor/KestrumAmpAudioProcessor.h"

#include <cmath>

void KestrumAmpAudioProcessorEditor::timerCallback()
{
    processor.serviceFromEditorTimer();
    refreshPresetBar();
    applyParameterReactions();

    const auto now = uiclock::now();
    // Channel counts are polled every tick, since they can change while the editor is open.
    checkBusLayoutChange();

    // The first tick assumes 1/60 s. Later ticks clamp the gap to 0 to 0.1 s; worked example: a
    // 250 ms stall gives 0.1.
    const auto hoverDt = animationLastTickMs == 0
                             ? 1.0f / 60.0f
                             : juce::jlimit (0.0f, 0.1f, (float) uiclock::elapsed (now, animationLastTickMs) / 1000.0f);
    animationLastTickMs = now;
    tickHoverFades (hoverDt);
    tickClickFlashes();
    tickCrossFades();

    for (auto* label : { inputValueLabel.get(), gateValueLabel.get(), outputValueLabel.get() })
        if (label != nullptr)
            label->tick (now);

    // The factory presets arrive on the processor's first tick: list them once they are there.
    if (defaultPresetPending && processor.presetsInstalled.load() && presetController != nullptr)
    {
        defaultPresetPending = false;
        presetController->refreshPresetList();
        // Clearing the last shown path makes the refresh below push the preset even if it matches.
        lastShownPresetPath = {};
        refreshPresetBar();
    }

    // Checked once per editor. The notice is taken from the processor, so it is shown only by the
    // editor that takes it.
    if (! factoryPresetNoticeChecked && processor.presetsInstalled.load() && presetController != nullptr)
    {
        factoryPresetNoticeChecked = true;
        if (const auto notice = processor.takeFactoryPresetNotice(); notice.isNotEmpty())
            presetController->showNotice ("Factory Presets", notice);
    }

    if (auto* sfx = sfxView.get(); sfx != nullptr && sfx->isVisible())
        sfx->tickValueOverlays (now);

    if (auto* cab = cabView.get(); cab != nullptr && cab->isVisible())
        cab->tick (now, processor.unmudActivity.load());


    updateMeterDisplays();
    // Only the meter strips are repainted each tick, not the whole editor.
    repaint (inputMeterBounds.getUnion (outputMeterBounds));

    // This keeps repainting while the flash runs. paintOverChildren sets barFlashStartMs back to 0
    // after 300 ms, which stops it.
    if (presetBar != nullptr && barFlashStartMs != 0)
        repaint (presetBar->getBounds());
}

void KestrumAmpAudioProcessorEditor::checkBusLayoutChange()
{
    const auto ins = processor.getTotalNumInputChannels();
    const auto outs = processor.getTotalNumOutputChannels();
    // cachedInputChannels starts at -1, so the first call always goes on and sets both switches.
    if (ins == cachedInputChannels && outs == cachedOutputChannels)
        return;

    cachedInputChannels = ins;
    cachedOutputChannels = outs;
    // Stereo needs two inputs and two outputs: both stereo switches follow the new channel counts.
    updateMonoStereoButton();
    if (auto* sfx = sfxView.get())
        sfx->refreshStereoModeButton();
}

void KestrumAmpAudioProcessorEditor::updateMeterDisplays()
{
    const auto now = uiclock::now();
    // The meter step is clamped to 0 to 0.25 s. The first call, or a non-finite result, uses 1/60
    // s.
    auto dt = meterLastTickMs == 0 ? 1.0f / 60.0f
                                   : juce::jlimit (0.0f, 0.25f, (float) uiclock::elapsed (now, meterLastTickMs) * 0.001f);
    meterLastTickMs = now;
    if (! std::isfinite (dt))
        dt = 1.0f / 60.0f;

    inputMeterDisplay = smoothMeterLevel (dt, inputMeterDisplay, processor.inputMeterLevel.load (std::memory_order_relaxed), inputMeterHold);
    outputMeterDisplay = smoothMeterLevel (dt, outputMeterDisplay, processor.outputMeterLevel.load (std::memory_order_relaxed), outputMeterHold);
}
