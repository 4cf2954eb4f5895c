/*
 * Builds the pedals page: three pedals, each with its own image knob look, a set of knobs, and a
 * transparent footswitch with an LED overlay and a pressed picture, plus an invisible switch for
 * the Tarko pedal's type. Knobs and footswitches are bound to parameters through attachments. Each
 * LED follows its footswitch's toggle state and passes clicks on to it, while the mode switch
 * writes its parameter directly. The view paints the mode picture and the pressed footswitch
 * pictures in paintOverChildren, so they sit over the controls.
 */
#include "PedalsView.h"

#include "PageResources.h"
#include "kit/RotaryKnobSetup.h"
#include "processor/KestrumAmpAudioProcessor.h"

namespace
{
// pedal indexes the per-pedal looks and images, 0 to 2.
struct KnobSpec
{
    const char* parameterId;
    int pedal;
    juce::Rectangle<int> bounds;
};

// Three, four and two knobs for pedals 0, 1 and 2; the order matches knobs and knobAttachments by
// index.
const KnobSpec knobSpecs[PedalsView::numKnobs] = {
    { "pronkPedalSensitivity", 0, { 64, 96, 80, 80 } },
    { "pronkPedalOutput", 0, { 192, 96, 80, 80 } },
    { "pronkPedalSnap", 0, { 128, 176, 80, 80 } },
    { "vantoriPedalDrive", 1, { 400, 96, 80, 80 } },
    { "vantoriPedalLevel", 1, { 512, 96, 80, 80 } },
    { "vantoriPedalTone", 1, { 400, 208, 80, 80 } },
    { "vantoriPedalBite", 1, { 512, 208, 80, 80 } },
    { "tarkoPedalDrive", 2, { 720, 112, 80, 80 } },
    { "tarkoPedalLevel", 2, { 848, 112, 80, 80 } },
};

// These per-pedal tables are indexed by pedal, 0 to 2, and their order matches footswitches and
// leds.
const char* const onIds[3] = { "pronkPedalOn", "vantoriPedalOn", "tarkoPedalOn" };
const char* const knobImageNames[3] = { "KSTR_PRONK_KNOB_png", "KSTR_VNT_KNOB_png", "KSTR_TARKO_KNOB_png" };
const char* const ledImageNames[3] = { "KSTR_PRONK_LED_png", "KSTR_VNT_LED_png", "KSTR_TARKO_LED_png" };
const char* const pressedImageNames[3] = { "KSTR_PRONK_TOGGLE_png", "KSTR_VNT_TOGGLE_png", "KSTR_TARKO_TOGGLE_png" };
const juce::Rectangle<int> ledBounds[3] = { { 136, 272, 64, 64 }, { 464, 336, 64, 64 }, { 784, 272, 80, 80 } };
const juce::Rectangle<int> footswitchBounds[3] = { { 144, 344, 48, 48 }, { 472, 400, 48, 48 }, { 800, 336, 48, 48 } };
const juce::Rectangle<int> modeSwitchBounds { 800, 184, 48, 48 };

// Hides the toggle button's text and tick, so only the overlays and the background show.
void makeTransparent (juce::ToggleButton& b)
{
    b.setOpaque (false);
    b.setColour (juce::ToggleButton::textColourId, juce::Colours::transparentBlack);
    b.setColour (juce::ToggleButton::tickColourId, juce::Colours::transparentBlack);
    b.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colours::transparentBlack);
}
} // namespace

//==============================================================================
PedalsView::LedImage::LedImage (juce::Button& followed, juce::Image img) : button (followed), image (std::move (img))
{
    // The destructor removes this listener, so the followed button must outlive the LED.
    button.addListener (this);
    setInterceptsMouseClicks (true, false);
}

PedalsView::LedImage::~LedImage() { button.removeListener (this); }

void PedalsView::LedImage::paint (juce::Graphics& g)
{
    // Draws only while the followed button is on, and draws nothing when the image failed to load.
    if (! button.getToggleState() || ! image.isValid())
        return;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (image, getLocalBounds().toFloat());
}

// A click on the LED clicks the footswitch, so its toggle and attachment respond as if the switch
// itself were clicked.
void PedalsView::LedImage::mouseDown (const juce::MouseEvent&) { button.triggerClick(); }

PedalsView::InvisibleSwitch::InvisibleSwitch (juce::AudioProcessorValueTreeState& s, juce::String id)
    : state (s), parameterId (std::move (id))
{
    setInterceptsMouseClicks (true, false);
    setOpaque (false);
}

void PedalsView::InvisibleSwitch::mouseDown (const juce::MouseEvent&)
{
    // Flips the parameter in one gesture; a missing or non-boolean parameter is left alone. The
    // view paints the mode picture from that parameter over its children, so this switch's area in
    // the parent is redrawn.
    pages::toggleBoolParameter (state, parameterId);
    if (auto* parent = getParentComponent())
        parent->repaint (getBounds());
}

std::unique_ptr<PedalsView::LedImage> PedalsView::makeLedImage (juce::Button& button, juce::Image image)
{
    return std::make_unique<LedImage> (button, std::move (image));
}

//==============================================================================
PedalsView::PedalsView (KestrumAmpAudioProcessor& p)
    : TabView (pages::resourceData ("KSTR_PEDALS_BG_png").data, pages::resourceData ("KSTR_PEDALS_BG_png").size), processor (p)
{
    for (int i = 0; i < 3; ++i)
    {
        // Each pedal's look is made before the knobs that use it; fromSliderValue keeps an
        // out-of-range value at an end of the sweep.
        knobLooks[(size_t) i] = std::make_unique<ImageKnobLookAndFeel> (pages::loadImage (knobImageNames[i]), ImageKnobLookAndFeel::Angle::fromSliderValue);
        ledImages[(size_t) i] = pages::loadImage (ledImageNames[i]);
        pressedImages[(size_t) i] = pages::loadImage (pressedImageNames[i]);
    }
    modeImage = pages::loadImage ("KSTR_TARKO_SWITCH_png");

    for (int i = 0; i < numKnobs; ++i)
    {
        auto& knob = knobs[(size_t) i];
        addAndMakeVisible (knob);
        // Each knob takes its pedal's look through knobSpecs' pedal index.
        setUpRotaryKnob (knob, knobLooks[(size_t) knobSpecs[i].pedal].get(), KnobSweep::masterKnob);
    }

    for (int i = 0; i < 3; ++i)
    {
        auto& footswitch = footswitches[(size_t) i];
        addAndMakeVisible (footswitch);
        footswitch.setClickingTogglesState (true);
        footswitch.setWantsKeyboardFocus (false);  // shows no focus: the pointer's only
        footswitch.setButtonText ({});
        makeTransparent (footswitch);
        // Repaints the whole view so the pressed pictures painted over the children follow the
        // switch.
        footswitch.onClick = [this] { repaint(); };
        leds[(size_t) i] = makeLedImage (footswitch, ledImages[(size_t) i]);
        addAndMakeVisible (*leds[(size_t) i]);
    }

    // Attachments come after the controls are set up; a missing id leaves that control unbound.
    for (int i = 0; i < numKnobs; ++i)
        knobAttachments[(size_t) i] = pages::makeSliderAttachment (processor.apvts, knobSpecs[i].parameterId, knobs[(size_t) i]);
    for (int i = 0; i < 3; ++i)
        footswitchAttachments[(size_t) i] = pages::makeButtonAttachment (processor.apvts, onIds[i], footswitches[(size_t) i]);

    modeSwitch = std::make_unique<InvisibleSwitch> (processor.apvts, "tarkoPedalType");
    addAndMakeVisible (*modeSwitch);
}

// Members go in reverse order: attachments before their controls, the knobs' looks last.
PedalsView::~PedalsView() = default;

void PedalsView::resized()
{
    for (int i = 0; i < numKnobs; ++i)
        knobs[(size_t) i].setBounds (knobSpecs[i].bounds);
    for (int i = 0; i < 3; ++i)
    {
        footswitches[(size_t) i].setBounds (footswitchBounds[i]);
        makeTransparent (footswitches[(size_t) i]);
        footswitches[(size_t) i].setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        // An LED whose image failed keeps empty bounds, so it neither draws nor takes clicks.
        if (ledImages[(size_t) i].isValid())
            leds[(size_t) i]->setBounds (ledBounds[i]);
    }
    modeSwitch->setBounds (modeSwitchBounds);
}

void PedalsView::paintOverChildren (juce::Graphics& g)
{
    // The mode picture shows while the type parameter reads as on.
    if (modeImage.isValid() && modeSwitch != nullptr && pages::isOn (processor.apvts, "tarkoPedalType"))
        g.drawImage (modeImage, modeSwitch->getBounds().toFloat());

    // A pressed picture is drawn only while its footswitch is held down.
    for (int i = 0; i < 3; ++i)
        if (footswitches[(size_t) i].isDown() && pressedImages[(size_t) i].isValid())
            g.drawImage (pressedImages[(size_t) i], footswitches[(size_t) i].getBounds().toFloat());
}
