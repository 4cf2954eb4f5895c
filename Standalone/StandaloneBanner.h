#pragma once

#include "StandaloneLook.h"
#include "kit/FadeTimeline.h"
#include "kit/UiClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace juce::kestrum_standalone
{
// The 49 px strip above the editor: MUTED/LIVE, REC/STOP with a blinking dot, SETTINGS, the
// muted-input warning (or, while no device runs, that audio stopped) and a short status line after
// a saved take. It shows the holder's Values and reports clicks; it decides nothing itself. Times
// come from uiclock.
class StandaloneBanner : public Component, private Value::Listener, private Timer
{
public:
    StandaloneBanner (Value& muteValue, Value& recordingValue);
    // As above, and while audioRunningValue is false the line says that audio stopped.
    StandaloneBanner (Value& muteValue, Value& recordingValue, Value& audioRunningValue);
    ~StandaloneBanner() override;

    std::function<void()> onFile, onSettings, onRecord;
    std::function<void (bool muted)> onMuteChanged;

    void showRecordingSaved (int takeNumber);

    static constexpr int height = 49;

    // Read by tests and the window.
    TextButton& getMuteButton() { return muteButton; }
    TextButton& getRecordButton() { return recordButton; }
    TextButton& getSettingsButton() { return settingsButton; }
    TextButton& getFileButton() { return fileButton; }
    const Label& getWarningLabel() const { return warningLabel; }
    // 0 idle, 1 fading in, 2 holding, 3 fading out.
    int getStatusPhase() const noexcept;
    float getStatusAlpha() const noexcept { return status.getAlpha(); }
    bool isBlinkOn() const noexcept { return blinkOn; }
    float getDangerAlpha() const noexcept { return dangerAlpha; }
    bool isTicking() const { return isTimerRunning(); }

    // One timer step at the clock's current reading (the timer calls it every 16 ms).
    void tick();

    void parentHierarchyChanged() override;
    void paint (Graphics&) override;
    void paintOverChildren (Graphics&) override;
    void resized() override;

private:
    void valueChanged (Value&) override;
    void timerCallback() override { tick(); }
    void updateMuteButton();
    void updateRecordButton();
    void updateWarningLabel();
    void updateTimerState();

    TextButton muteButton, recordButton, fileButton, settingsButton;
    Value& muteValue;
    Value& recordingValue;
    Value audioRunning { var (true) };
    ButtonLookAndFeel buttonLookAndFeel;
    Label warningLabel;
    String statusText;
    FadeTimeline status { 150, 1500, 150 };
    uiclock::Millis lastBlinkMs = 0;
    bool blinkOn = false;
    float dangerAlpha = 1.0f, dangerFrom = 1.0f, dangerTo = 1.0f;
    uiclock::Millis dangerStartMs = 0;
    bool dangerAnimating = false;

    JUCE_DECLARE_NON_COPYABLE (StandaloneBanner)
};
} // namespace juce::kestrum_standalone
