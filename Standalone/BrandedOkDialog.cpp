/*
 * Draws and drives the standalone's OK message box. A startup look-and-feel paints the OK button
 * as a rounded dark fill that blends towards pink by a hover value. That value is kept in the
 * button's own properties and read back at paint time. The dialog lays out a centred card and
 * wraps the message, then calls onClose on a click, on Return or on Escape. resized works out the
 * layout in three passes so the card's height follows the wrapped message, and paint and the
 * button's bounds both use the layout it stores.
 */
#include "BrandedOkDialog.h"

#include "kit/EmbeddedFonts.h"
#include "StandaloneLook.h"

using namespace juce;

namespace orvStandaloneStartup
{
namespace
{
// Keys into the component's property set: the first holds the animator object, the second the fade
// value that getStartupHoverAlpha reads back.
constexpr const char* animatorProperty = "orv_startup_hover_animator";
constexpr const char* alphaProperty = "orv_startup_hover_alpha";

float smoothStep (float t) { return t * t * (3.0f - 2.0f * t); }
} // namespace

void attachStartupHoverAnimator (Component& component)
{
    // A second call on the same component keeps the animator already stored, so attaching twice
    // neither replaces nor adds one.
    if (! component.getProperties().contains (animatorProperty))
        component.getProperties().set (animatorProperty,
                                       var (new kestrum_standalone::HoverAnimatorHolder (component, alphaProperty, smoothStep)));
}

float getStartupHoverAlpha (Component& component)
{
    // Only the component itself and its direct parent are checked; a disabled grandparent does not
    // suppress the hover.
    const auto* parent = component.getParentComponent();
    if (! component.isEnabled() || (parent != nullptr && ! parent->isEnabled()))
        return 0.0f;
    // A stored fade value is clamped to 0..1; without one the answer is all or nothing, and
    // isMouseOver (true) also counts the pointer being over a child.
    if (const auto* value = component.getProperties().getVarPointer (alphaProperty))
        return jlimit (0.0f, 1.0f, (float) (double) *value);
    return component.isMouseOver (true) ? 1.0f : 0.0f;
}

Font StartupButtonLookAndFeel::getTextButtonFont (TextButton&, int) { return makeMontserratMediumFont (16.0f); }

void StartupButtonLookAndFeel::drawButtonBackground (Graphics& g, Button& button, const Colour&, bool, bool down)
{
    // h blends the fill linearly: 0 gives the dark grey, 1 the pink, and 0.5 the colour halfway
    // between them.
    const auto h = jlimit (0.0f, 1.0f, getStartupHoverAlpha (button));
    const auto shape = button.getLocalBounds().toFloat();
    g.setColour (Colour::fromString ("FF2D2D2D").interpolatedWith (Colour::fromString ("FFD368AC"), h));
    g.fillRoundedRectangle (shape, 12.0f);
    // A press lays white at alpha 0x80 (128 of 255) over the blended fill, so the press shows at
    // any hover amount.
    if (down)
    {
        g.setColour (Colours::white.withAlpha ((uint8) 0x80));
        g.fillRoundedRectangle (shape, 12.0f);
    }
}

// Highlight and press states are ignored here; only the background reacts to them, and the font
// matches getTextButtonFont.
void StartupButtonLookAndFeel::drawButtonText (Graphics& g, TextButton& button, bool, bool)
{
    g.setColour (Colours::white);
    g.setFont (makeMontserratMediumFont (16.0f));
    g.drawText (button.getButtonText(), button.getLocalBounds(), Justification::centred, false);
}

BrandedOkDialog::BrandedOkDialog (const String& titleText, const String& messageText, std::function<void()> closeCallback)
    : title (titleText), message (messageText), onClose (std::move (closeCallback))
{
    setOpaque (false);
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    addAndMakeVisible (okButton);
    okButton.setWantsKeyboardFocus (false); // shows no focus: the dialog itself takes the keys
    okButton.setLookAndFeel (&buttonLookAndFeel);
    attachStartupHoverAnimator (okButton);
    // The click only reports to the owner; the dialog stays on screen until the owner removes it.
    okButton.onClick = [this] { if (onClose) onClose(); };
}

// The button's look-and-feel pointer to the member object is cleared before the members are torn
// down.
BrandedOkDialog::~BrandedOkDialog() { okButton.setLookAndFeel (nullptr); }

// Example at 800×600 with no message height: cw = 480, usual = 190, ch = 190, card at (160, 205).
// With messageHeight 100 the card grows by 100 − 50 to 240, and is capped at h − 32 = 568.
BrandedOkDialog::Layout BrandedOkDialog::layoutFor (int w, int h, int messageHeight)
{
    // On a window narrower than 324 px the card stays 260 wide and cx goes negative, so the card
    // overflows both sides.
    const auto cw = jlimit (260, 480, w - 64);
    const auto usual = jlimit (156, 190, h - 64);
    // usual − 140 is the message area a card of the usual height leaves (ch − 48 − 58 − 34), so
    // only the excess beyond it makes the card taller.
    const auto ch = jmin (usual + jmax (0, messageHeight - (usual - 140)), jmax (usual, h - 32));
    const auto cx = (w - cw) / 2, cy = (h - ch) / 2;

    Layout layout;
    layout.card = { cx, cy, cw, ch };
    // The content area is inset 32 px at the sides and 24 px top and bottom; the jmin and jmax
    // guards keep every height non-negative on tiny cards.
    auto inner = Rectangle<int> (cx + 32, cy + 24, jmax (0, cw - 64), jmax (0, ch - 48));
    inner.removeFromBottom (jmin (58, inner.getHeight()));
    layout.title = inner.removeFromTop (jmin (34, inner.getHeight()));
    layout.message = inner;
    // The 128×32 button is centred horizontally with its top 48 px above the card's bottom,
    // leaving 16 px below it.
    layout.okButton = { cx + cw / 2 - 64, cy + ch - 48, 128, 32 };
    return layout;
}

void BrandedOkDialog::paint (Graphics& g)
{
    const auto card = layout.card.toFloat();

    // The whole component is dimmed with black at alpha 0x94 (148 of 255), which is what covers
    // and blocks the content behind it.
    g.fillAll (Colours::black.withAlpha ((uint8) 0x94));
    g.setGradientFill (ColourGradient (Colour::fromString ("FF202020"), card.getX(), card.getY(),
                                       Colour::fromString ("FF050505"), card.getX(), card.getBottom(), false));
    g.fillRoundedRectangle (card, 12.0f);
    g.setColour (Colours::white.withAlpha ((uint8) 0x21));
    // The 1 px border is inset by half a pixel so the stroke lands on whole pixels inside the
    // card.
    g.drawRoundedRectangle (card.getX() + 0.5f, card.getY() + 0.5f, jmax (0.0f, card.getWidth() - 1.0f),
                            jmax (0.0f, card.getHeight() - 1.0f), 12.0f, 1.0f);

    g.setColour (Colours::white);
    g.setFont (makeMontserratBoldFont (17.0f));
    // The title may take up to two lines, fitted into its 34 px strip.
    g.drawFittedText (title, layout.title, Justification::centred, 2);
    g.setColour (Colours::white.withAlpha ((uint8) 0xEB));
    drawWrappedMessage (g, wrapped, layout.message.toFloat());
}

bool BrandedOkDialog::keyPressed (const KeyPress& key)
{
    // When keepTabInside reports it handled the key, nothing else runs for it.
    if (dialoglayers::keepTabInside (*this, key))
        return true;
    const auto mods = key.getModifiers();
    const auto plain = ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
    // Modified keys and keys other than Return and Escape return false, so they pass on to the
    // parents.
    if (! plain || (key.getKeyCode() != KeyPress::returnKey && key.getKeyCode() != KeyPress::escapeKey))
        return false;
    // Escape always closes; Return closes only when returnKeyGate.answers accepts it, the gate
    // being fed by keyStateChanged. Both keys are consumed even with no onClose set.
    if ((key.getKeyCode() == KeyPress::escapeKey || returnKeyGate.answers (key)) && onClose)
        onClose();
    return true;
}

bool BrandedOkDialog::keyStateChanged (bool isKeyDown)
{
    // It returns false so that key-state changes still reach other listeners.
    returnKeyGate.keyStateChanged (isKeyDown);
    return false;
}

void BrandedOkDialog::resized()
{
    // Wrapped at full size when the card can grow to hold it; only a message taller than the
    // tallest card is set smaller. Squeezing a line sideways would make a path unreadable.
    const auto width = (float) layoutFor (getWidth(), getHeight()).message.getWidth();
    // Passing the full height as messageHeight gives the tallest card possible, and its message
    // height is the most room a message can get.
    const auto room = (float) layoutFor (getWidth(), getHeight(), getHeight()).message.getHeight();
    wrapped = fitMessage (message, makeMontserratMediumFont (15.0f), width, room, 11.0f);
    // The final card is sized for the wrapped height, rounded up to whole pixels.
    layout = layoutFor (getWidth(), getHeight(), (int) std::ceil (wrapped.height()));
    okButton.setBounds (layout.okButton);
}
} // namespace orvStandaloneStartup
