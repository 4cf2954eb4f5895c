/*
 * Builds the editor's modal message dialogs. A translucent card paints the shared card style. A
 * button fades toward the accent colour under the mouse. The OK dialog content lays out brand,
 * title, message and one button. A shared look-and-feel restyles the dialogs' scrollbars, text
 * editors, menus and labels. Every confirmation of the OK dialog, whether a click, submit or
 * cancel, goes through the button's one posted callback. clearLookAndFeelRecursively strips
 * look-and-feels from a whole component tree.
 */
#include "ModalDialogs.h"

#include "kit/CardPainter.h"
#include "kit/EmbeddedFonts.h"
#include "kit/UiColours.h"

OrvDravoDialogCard::OrvDravoDialogCard()
{
    // Not opaque, so the dimmed host shows around the rounded corners.
    setOpaque (false);
}

void OrvDravoDialogCard::paint (juce::Graphics& g)
{
    auto style = makeDefaultCardStyle();
    style.cornerRadius = 12.0f;
    paintCard (g, getLocalBounds().toFloat(), style);
}

//==============================================================================
OrvDialogButton::OrvDialogButton (const juce::String& buttonText, juce::Font f)
    : HoverFadeButton (buttonText), font (f)
{
    // Together with keyPressed returning false, the button never takes keys for itself.
    setWantsKeyboardFocus (false);
}

void OrvDialogButton::paintButton (juce::Graphics& g, bool, bool down)
{
    const auto area = getLocalBounds().toFloat();
    // A press shows the full accent whatever the hover state, with a half-transparent white wash
    // on top.
    const auto mix = down ? 1.0f : getHoverMix();

    g.setColour (UiColours::controlEdge.interpolatedWith (UiColours::accent, mix));
    g.fillRoundedRectangle (area, 12.0f);
    if (down)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 128));
        g.fillRoundedRectangle (area, 12.0f);
    }

    g.setColour (juce::Colours::white);
    g.setFont (font);
    // The final true makes text too wide for the button end in an ellipsis.
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
OrvDravoOkDialogContent::OrvDravoOkDialogContent (juce::String t, juce::String m, std::function<void()> close,
                                                  std::function<void()> ok, juce::String buttonText)
    : title (std::move (t)), message (std::move (m)), onClose (std::move (close)), onOk (std::move (ok)),
      button (buttonText.isEmpty() ? juce::String ("OK") : buttonText, makeMontserratMediumFont (16.0f))
{
    setOpaque (false);

    brandLabel.setText ("Orvane  |", juce::dontSendNotification);
    brandLabel.setJustificationType (juce::Justification::centredLeft);
    brandLabel.setColour (juce::Label::textColourId, UiColours::cream);
    brandLabel.setFont (makeMontserratBoldFont (16.0f));

    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setColour (juce::Label::textColourId, UiColours::cream);
    titleLabel.setFont (makeMontserratMediumFont (16.0f));

    messageLabel.setText (message, juce::dontSendNotification);
    messageLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    messageLabel.setFont (makeMontserratMediumFont (16.0f));

    for (auto* label : { &brandLabel, &titleLabel, &messageLabel })
        addAndMakeVisible (*label);

    // Upper-cased after construction: empty buttonText shows "OK", and any other text shows in
    // capitals.
    button.setButtonText (button.getButtonText().toUpperCase());
    button.setWantsKeyboardFocus (false);
    addAndMakeVisible (button);

    // Posted, so the dialog never deletes itself from inside its own click handling.
    button.onClick = [close = onClose, ok = onOk]
    {
        // The lambda holds its own copies of both callbacks and does not capture this, so the
        // posted call does not read the dialog's members. Either callback may be empty and is then
        // skipped.
        juce::MessageManager::callAsync ([close, ok]
        {
            if (close)
                close();
            if (ok)
                ok();
        });
    };

    // The default size the layout below is worked for.
    setSize (480, 180);
}

void OrvDravoOkDialogContent::resized()
{
    const auto w = getWidth(), h = getHeight();
    // Header strip up to 40 px tall. The labels sit 6 px down in it and are 12 px shorter.
    const auto hh = juce::jmin (h, 40);
    const auto lh = juce::jmax (0, hh - 12);
    const auto iw = juce::jmax (0, w - 24);
    // The brand label is as wide as its text, capped at the inner width. The title takes the rest
    // of the row. At width 480 the inner width is 456.
    const auto bw = juce::jmin ((int) std::ceil (brandLabel.getFont().getStringWidthFloat (brandLabel.getText())), iw);

    brandLabel.setBounds (12, 6, bw, lh);
    titleLabel.setBounds (12 + bw, 6, iw - bw, lh);
    // The message gets 68 px when at least 80 px remain under the header, else what remains less
    // 12, never negative. At 480 x 180 it spans y 46 to 114.
    const auto mh = juce::jmax (0, h - hh < 80 ? h - hh - 12 : 68);
    messageLabel.setBounds (14, hh + 6, juce::jmax (0, w - 28), mh);
    // A centred 128 x 32 button, 54 px above the bottom edge. At 480 x 180 it sits at x 176, y
    // 126.
    button.setBounds ((w - 128) / 2, h - 54, 128, 32);
}

//==============================================================================
OrvDravoDialogLookAndFeel::OrvDravoDialogLookAndFeel() : accent (UiColours::accent) {}

OrvDravoDialogLookAndFeel& OrvDravoDialogLookAndFeel::instance()
{
    // A function-local static: built on the first call, with initialisation the language makes
    // thread-safe.
    static OrvDravoDialogLookAndFeel shared;
    return shared;
}

void OrvDravoDialogLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                               bool vertical, int thumbStart, int thumbSize, bool, bool)
{
    // With no thumb, nothing is painted, not even a track.
    if (thumbSize < 1)
        return;

    // The thumb is inset 2 px on every side, and sizes never go below zero.
    const auto area = vertical ? juce::Rectangle<int> (x + 2, thumbStart + 2, juce::jmax (0, width - 4), juce::jmax (0, thumbSize - 4))
                               : juce::Rectangle<int> (thumbStart + 2, y + 2, juce::jmax (0, thumbSize - 4), juce::jmax (0, height - 4));
    g.setColour (accent.withAlpha ((juce::uint8) 0xcc));
    g.fillRoundedRectangle (area.toFloat(), 3.0f);
}

void OrvDravoDialogLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 12.0f);
}

void OrvDravoDialogLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // The outline shows only while the editor or one of its children has focus.
    if (! editor.hasKeyboardFocus (true))
        return;
    g.setColour (accent);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 12.0f, 2.0f);
}

juce::Font OrvDravoDialogLookAndFeel::getPopupMenuFont()
{
    return makeMontserratMediumFont (18.0f);
}

void OrvDravoDialogLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardHeight,
                                                           int& idealWidth, int& idealHeight)
{
    LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardHeight, idealWidth, idealHeight);
    // Keeps the base class's width and fixes the height: 28 px per item, 10 px per separator.
    idealHeight = isSeparator ? 10 : 28;
}

juce::Font OrvDravoDialogLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return makeMontserratMediumFont (16.0f);
}

juce::Font OrvDravoDialogLookAndFeel::getLabelFont (juce::Label&)
{
    return makeMontserratMediumFont (16.0f);
}

//==============================================================================
void clearLookAndFeelRecursively (juce::Component& component)
{
    // Does nothing (and notifies nobody) where no look-and-feel of its own is set.
    component.setLookAndFeel (nullptr);
    // Recurses into children after the parent, so the whole subtree is visited.
    for (auto* child : component.getChildren())
        clearLookAndFeelRecursively (*child);
}
