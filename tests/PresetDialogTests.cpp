/*
 * Exercises the preset dialogs: showPresetConfirm, showPresetMessage and showPresetNamePrompt each
 * add a ModalOverlay child to the given parent, and that overlay holds the dialog card. DialogRig
 * supplies a 992 by 720 parent, finds the overlay among its children and casts its dialog to the
 * type a test expects. The tests check pixel layout, upper-case captions, keyboard answers, one
 * answer per dialog under repeated clicks, and that the overlay takes clicks meant for what lies
 * behind it. Closing is posted rather than done at once, so tests pump the message loop until the
 * overlay is gone before they show another dialog or count children.
 */
#include "presetbar/PresetDialogs.h"
#include "support/MessageLoop.h"
#include "support/Pixels.h"

#include <gtest/gtest.h>

using namespace Orvane::presets;

namespace
{
struct DialogRig
{
    // The size sets the centring numbers: a 640 by 224 card lands at ((992 - 640) / 2, (720 - 224)
    // / 2) = (176, 248), the bounds checked in the first test.
    DialogRig() { parent.setSize (992, 720); }
    // Any overlay a test leaves open is deleted here; counting down keeps each remaining index
    // valid as deleted children leave the parent.
    ~DialogRig()
    {
        for (int i = parent.getNumChildComponents(); --i >= 0;)
            delete parent.getChildComponent (i);
    }

    // Returns the first overlay child, or nullptr once none is open, which is what the tests poll
    // after an answer.
    ModalOverlay* overlay() const
    {
        for (auto* child : parent.getChildren())
            if (auto* o = dynamic_cast<ModalOverlay*> (child))
                return o;
        return nullptr;
    }

    // Needs an open overlay, since overlay() is dereferenced; a dialog of another type is recorded
    // as a test failure.
    template <typename Dialog>
    Dialog& dialog() const
    {
        auto* d = dynamic_cast<Dialog*> (overlay()->getDialog());
        EXPECT_NE (d, nullptr);
        return *d;
    }

    juce::Component parent;
};

// A key with no text character; modifiers default to none, which is the only case the dialogs
// answer.
juce::KeyPress key (int code, juce::ModifierKeys mods = {}) { return juce::KeyPress (code, mods, 0); }

// Return typed in the name field: the field leaves it, and the window hands a key its focused
// component leaves to the parent, the prompt.
void pressReturnInTheField (OrvNamePrompt& prompt)
{
    const auto returnKey = key (juce::KeyPress::returnKey);
    EXPECT_FALSE (prompt.getTextField().keyPressed (returnKey));
    EXPECT_TRUE (prompt.keyPressed (returnKey));
}
} // namespace

TEST (PresetDialogs, ShowCentredOverADimmedOverlayWithUpperCaseCaptions)
{
    DialogRig rig;
    showPresetConfirm (rig.parent, "Delete Preset", "Sure?", {}, {}, "", "");
    ASSERT_NE (rig.overlay(), nullptr);
    // The overlay spans the whole parent, so it dims and covers everything behind the card.
    EXPECT_EQ (rig.overlay()->getBounds(), rig.parent.getLocalBounds());
    auto& confirm = rig.dialog<OrvConfirm>();
    EXPECT_EQ (confirm.getBounds(), juce::Rectangle<int> (176, 248, 640, 224));
    // Empty captions fall back to OK and CANCEL.
    EXPECT_EQ (confirm.getConfirmButton().getButtonText(), "OK");
    EXPECT_EQ (confirm.getCancelButton().getButtonText(), "CANCEL");
    // Two 128-wide buttons with a 20 px gap take 276 px; (640 - 276) / 2 = 182 puts the first at
    // 182 and the second at 182 + 128 + 20 = 330.
    EXPECT_EQ (confirm.getConfirmButton().getBounds(), juce::Rectangle<int> (182, 170, 128, 32));
    EXPECT_EQ (confirm.getCancelButton().getBounds(), juce::Rectangle<int> (330, 170, 128, 32));

    // Shown while the confirm is still open; the lower-case caption is shown upper-cased.
    showPresetMessage (rig.parent, "Delete Preset", "Factory presets cannot be deleted.", {}, "done");
    // The newest overlay is the last child, above the confirm's.
    auto* message = dynamic_cast<OrvOK*> (dynamic_cast<ModalOverlay*> (rig.parent.getChildren().getLast())->getDialog());
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getButton().getButtonText(), "DONE");
    // A single button is centred alone: (640 - 128) / 2 = 256.
    EXPECT_EQ (message->getButton().getBounds(), juce::Rectangle<int> (256, 170, 128, 32));

    // A parent smaller than the dialog still gets it centred at its own size.
    juce::Component small;
    small.setSize (300, 100);
    showPresetMessage (small, "T", "M", {}, "");
    auto* overlay = dynamic_cast<ModalOverlay*> (small.getChildComponent (0));
    ASSERT_NE (overlay, nullptr);
    // The card keeps its size and goes negative: (300 - 640) / 2 = -170 and (100 - 224) / 2 = -62.
    EXPECT_EQ (overlay->getDialog()->getBounds(), juce::Rectangle<int> (-170, -62, 640, 224));
    // This parent is not the rig's, so its overlay is removed and deleted here.
    small.removeChildComponent (overlay);
    delete overlay;
}

TEST (PresetDialogs, NamePromptTrimsItsTextAndAnswersFromTheKeyboard)
{
    DialogRig rig;
    juce::StringArray answers;
    showPresetNamePrompt (rig.parent, "Save Preset", "Enter a name for the new preset", "My Preset",
                          [&] (const juce::String& name) { answers.add ("save:" + name); }, [&] { answers.add ("cancel"); });
    auto& prompt = rig.dialog<OrvNamePrompt>();
    // The label is inset 12 px each side (640 - 24 = 616), the field 24 px (640 - 48 = 592).
    EXPECT_EQ (prompt.getMessageLabel().getBounds(), juce::Rectangle<int> (12, 65, 616, 16));
    EXPECT_EQ (prompt.getTextField().getBounds(), juce::Rectangle<int> (24, 95, 592, 32));
    EXPECT_EQ (prompt.getSaveButton().getButtonText(), "SAVE");
    EXPECT_EQ (prompt.getTextField().getText(), "My Preset");

    // Leading and trailing spaces on typed text are trimmed before the save callback sees it.
    prompt.getTextField().setText ("   Crunch Lead  ");
    pressReturnInTheField (prompt);
    kestrum::test::runMessageLoopUntil ([&] { return rig.overlay() == nullptr; }, 5000);
    EXPECT_EQ (answers.joinIntoString ("|"), "save:Crunch Lead");
    EXPECT_EQ (rig.overlay(), nullptr) << "closed after the answer";

    showPresetNamePrompt (rig.parent, "Save Preset", "", "x", [&] (const juce::String&) { answers.add ("save"); },
                          [&] { answers.add ("cancel"); });
    // Escape is handled by the field itself and cancels, unlike Return, which the field passes up
    // to the prompt.
    rig.dialog<OrvNamePrompt>().getTextField().keyPressed (key (juce::KeyPress::escapeKey));
    kestrum::test::runMessageLoopUntil ([&] { return rig.overlay() == nullptr; }, 5000);
    // Answers accumulate across both prompts, so the cancel follows the earlier save.
    EXPECT_EQ (answers.joinIntoString ("|"), "save:Crunch Lead|cancel");

    // Kept as offered, the text comes back untouched: " lead2" names a file, not "lead2". Typed
    // over, the same letters are trimmed.
    for (const bool typed : { false, true })
    {
        answers.clear();
        // No cancel callback is given; only the save answer is recorded, wrapped in brackets so
        // spaces show.
        showPresetNamePrompt (rig.parent, "Save Preset", "", " lead2", [&] (const juce::String& name) { answers.add ("[" + name + "]"); }, {});
        if (typed)
            rig.dialog<OrvNamePrompt>().getTextField().setText ("lead2 ");
        pressReturnInTheField (rig.dialog<OrvNamePrompt>());
        kestrum::test::runMessageLoopUntil ([&] { return rig.overlay() == nullptr; }, 5000);
        // Untyped, " lead2" keeps its leading space; typed as "lead2 ", the trailing space is
        // trimmed.
        EXPECT_EQ (answers.joinIntoString ("|"), typed ? "[lead2]" : "[ lead2]");
    }
}

TEST (PresetDialogs, EachDialogAnswersOnceEvenWhenClickedTwiceBeforeItCloses)
{
    DialogRig rig;
    int confirmed = 0, cancelled = 0, saved = 0;
    showPresetConfirm (rig.parent, "Delete Preset", "Sure?", [&] { ++confirmed; }, [&] { ++cancelled; }, "DELETE", "CANCEL");
    auto& confirm = rig.dialog<OrvConfirm>();
    // Both clicks arrive before the posted close has run.
    confirm.getConfirmButton().onClick();
    confirm.getConfirmButton().onClick();
    confirm.getCancelButton().onClick();
    // Return after the answer is still consumed, yet calls nothing.
    EXPECT_TRUE (confirm.keyPressed (key (juce::KeyPress::returnKey)));
    EXPECT_EQ (confirmed, 1);
    EXPECT_EQ (cancelled, 0);

    showPresetNamePrompt (rig.parent, "Save Preset", "", "Take", [&] (const juce::String&) { ++saved; }, {});
    // The confirm's overlay may still be a child, so the prompt is taken from the last one.
    auto& prompt = dynamic_cast<OrvNamePrompt&> (*dynamic_cast<ModalOverlay*> (rig.parent.getChildren().getLast())->getDialog());
    prompt.getSaveButton().onClick();
    prompt.getSaveButton().onClick();
    EXPECT_EQ (saved, 1);

    // Once the loop runs, both posted closes remove their overlays and the parent is left empty.
    kestrum::test::runMessageLoopUntil ([&] { return rig.parent.getNumChildComponents() == 0; }, 5000);
    EXPECT_EQ (rig.parent.getNumChildComponents(), 0);
}

TEST (PresetDialogs, KeysAnswerOnlyWithoutModifiersWhereEscapeCancels)
{
    DialogRig rig;
    int ok = 0, confirmed = 0, cancelled = 0;
    showPresetMessage (rig.parent, "T", "M", [&] { ++ok; }, "");
    auto& message = rig.dialog<OrvOK>();
    // Escape with a modifier and a plain letter are both left unhandled, so nothing is answered.
    EXPECT_FALSE (message.keyPressed (key (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier)));
    EXPECT_FALSE (message.keyPressed (key ('a')));
    EXPECT_EQ (ok, 0);
    // A message has one answer, so plain Escape calls its OK callback.
    EXPECT_TRUE (message.keyPressed (key (juce::KeyPress::escapeKey)));
    EXPECT_EQ (ok, 1);
    kestrum::test::runMessageLoopUntil ([&] { return rig.overlay() == nullptr; }, 5000);

    // This confirm is left open; the rig's destructor deletes its overlay.
    showPresetConfirm (rig.parent, "T", "M", [&] { ++confirmed; }, [&] { ++cancelled; }, "", "");
    auto& confirm = rig.dialog<OrvConfirm>();
    // Ctrl+Escape is ignored; only plain Escape cancels.
    EXPECT_FALSE (confirm.keyPressed (key (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier)));
    EXPECT_TRUE (confirm.keyPressed (key (juce::KeyPress::escapeKey)));
    EXPECT_EQ (cancelled, 1);
    EXPECT_EQ (confirmed, 0);
}

TEST (PresetDialogs, AClickOutsideTheDialogGoesNoFurther)
{
    DialogRig rig;
    // Records mouse-downs so a test can tell whether a click reached the component behind the
    // dialog.
    struct ClickCounter : juce::Component
    {
        void mouseDown (const juce::MouseEvent&) override { ++clicks; }
        int clicks = 0;
    } behind;
    // getComponentAt finds nothing in an invisible component, so the parent must be visible.
    rig.parent.setVisible (true);
    rig.parent.addAndMakeVisible (behind);
    behind.setBounds (rig.parent.getLocalBounds());
    showPresetMessage (rig.parent, "T", "M", {}, "");
    // (10, 10) lies far outside the card at (176, 248), yet hit-testing stops at the overlay, not
    // the component behind it.
    EXPECT_EQ (rig.parent.getComponentAt (10, 10), rig.overlay());
    // The counter lives on the stack, so it is taken out before the rig deletes the remaining
    // children.
    rig.parent.removeChildComponent (&behind);
}

// A notice that names a linked pack, several presets and their cause once ran past the card's
// message area into the OK button at the smallest size. The card grows instead: the message is
// wrapped at its full size, between the title's separator and the button.
TEST (PresetDialogs, ALongMessageGrowsTheCardAndStaysAboveTheButtonAtFullSize)
{
    const juce::String messages[] = {
        "Factory presets cannot be deleted.",
        "The presets of the pack \"Quen Vasker\" were not installed, because its folder is a link. The folder it leads to "
        "was left as it is:\n/home/someone-with-a-long-name/Music/my own presets/a folder elsewhere\n\n"
        "5 factory presets could not be installed in\n/home/someone-with-a-long-name/.config/Orvane/Kestrum/Presets, "
        "because the disk is full:\nFactory/80s Banger.orv, Factory/Rockstar.orv, Factory/Clean Sparkle.orv, and 2 more\n\n"
        "The other 29 factory presets were installed. Your own presets are not affected.",
    };
    for (const auto& text : messages)
    {
        SCOPED_TRACE (text);
        // Built directly, with no overlay or parent, so its own bounds set the image size.
        OrvOK dialog ("Factory Presets", text, {}, "");
        dialog.setTopLeftPosition (0, 0);
        const auto button = dialog.getButton().getBounds();
        const auto image = kestrum::test::snapshot (dialog);

        // Rows of bright message ink below the separator, outside the button.
        juce::Array<juce::Range<int>> rows;
        // Row 58 is where the scan starts, below the title's separator; the 14 px side margins are
        // skipped.
        for (int y = 58; y < image.getHeight(); ++y)
        {
            bool any = false;
            for (int x = 14; x < image.getWidth() - 14 && ! any; ++x)
                any = ! button.contains (x, y) && image.getPixelAt (x, y).getBrightness() > 0.6f;
            // Adjacent bright rows merge into one range; a row without ink ends it, so each range
            // is one line of text.
            if (any && (rows.isEmpty() || rows.getLast().getEnd() != y))
                rows.add ({ y, y + 1 });
            else if (any)
                rows.getReference (rows.size() - 1).setEnd (y + 1);
        }
        ASSERT_FALSE (rows.isEmpty());
        // The last line of text must end at or above the button's top edge.
        EXPECT_LE (rows.getLast().getEnd(), button.getY()) << "the message runs into the button";
        for (int i = 1; i < rows.size(); ++i)
            // 19.2 px apart at the message's size, 14.4 at the smallest; glyph tops vary by a pixel or two.
            EXPECT_GE (rows[i].getStart() - rows[i - 1].getStart(), 17) << "lines set smaller than the message font";
    }
}
