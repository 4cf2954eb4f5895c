// Draws every widget of the editor's look in its main states onto one sheet and writes it, with
// each widget alone, as PNG files into the folder given on the command line.
#include "kit/AdvancedAmpToggleButtonLookAndFeel.h"
#include "kit/CardPainter.h"
#include "kit/EmbeddedFonts.h"
#include "kit/InteractiveSlider.h"
#include "kit/KnobValueLabel.h"
#include "kit/MasterKnobLookAndFeel.h"
#include "kit/OrvGlobalLNF.h"
#include "kit/PresetSelectorButtonLookAndFeel.h"
#include "kit/RandoButtonLookAndFeel.h"
#include "kit/ScopedGlobalLook.h"
#include "kit/TabButton.h"
#include "kit/UiAnimations.h"
#include "kit/UiColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
constexpr float knobStart = -juce::MathConstants<float>::pi * 0.75f;
constexpr float knobEnd = juce::MathConstants<float>::pi * 0.75f;

struct Sheet : juce::Component
{
    Sheet()
    {
        // Knobs step 80 px along y = 40: values 0, 0.35 and 1 at x 20, 100 and 180, then a
        // disabled one at 260, a hovered one at 340 and a 120 px knob at 420, raised to y = 20 so
        // it is centred on the same row.
        int x = 20;
        for (double value : { 0.0, 0.35, 1.0 })
        {
            auto& k = addKnob (value);
            k.setBounds (x, 40, 64, 64);
            x += 80;
        }
        auto& disabled = addKnob (0.6);
        disabled.setEnabled (false);
        disabled.setBounds (x, 40, 64, 64);
        x += 80;
        auto& hovered = addKnob (0.6);
        hovered.setBounds (x, 40, 64, 64);
        hoverFull.push_back (&hovered);
        x += 80;
        auto& big = addKnob (0.8);
        big.setBounds (x, 20, 120, 120);

        // Caption below the third knob, as the value overlay drives it.
        caption.setBounds (180, 106, 64, 22);
        caption.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (caption);
        // knobs[2] is the knob at value 1.0 above the caption; the lambda returns a fixed text,
        // and showValue makes the caption visible in a still snapshot without any drag.
        valueLabel = std::make_unique<KnobValueLabel> (*knobs[2], caption, [] { return juce::String ("-4.5 dB"); },
                                                       true, "OUTPUT");
        valueLabel->showValue();

        // Selectors sit 110 px apart at y = 160, each showing one state or property combination
        // beside the others.
        auto& tuner = addSelector ("TUNER", 20, 160);
        tuner.setToggleState (true, juce::dontSendNotification);
        auto& mono = addSelector ("MO", 130, 160);
        mono.getProperties().set ("suppressToggleOverlay", true);
        mono.setToggleState (true, juce::dontSendNotification);
        auto& left = addSelector ("LEFT", 240, 160);
        left.getProperties().set ("roundTR", false);
        left.getProperties().set ("roundBR", false);
        auto& off = addSelector ("OFF", 350, 160);
        off.setEnabled (false);
        auto& hoveredSelector = addSelector ("HOVER", 460, 160);
        hoverFull.push_back (&hoveredSelector);

        auto& rando = addButton (RandoButtonLookAndFeel::instance(), "RANDO", 20, 220);
        rando.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        rando.setColour (juce::TextButton::textColourOnId, UiColours::cream);
        auto& randoHover = addButton (RandoButtonLookAndFeel::instance(), "RANDO", 130, 220);
        randoHover.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        hoverFull.push_back (&randoHover);

        auto& toggleOn = addButton (AdvancedAmpToggleButtonLookAndFeel::instance(), "BRIGHT", 240, 220);
        toggleOn.setToggleState (true, juce::dontSendNotification);
        addButton (AdvancedAmpToggleButtonLookAndFeel::instance(), "DEEP", 350, 220);
        auto& toggleHover = addButton (AdvancedAmpToggleButtonLookAndFeel::instance(), "FAT", 460, 220);
        hoverFull.push_back (&toggleHover);

        // The second tab is both bypassed and hovered, so one image shows both looks at once.
        for (int i = 0; i < 2; ++i)
        {
            auto tab = std::make_unique<TabButton> (i == 0 ? "amps" : "cabs");
            tab->setImages (makeIcon (juce::Colours::darkgrey), makeIcon (UiColours::accent));
            tab->setBypassed (i == 1);
            tab->setBounds (20 + i * 70, 280, 60, 40);
            addAndMakeVisible (*tab);
            if (i == 1)
                hoverFull.push_back (tab.get());
            tabs.push_back (std::move (tab));
        }

        plainText.setText ("Default font: Gain 0.5 dB", juce::dontSendNotification);
        plainText.setFont (juce::Font (20.0f));
        plainText.setColour (juce::Label::textColourId, UiColours::cream);
        plainText.setBounds (180, 285, 300, 30);
        addAndMakeVisible (plainText);

        setSize (620, 520);
    }

    // valueLabel goes first because it refers to knobs[2] and caption; each look is then detached
    // before the widgets are destroyed, and forgetUiAnimationsUnder drops the fade registrations
    // made for children of this sheet.
    ~Sheet() override
    {
        valueLabel.reset();
        for (auto& k : knobs)
            k->setLookAndFeel (nullptr);
        for (auto& b : buttons)
            b->setLookAndFeel (nullptr);
        forgetUiAnimationsUnder (this);
    }

    // Twelve ticks of 1/60 s give about 0.2 s of fade, with a 17 ms sleep before each so wall time
    // keeps pace with the ticks.
    void hoverEverythingMarked()
    {
        for (auto* c : hoverFull)
            setHoverForced (*c, true);
        // The fades advance by real time, as under the editor's timer.
        for (int i = 0; i < 12; ++i)
        {
            juce::Thread::sleep (17);
            tickHoverFades (1.0f / 60.0f);
        }
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (UiColours::pageBackground);
        auto style = makeDefaultCardStyle();
        style.cornerRadius = 12.0f;
        paintCard (g, { 20.0f, 340.0f, 280.0f, 160.0f }, style);
        paintCard (g, { 320.0f, 340.0f, 280.0f, 160.0f }, makeDefaultCardStyle());
        g.setColour (UiColours::cream);
        g.setFont (makeMontserratBoldFont (16.0f));
        g.drawText ("Card, corner 12", 40, 360, 240, 24, juce::Justification::centredLeft);
        g.setFont (makeJostFont (18.0f));
        g.drawText ("Default card", 340, 360, 240, 24, juce::Justification::centredLeft);
    }

private:
    // A transparent 60 by 40 image with one rounded bar; the tabs get a grey and an accent version
    // as their two images.
    static juce::Image makeIcon (juce::Colour colour)
    {
        juce::Image icon (juce::Image::ARGB, 60, 40, true);
        juce::Graphics g (icon);
        g.setColour (colour);
        g.fillRoundedRectangle (8.0f, 8.0f, 44.0f, 24.0f, 5.0f);
        return icon;
    }

    // The unique_ptr keeps the knob at a fixed address, so the returned reference stays valid when
    // knobs grows.
    InteractiveSlider& addKnob (double value)
    {
        auto knob = std::make_unique<InteractiveSlider>();
        knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob->setRotaryParameters (knobStart, knobEnd, true);
        knob->setRange (0.0, 1.0);
        knob->setValue (value, juce::dontSendNotification);
        knob->setLookAndFeel (&knobLook);
        registerHoverFade (knob.get(), false);
        addAndMakeVisible (*knob);
        knobs.push_back (std::move (knob));
        return *knobs.back();
    }

    juce::TextButton& addSelector (const juce::String& text, int x, int y)
    {
        auto& b = addButton (PresetSelectorButtonLookAndFeel::instance(), text, x, y);
        registerHoverFade (&b, true);
        return b;
    }

    // Every button has the same 100 by 44 size; the caller's look is expected to outlive the
    // button, which the destructor relies on when detaching it.
    juce::TextButton& addButton (juce::LookAndFeel& look, const juce::String& text, int x, int y)
    {
        auto b = std::make_unique<juce::TextButton> (text);
        b->setLookAndFeel (&look);
        b->setBounds (x, y, 100, 44);
        addAndMakeVisible (*b);
        buttons.push_back (std::move (b));
        return *buttons.back();
    }

    MasterKnobLookAndFeel knobLook;
    std::vector<std::unique_ptr<InteractiveSlider>> knobs;
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    std::vector<std::unique_ptr<TabButton>> tabs;
    std::vector<juce::Component*> hoverFull;
    juce::Label caption, plainText;
    std::unique_ptr<KnobValueLabel> valueLabel;
};

// The old file is deleted first because a FileOutputStream on an existing file writes after its
// end; the result is false if the stream could not open or the encoding failed.
bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }

    // The GUI initialiser must exist before any component is made; a relative argument resolves
    // against the working directory.
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    // base is declared before the inner block, so it outlives the sheet, which detaches from it at
    // the end of the block.
    ScopedGlobalLook look;
    Orvane::presets::OrvGlobalLNF base;
    int failures = 0;
    {
        Sheet sheet;
        sheet.setLookAndFeel (&base);
        sheet.hoverEverythingMarked();
        // Scale 2 turns the 620 by 520 sheet into a 1240 by 1040 pixel image.
        const auto image = sheet.createComponentSnapshot (sheet.getLocalBounds(), true, 2.0f);
        failures += writePng (image, folder.getChildFile ("widgets.png")) ? 0 : 1;
        sheet.setLookAndFeel (nullptr);
    }

    // The path is printed even if the write failed; the exit code is 1 then, and 2 for a missing
    // argument.
    std::printf ("%s\n", folder.getChildFile ("widgets.png").getFullPathName().toRawUTF8());
    return failures == 0 ? 0 : 1;
}
