/*
 * Shows the post-cab EQ and the UNMUD threshold as vertical sliders whose thumbs are painted as
 * images. It fades those thumbs and their captions between an enabled and a disabled look. Each
 * slider draws nothing itself and is bound to its parameter; touching one switches its stage on
 * through enableForControl. setEqEnabled and setUnmudEnabled set the target states. tick moves
 * eqLevel and unmudLevel toward those targets, and both paint and the caption alphas read the
 * levels.
 */
#include "CabEqCard.h"

#include "PageResources.h"
#include "kit/ChainedCallback.h"
#include "kit/NoDrawLookAndFeel.h"
#include "processor/KestrumAmpAudioProcessor.h"

namespace
{
// One row per column, in the order the columns are laid out. A null tooltip makes the constructor
// build one from a UTF-8 literal.
struct Control
{
    const char* parameterId;
    const char* caption;
    const char* tooltip;
};

const Control controls[CabEqCard::numControls] = {
    { "cabEqHPF", "HPF", "High-pass cutoff (post-cab)" },
    { "eq60", "60 Hz", "60 Hz bell" },
    { "eq125", "125 Hz", "125 Hz bell" },
    { "eq250", "250 Hz", "250 Hz bell" },
    { "eq500", "500 Hz", "500 Hz bell" },
    { "eq1k", "1 kHz", "1 kHz bell" },
    { "eq2k", "2 kHz", "2 kHz bell" },
    { "eq4k", "4 kHz", "4 kHz bell" },
    { "eq8k", "8 kHz", "8 kHz bell" },
    { "cabEqLPF", "LPF", "Low-pass cutoff (post-cab)" },
    { "unmudThresh", "UNMUD", nullptr },
};

// Centre x of each column in card pixels.
const float columnCentres[CabEqCard::numControls] = { 96, 176, 256, 328, 400, 480, 560, 632, 704, 784, 864 };
const juce::Colour captionColour { 0xff161616 };

// Sets a boolean parameter to the wanted state in one gesture, only when it differs.
void switchStage (juce::AudioProcessorValueTreeState& state, const char* id, bool wantOn)
{
    auto* parameter = state.getParameter (id);
    if (parameter == nullptr)
        return;
    // getValue is normalised, so a bool parameter reads 0 or 1, and 0.5 splits the two.
    const auto isOn = parameter->getValue() >= 0.5f;
    if (isOn == wantOn)
        return;
    setParameterAsGesture (*parameter, wantOn ? 1.0f : 0.0f);
}
} // namespace

CabEqCard::CabEqCard (KestrumAmpAudioProcessor& p) : processor (p)
{
    blackThumb = pages::loadImage ("KSTR_CAB_SLIDER_BLACK_png");
    greenThumb = pages::loadImage ("KSTR_CAB_SLIDER_GREEN_png");
    redThumb = pages::loadImage ("KSTR_CAB_SLIDER_RED_png");

    for (int i = 0; i < numControls; ++i)
    {
        auto& slider = sliders[(size_t) i];
        slider = std::make_unique<InteractiveSlider>();
        slider->setSliderStyle (juce::Slider::LinearBarVertical);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider->setSliderSnapsToMousePosition (false);
        // The slider draws nothing; paint draws its thumb image at thumbBounds.
        slider->setLookAndFeel (&NoDrawLookAndFeel::instance());
        slider->setTooltip (controls[i].tooltip != nullptr ? juce::String (controls[i].tooltip)
                                                            : juce::String::fromUTF8 ("UNMUD threshold (0\xe2\x80\xa6-24 dB)"));
        addAndMakeVisible (*slider);

        auto& caption = captions[(size_t) i];
        caption = std::make_unique<juce::Label>();
        caption->setText (controls[i].caption, juce::dontSendNotification);
        caption->setJustificationType (juce::Justification::centred);
        caption->setColour (juce::Label::textColourId, captionColour);
        addAndMakeVisible (*caption);

        attachments[(size_t) i] = pages::makeSliderAttachment (processor.apvts, controls[i].parameterId, *slider);

        juce::Component::SafePointer<CabEqCard> self (this);
        slider->onValueChange = [self]
        {
            if (self == nullptr)
                return;
            // Each change flags the processor's equaliserDirty and repaints, so the thumb image
            // moves with the value.
            self->processor.equaliserDirty.store (true);
            self->repaint();
        };
        // An alt-click, a double-click or the start of a drag also switches on that column's
        // stage.
        slider->onAltOrDoubleClick = [self, i] { if (self != nullptr) self->enableForControl (i); };
        chainCallback (slider->onDragStart, [self, i]
        {
            if (self != nullptr)
                self->enableForControl (i);
        });

        auto* parameter = processor.apvts.getParameter (controls[i].parameterId);
        // Reads the parameter's display text; a missing parameter gives an empty string.
        valueLabels[(size_t) i] = std::make_unique<KnobValueLabel> (*slider, *caption, [parameter]
        {
            return parameter != nullptr ? parameter->getCurrentValueAsText() : juce::String();
        }, true, controls[i].caption, 2.5, 0.15);
    }
}

// Members go in reverse order: value labels and attachments before the sliders they hold.
CabEqCard::~CabEqCard() = default;

void CabEqCard::enableForControl (int index)
{
    // Columns below unmudIndex take the EQ out of bypass, and the UNMUD column turns UNMUD on. Any
    // other index does nothing.
    if (index >= 0 && index < unmudIndex)
        switchStage (processor.apvts, "cabEqBypass", false);
    else if (index == unmudIndex)
        switchStage (processor.apvts, "unmudOn", true);
}

void CabEqCard::resized()
{
    for (int i = 0; i < numControls; ++i)
    {
        const auto x = (int) columnCentres[i];
        // Sliders span y 16 to 240. Each caption is 16 pixels tall and 112 pixels wide, centred on
        // the column, and sits at y 226 over the slider's lower end.
        sliders[(size_t) i]->setBounds (x - 24, 16, 48, 224);
        captions[(size_t) i]->setBounds (x - 56, 226, 112, 16);
    }
}

juce::Rectangle<float> CabEqCard::thumbBounds (int i) const
{
    auto& slider = *sliders[(size_t) i];
    // p moves the thumb's centre from y 216 at the bottom to y 40 at the top. Example: p 0.5 gives
    // a centre at 216 - 88 = 128, so the 96-pixel image's top is at 80.
    const auto p = (float) juce::jlimit (0.0, 1.0, slider.valueToProportionOfLength (slider.getValue()));
    return { (float) slider.getX() + (float) slider.getWidth() * 0.5f - 48.0f, 216.0f - p * 176.0f - 48.0f, 96.0f, 96.0f };
}

void CabEqCard::paint (juce::Graphics& g)
{
    for (int i = 0; i < numControls; ++i)
    {
        // The UNMUD column uses the red image and the rest use green. A column whose colour image
        // did not load is not drawn at all.
        const auto& colourImage = i == unmudIndex ? redThumb : greenThumb;
        if (! colourImage.isValid())
            continue;
        const auto area = thumbBounds (i);
        const auto target = i == unmudIndex ? unmudEnabled : eqEnabled;
        const auto m = juce::jlimit (0.0f, 1.0f, i == unmudIndex ? unmudLevel : eqLevel);
        // Black is drawn underneath unless the stage is on and fully faded in. The colour image at
        // opacity m then cross-fades over it; at m 0 only black shows.
        if ((! target || m < 0.999f) && blackThumb.isValid())
        {
            g.setOpacity (1.0f);
            g.drawImage (blackThumb, area);
        }
        if (m > 0.0f)
        {
            g.setOpacity (m);
            g.drawImage (colourImage, area);
        }
        g.setOpacity (1.0f);
    }
}

void CabEqCard::applyCaptionAlpha (int index, float level)
{
    auto& caption = *captions[(size_t) index];
    // Example: level 0.5 gives roundToInt (127.5) = 128. The colour is set again only when its
    // alpha differs, and its RGB is kept.
    const auto alpha = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (level * 255.0f));
    const auto current = caption.findColour (juce::Label::textColourId);
    if (current.getAlpha() != alpha)
        caption.setColour (juce::Label::textColourId, current.withAlpha (alpha));
}

void CabEqCard::tick (uiclock::Millis nowMs)
{
    for (auto& label : valueLabels)
        label->tick (nowMs);

    // The clock never reads 0, so a lastTickMs of 0 means no tick yet; the first tick only records
    // the time.
    const auto previous = lastTickMs;
    lastTickMs = nowMs;
    if (previous == 0)
        return;

    // The gap is the wrapped unsigned difference, capped at 100 ms so a stall cannot finish a fade
    // in one jump. step is the gap over 150 ms. Example: a 16 ms gap moves each level by about
    // 0.107.
    const auto dt = juce::jmin ((juce::uint32) 100, (juce::uint32) (nowMs - previous));
    const auto step = juce::jlimit (0.0f, 1.0f, (float) dt / 150.0f);
    // Moves a level toward 0 or 1 by step without passing the target.
    auto approach = [step] (float level, bool on)
    {
        const auto target = on ? 1.0f : 0.0f;
        return level < target ? juce::jmin (target, level + step) : juce::jmax (target, level - step);
    };
    const auto newEq = approach (eqLevel, eqEnabled);
    const auto newUnmud = approach (unmudLevel, unmudEnabled);
    const auto changed = std::abs (newEq - eqLevel) > 0.0001f || std::abs (newUnmud - unmudLevel) > 0.0001f;
    eqLevel = newEq;
    unmudLevel = newUnmud;

    // The card's level decides the captions' alpha, whatever a value label set just now.
    for (int i = 0; i < numControls; ++i)
        applyCaptionAlpha (i, i == unmudIndex ? unmudLevel : eqLevel);
    // Repaints only while a level is still moving.
    if (changed)
        repaint();
}

void CabEqCard::setEqEnabled (bool on)
{
    eqEnabled = on;
    // Before the first tick there is no fade; the level jumps to the new state.
    if (lastTickMs == 0)
        eqLevel = on ? 1.0f : 0.0f;
    for (int i = 0; i < unmudIndex; ++i)
    {
        // Each caption is reset to the full captionColour, replacing whatever colour the label
        // held. The current level's alpha is then applied on top.
        captions[(size_t) i]->setColour (juce::Label::textColourId, captionColour);
        applyCaptionAlpha (i, eqLevel);
    }
}

void CabEqCard::setUnmudEnabled (bool on)
{
    const auto old = unmudEnabled;
    unmudEnabled = on;
    if (lastTickMs == 0)
        unmudLevel = on ? 1.0f : 0.0f;
    else if (on == old)
        return;
    captions[unmudIndex]->setColour (juce::Label::textColourId, captionColour);
    applyCaptionAlpha (unmudIndex, unmudLevel);
}
