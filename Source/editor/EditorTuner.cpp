/*
 * Opens and closes the tuner card with one toggle, reached from the TUNER button, the T key, the
 * click catcher and the card's own close callback. Opening adds a full-size click catcher, then
 * the 608 x 400 card centred on it, wires the reference pitch, fast mode and mute to the
 * processor, and starts the processor's tuner. Closing removes both, keeps the mute choice for the
 * next opening, stops the tuner and clears the processor's mute.
 */
#include "EditorOverlays.h"

#include "processor/KestrumAmpAudioProcessor.h"
#include "tuner/TunerComponent.h"

TunerComponent::Reading makeTunerReading (KestrumAmpAudioProcessor& processor)
{
    return makeTunerReadingFromResult (processor.tunerResult.read());
}

void KestrumAmpAudioProcessorEditor::toggleTuner()
{
    if (tunerOverlay != nullptr)
    {
        // The mute choice survives closing, so the next opening restores it.
        tunerMuteRemembered = tunerOverlay->getMuteButton().getToggleState();
        if (tunerClickCatcher != nullptr)
        {
            removeChildComponent (tunerClickCatcher.get());
            tunerClickCatcher.reset();
        }
        removeChildComponent (tunerOverlay.get());
        tunerOverlay.reset();
        processor.stopTuner();
        // Closing the card always unmutes the output, whatever the remembered choice.
        processor.tunerMuted = false;
    }
    else
    {
        // The catcher is added before the card, so the card sits above it and clicks outside the
        // card close the tuner.
        tunerClickCatcher = std::make_unique<OverlayClickCatcher> ([this] { toggleTuner(); });
        addAndMakeVisible (*tunerClickCatcher);
        tunerClickCatcher->setBounds (getLocalBounds());

        tunerOverlay = std::make_unique<TunerComponent> ([this] { return makeTunerReading (processor); },
                                                         [this] { toggleTuner(); });
        tunerOverlay->getReferenceHz = [this] { return processor.getTunerReferenceHz(); };
        tunerOverlay->setReferenceHz = [this] (float hz) { processor.setTunerReferenceHz (hz); };
        tunerOverlay->setFastModeCallbacks ([this] { return processor.tunerFastModeSession.load(); },
                                            [this] (bool fast) { processor.setTunerFastMode (fast); });
        tunerOverlay->getMuteButton().setToggleState (tunerMuteRemembered, juce::dontSendNotification);
        tunerOverlay->repaint();
        // The processor is set directly, because the toggle above sends no notification.
        processor.tunerMuted = tunerMuteRemembered;
        tunerOverlay->onMuteChanged = [this] (bool muted)
        {
            tunerMuteRemembered = muted;
            processor.tunerMuted = muted;
        };

        addAndMakeVisible (*tunerOverlay);
        tunerOverlay->setBounds ((getWidth() - 608) / 2, (getHeight() - 400) / 2, 608, 400);
        // Focus is taken only while showing, so the T key can close the card again.
        if (isShowing())
            grabKeyboardFocus();
        processor.startTuner();
    }

    // The button state is set here, so it matches the card whether the toggle came from a click, a
    // key or the catcher.
    tunerButton.setToggleState (tunerOverlay != nullptr, juce::dontSendNotification);
    bringOverlaysToFront();
    repaint();
}
