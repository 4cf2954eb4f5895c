#pragma once

#include "CabButtons.h"
#include "CabEqCard.h"
#include "CabSelector.h"
#include "kit/InteractiveSlider.h"
#include "kit/KnobValueLabel.h"
#include "kit/TabView.h"

#include <array>
#include <optional>

class KestrumAmpAudioProcessor;
class MasterKnobLookAndFeel;

// A uniform pick from 1..count without exclude (and without alsoExclude when it is above 0, as
// long as that leaves a candidate); nothing when count is below 2 or nothing is left.
std::optional<int> pickRandomIndex (int count, int exclude, int alsoExclude);

// The "cabs" page: the cabinet selectors, each cabinet's power, phase, volume and delay, the
// blend and room sliders, RANDO, and the equaliser card with its EQ and UNMUD power areas.
class CabView : public TabView
{
public:
    CabView (KestrumAmpAudioProcessor&, MasterKnobLookAndFeel&);
    ~CabView() override;

    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

    void tick (uiclock::Millis nowMs, float unmudActivity);
    void syncEqPowerButton();
    void refreshEqCard();
    void syncBlendSlider();

    // The hold of the blend while one cabinet is off follows the user's power clicks only: a click
    // that leaves one cabinet on moves the blend to it, a click that turns both on brings back the
    // last blend that the hold did not write itself (the user's, a preset's, the host's).
    void applyBlendHold();
    // After a preset load: the loaded blend is the one to bring back, whatever the power.
    void rebaseBlendHold();

    void randomiseCabs();
    void restoreCabSelection (int cab, bool userMode, int index);
    bool getCabSelection (int cab, bool& isUser, int& index) const;

    static juce::String blendText (float blend);

    CabSelector& getSelector (int cab) noexcept { return cab == 2 ? *cab2Selector : *cab1Selector; }
    OnOffButton& getPowerButton (int cab) noexcept { return cab == 2 ? cab2PowerButton : cab1PowerButton; }
    InteractiveSlider& getBlendSlider() noexcept { return blendSlider; }
    juce::Label& getBlendLabel() noexcept { return blendLabel; }
    juce::TextButton& getEqPowerButton() noexcept { return eqPowerButton; }
    juce::TextButton& getRandoButton() noexcept { return randoButton; }
    CabEqCard& getEqCard() noexcept { return *eqCard; }
    InteractiveSlider& getKnob (int index) noexcept { return *knobs[(size_t) index]; }

private:
    // The constructor's steps, in the order it takes them.
    void readPowerState();
    void setUpLooks();
    void buildSelectorsAndPowerButtons();
    void buildKnobs (MasterKnobLookAndFeel&);
    void buildBlendAndRoomSliders();
    void attachControls();
    void buildEqCardAndButtons();

    void powerClicked (OnOffButton&);
    // Takes a blend written by anything but the hold as the one to bring back.
    void followBlend();

    // Declared first, so they outlive every control that draws with them.
    std::unique_ptr<CabViewLNF> pageLookAndFeel;
    std::unique_ptr<XYSliderLookAndFeel> sliderLookAndFeel;
    std::unique_ptr<CabEqCard> eqCard;
    juce::TextButton eqPowerButton, unmudPowerButton, randoButton;
    std::unique_ptr<juce::ButtonParameterAttachment> unmudAttachment;
    juce::RangedAudioParameter* eqBypassParameter = nullptr;
    KestrumAmpAudioProcessor& processor;
    std::atomic<float>* cab1OnValue = nullptr;
    std::atomic<float>* cab2OnValue = nullptr;
    std::atomic<float>* unmudOnValue = nullptr;
    std::unique_ptr<CabSelector> cab1Selector, cab2Selector;
    // cab1 VOL, cab1 DELAY, cab2 VOL, cab2 DELAY
    std::array<std::unique_ptr<InteractiveSlider>, 4> knobs;
    PhaseFlipButton cab1PhaseButton, cab2PhaseButton;
    OnOffButton cab1PowerButton, cab2PowerButton;
    InteractiveSlider blendSlider, roomSlider;
    std::array<juce::Label, 4> knobLabels;
    juce::Label blendLabel, roomLabel;
    std::array<std::unique_ptr<KnobValueLabel>, 5> valueLabels;
    std::array<std::unique_ptr<juce::SliderParameterAttachment>, 6> sliderAttachments;
    std::array<std::unique_ptr<juce::ButtonParameterAttachment>, 4> buttonAttachments;
    float storedBlend = 0.5f;
    float lastSeenBlend = 0.5f; // normalised, as the hold last saw or wrote it
    bool bothCabsOn = true;
    bool lastOn1 = true, lastOn2 = true;
    juce::Image eqLed, unmudLed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CabView)
};
