/*
 * Draws the banner and keeps its buttons and warning line in step with the holder's mute,
 * recording and audio-running Values. Any change to one of them reruns all three update methods
 * and then decides whether the 16 ms timer runs. Through tick, the timer drives three animations:
 * the REC dot blinking every 500 ms while recording, a 150 ms fade of REC's danger strength when a
 * mute change flips REC's enabled state, and the FadeTimeline of the saved-take status line. While
 * that status line is showing it takes priority over the muted or audio-stopped warning. Clicks
 * are forwarded to the std::function members.
 */
#include "StandaloneBanner.h"

#include "kit/EmbeddedFonts.h"

namespace juce::kestrum_standalone
{
namespace
{
constexpr const char* mutedWarning = "Check your audio settings before unmuting.";
constexpr const char* audioStoppedWarning = "Audio stopped. Open SETTINGS to start it again.";
}

StandaloneBanner::StandaloneBanner (Value& mute, Value& recording, Value& audioRunningValue)
    : StandaloneBanner (mute, recording)
{
    // The listener added in the delegated constructor stays registered after referTo, so it
    // follows the holder's audio-running Value from here on.
    audioRunning.referTo (audioRunningValue);
    // Run again because the delegated constructor saw audioRunning at its default true.
    updateWarningLabel();
}

StandaloneBanner::StandaloneBanner (Value& mute, Value& recording) : muteValue (mute), recordingValue (recording)
{
    addAndMakeVisible (warningLabel);
    warningLabel.setText (mutedWarning, dontSendNotification);
    warningLabel.setFont (makeMontserratBoldFont (15.0f));
    warningLabel.setColour (Label::textColourId, StandaloneColours::textPrimary);
    warningLabel.setJustificationType (Justification::centredLeft);
    warningLabel.setInterceptsMouseClicks (false, false);

    for (auto* b : { &muteButton, &recordButton, &settingsButton })
    {
        addAndMakeVisible (*b);
        b->setLookAndFeel (&buttonLookAndFeel);
        attachHoverAnimator (*b);
        // Clicks fire on release, so a press dragged off a button does nothing.
        b->setTriggeredOnMouseDown (false);
    }
    // The pointer's only: a focused MUTED button under a closing dialog turned Return into LIVE.
    for (auto* b : { &muteButton, &recordButton, &settingsButton, &fileButton })
    {
        b->setWantsKeyboardFocus (false);
        b->setMouseClickGrabsKeyboardFocus (false);
    }
    fileButton.setVisible (false);

    muteButton.getProperties().set ("dangerWhenOn", true);
    muteButton.onClick = [this]
    {
        // Asks for the opposite of the current mute. When onMuteChanged is set the holder decides
        // and writes the Value; otherwise the banner writes it directly.
        const auto requested = ! (bool) muteValue.getValue();
        if (onMuteChanged)
            onMuteChanged (requested);
        else
            muteValue = requested;
    };
    updateMuteButton();

    recordButton.getProperties().set ("dangerWhenOff", true);
    recordButton.getProperties().set ("dangerWhenOn", true);
    // The danger strength reaches the button as a property, kept in step with dangerAlpha by tick.
    recordButton.getProperties().set ("orv_danger_alpha", 1.0);
    // Construction shows full danger strength whatever the mute state.
    dangerAnimating = false;
    dangerAlpha = dangerFrom = dangerTo = 1.0f;
    updateRecordButton();

    fileButton.setButtonText ("FILE");
    settingsButton.setButtonText ("SETTINGS");

    muteValue.addListener (this);
    recordingValue.addListener (this);
    audioRunning.addListener (this);
    updateWarningLabel();
}

StandaloneBanner::~StandaloneBanner()
{
    muteValue.removeListener (this);
    recordingValue.removeListener (this);
    audioRunning.removeListener (this);
    for (auto* b : { &muteButton, &recordButton, &settingsButton, &fileButton })
        b->setLookAndFeel (nullptr);
}

void StandaloneBanner::parentHierarchyChanged()
{
    // Each handler calls its callback only when one is set, so an unset callback makes the click
    // do nothing.
    recordButton.onClick = [this] { if (onRecord) onRecord(); };
    fileButton.onClick = [this] { if (onFile) onFile(); };
    settingsButton.onClick = [this] { if (onSettings) onSettings(); };
}

void StandaloneBanner::valueChanged (Value&)
{
    updateMuteButton();
    updateRecordButton();
    updateWarningLabel();
    updateTimerState();
}

void StandaloneBanner::updateMuteButton()
{
    const auto muted = (bool) muteValue.getValue();
    // Only a mute change that flips REC's enabled state fades its danger strength; at
    // construction REC is still enabled, so a muted start is caught here too, hence the reset
    // in the constructor.
    if (recordButton.isEnabled() == muted)
    {
        // The fade starts from the current alpha, so a flip in the middle of a fade reverses
        // without a jump. For example, when REC is enabled and mute becomes true, the fade runs
        // from the current alpha to 0.
        dangerFrom = dangerAlpha;
        dangerTo = muted ? 0.0f : 1.0f;
        dangerStartMs = uiclock::now();
        dangerAnimating = true;
    }
    muteButton.setToggleState (muted, dontSendNotification);
    muteButton.setButtonText (muted ? "MUTED" : "LIVE");
    recordButton.setEnabled (! muted);
    muteButton.repaint();
    recordButton.repaint();
    settingsButton.repaint();
}

void StandaloneBanner::updateRecordButton()
{
    const auto recording = (bool) recordingValue.getValue();
    recordButton.setToggleState (recording, dontSendNotification);
    recordButton.setButtonText (recording ? "STOP" : "REC");
    // The dot starts lit when a take begins; tick then toggles it.
    blinkOn = recording;
    recordButton.repaint();
    // SETTINGS cannot be clicked during a take.
    settingsButton.setEnabled (! recording);
    settingsButton.repaint();
    repaint();
}

void StandaloneBanner::updateWarningLabel()
{
    // While a status flash is running it owns the label: its text and alpha follow the timeline,
    // and the label is hidden at alpha 0.
    if (! status.isHidden())
    {
        warningLabel.setText (statusText, dontSendNotification);
        warningLabel.setAlpha (status.getAlpha());
        warningLabel.setVisible (status.getAlpha() > 0.0f);
    }
    else if (! (bool) audioRunning.getValue() || (bool) muteValue.getValue())
    {
        // Audio stopped outranks muted, so the stopped text shows even while muted.
        warningLabel.setText ((bool) audioRunning.getValue() ? mutedWarning : audioStoppedWarning, dontSendNotification);
        warningLabel.setAlpha (1.0f);
        warningLabel.setVisible (true);
    }
    else
    {
        warningLabel.setVisible (false);
        warningLabel.setAlpha (0.0f);
    }
}

void StandaloneBanner::showRecordingSaved (int takeNumber)
{
    statusText = "Rec " + String (takeNumber) + " DI + Amp saved successfully.";
    status.flash (uiclock::now());
    warningLabel.setText (statusText, dontSendNotification);
    // The label starts transparent; from here the timeline's alpha takes over through fade-in,
    // hold and fade-out.
    warningLabel.setAlpha (0.0f);
    warningLabel.setVisible (true);
    updateWarningLabel();
    updateTimerState();
}

int StandaloneBanner::getStatusPhase() const noexcept
{
    switch (status.getPhase())
    {
        case FadeTimeline::Phase::fadingIn:  return 1;
        case FadeTimeline::Phase::holding:   return 2;
        case FadeTimeline::Phase::fadingOut: return 3;
        case FadeTimeline::Phase::hidden:
        case FadeTimeline::Phase::shown:     break;
    }
    // Both shown and hidden report 0.
    return 0;
}

void StandaloneBanner::updateTimerState()
{
    // The timer runs only while something is animating, so an idle banner does not wake every 16
    // ms.
    const auto needed = ! status.isHidden() || (bool) recordingValue.getValue() || dangerAnimating;
    if (! needed)
        stopTimer();
    else if (! isTimerRunning())
        startTimer (16);
}

void StandaloneBanner::tick()
{
    const auto now = uiclock::now();
    auto needsRepaint = false;

    if ((bool) recordingValue.getValue())
    {
        // Toggles at most once per 500 ms, so the dot spends about half a second lit and half a
        // second dark.
        if (uiclock::elapsed (now, lastBlinkMs) >= 500)
        {
            lastBlinkMs = now;
            blinkOn = ! blinkOn;
            needsRepaint = true;
        }
    }
    else if (blinkOn)
    {
        // Once recording stops, a lit dot is switched off a single time.
        blinkOn = false;
        needsRepaint = true;
    }

    if (dangerAnimating)
    {
        // For example, 75 ms into a fade from 1 to 0, t = 0.5 and the alpha is 0.5; from 150 ms
        // on, t clamps to 1 and the fade ends.
        const auto t = jlimit (0.0f, 1.0f, (float) uiclock::elapsed (now, dangerStartMs) / 150.0f);
        dangerAlpha = dangerFrom + (dangerTo - dangerFrom) * t;
        recordButton.getProperties().set ("orv_danger_alpha", (double) dangerAlpha);
        if (t >= 1.0f)
            dangerAnimating = false;
        needsRepaint = true;
    }

    if (! status.isHidden())
    {
        status.advance (now);
        needsRepaint = true;
        updateWarningLabel();
    }

    // Checked again after advancing, so the timer stops on the tick where the last animation ends.
    updateTimerState();
    if (needsRepaint)
        repaint();
}

void StandaloneBanner::resized()
{
    const auto w = getWidth();
    // Places the buttons 8 px into a 50 px band centred vertically. At the 49 px height, (49 - 50)
    // / 2 truncates to 0, so y = 8.
    const auto y = jmax (0, (getHeight() - 50) / 2) + 8;
    muteButton.setBounds (16, y, 112, 32);
    settingsButton.setBounds (w - 128, y, 112, 32);
    // REC sits 8 px left of SETTINGS, since 120 - 112 = 8.
    recordButton.setBounds (settingsButton.getX() - 120, y, 112, 32);
    // The label fills the gap between MUTED and REC, with 8 px on each side, and its width is
    // clamped at 0 when the banner is narrow.
    warningLabel.setBounds (muteButton.getRight() + 8, y,
                            jmax (0, recordButton.getX() - muteButton.getRight() - 16), 32);
}

void StandaloneBanner::paint (Graphics& g)
{
    g.fillAll (StandaloneColours::bannerBackground);
    // Draws a 1 px bottom line, or none at zero height.
    const auto line = jmin (getHeight(), 1);
    g.setColour (StandaloneColours::buttonFill);
    g.fillRect (0, getHeight() - line, getWidth(), line);
}

void StandaloneBanner::paintOverChildren (Graphics& g)
{
    // The dot is drawn only on a visible REC button that is toggled on, that is, during a take.
    if (! recordButton.isVisible() || ! recordButton.getToggleState())
        return;
    const auto x = (float) recordButton.getX();
    const auto cy = (float) recordButton.getBounds().getCentreY();
    g.setColour (Colours::white.withAlpha ((uint8) 0xE6));
    // A 12 px ring at x + 22; the 9 px disc at x + 23.5 is centred inside it.
    g.drawEllipse (x + 22.0f, cy - 6.0f, 12.0f, 12.0f, 1.0f);
    if (blinkOn)
        g.fillEllipse (x + 23.5f, cy - 4.5f, 9.0f, 9.0f);
}
} // namespace juce::kestrum_standalone
