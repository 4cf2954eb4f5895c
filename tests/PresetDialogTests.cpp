#include "presetbar/PresetDialogs.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace Orvane::presets;

namespace
{
struct DialogRig
{
    DialogRig() { parent.setSize (992, 720); }
    ~DialogRig()
    {
        for (int i = parent.getNumChildComponents(); --i >= 0;)
            delete parent.getChildComponent (i);
    }

    ModalOverlay* overlay() const
    {
        for (auto* child : parent.getChildren())
            if (auto* o = dynamic_cast<ModalOverlay*> (child))
                return o;
        return nullptr;
    }

    template <typename Dialog>
    Dialog& dialog() const
    {
        auto* d = dynamic_cast<Dialog*> (overlay()->getDialog());
        EXPECT_NE (d, nullptr);
        return *d;
    }

    juce::Component parent;
};

juce::KeyPress key (int code, juce::ModifierKeys mods = {}) { return juce::KeyPress (code, mods, 0); }
} // namespace

TEST (PresetDialogs, ShowCentredOverADimmedOverlayWithUpperCaseCaptions)
{
    DialogRig rig;
    showPresetConfirm (rig.parent, "Delete Preset", "Sure?", {}, {}, "", "");
    ASSERT_NE (rig.overlay(), nullptr);
    EXPECT_EQ (rig.overlay()->getBounds(), rig.parent.getLocalBounds());
    auto& confirm = rig.dialog<OrvConfirm>();
    EXPECT_EQ (confirm.getBounds(), juce::Rectangle<int> (176, 248, 640, 224));
    EXPECT_EQ (confirm.getConfirmButton().getButtonText(), "OK");
    EXPECT_EQ (confirm.getCancelButton().getButtonText(), "CANCEL");
    EXPECT_EQ (confirm.getConfirmButton().getBounds(), juce::Rectangle<int> (182, 170, 128, 32));
    EXPECT_EQ (confirm.getCancelButton().getBounds(), juce::Rectangle<int> (330, 170, 128, 32));

    showPresetMessage (rig.parent, "Delete Preset", "Factory presets cannot be deleted.", {}, "done");
    auto* message = dynamic_cast<OrvOK*> (dynamic_cast<ModalOverlay*> (rig.parent.getChildren().getLast())->getDialog());
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getButton().getButtonText(), "DONE");
    EXPECT_EQ (message->getButton().getBounds(), juce::Rectangle<int> (256, 170, 128, 32));

    // A parent smaller than the dialog still gets it centred at its own size.
    juce::Component small;
    small.setSize (300, 100);
    showPresetMessage (small, "T", "M", {}, "");
    auto* overlay = dynamic_cast<ModalOverlay*> (small.getChildComponent (0));
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getDialog()->getBounds(), juce::Rectangle<int> (-170, -62, 640, 224));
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
    EXPECT_EQ (prompt.getMessageLabel().getBounds(), juce::Rectangle<int> (12, 65, 616, 16));
    EXPECT_EQ (prompt.getTextField().getBounds(), juce::Rectangle<int> (24, 95, 592, 32));
    EXPECT_EQ (prompt.getSaveButton().getButtonText(), "SAVE");
    EXPECT_EQ (prompt.getTextField().getText(), "My Preset");

    prompt.getTextField().setText ("   Crunch Lead  ");
    prompt.getTextField().keyPressed (key (juce::KeyPress::returnKey));
    kestrum::test::runMessageLoopUntil ([&] { return rig.overlay() == nullptr; }, 5000);
    EXPECT_EQ (answers.joinIntoString ("|"), "save:Crunch Lead");
    EXPECT_EQ (rig.overlay(), nullptr) << "closed after the answer";

    showPresetNamePrompt (rig.parent, "Save Preset", "", "x", [&] (const juce::String&) { answers.add ("save"); },
                          [&] { answers.add ("cancel"); });
    rig.dialog<OrvNamePrompt>().getTextField().keyPressed (key (juce::KeyPress::escapeKey));
    kestrum::test::runMessageLoopUntil ([&] { return rig.overlay() == nullptr; }, 5000);
    EXPECT_EQ (answers.joinIntoString ("|"), "save:Crunch Lead|cancel");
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
    EXPECT_TRUE (confirm.keyPressed (key (juce::KeyPress::returnKey)));
    EXPECT_EQ (confirmed, 1);
    EXPECT_EQ (cancelled, 0);

    showPresetNamePrompt (rig.parent, "Save Preset", "", "Take", [&] (const juce::String&) { ++saved; }, {});
    auto& prompt = dynamic_cast<OrvNamePrompt&> (*dynamic_cast<ModalOverlay*> (rig.parent.getChildren().getLast())->getDialog());
    prompt.getSaveButton().onClick();
    prompt.getSaveButton().onClick();
    EXPECT_EQ (saved, 1);

    kestrum::test::runMessageLoopUntil ([&] { return rig.parent.getNumChildComponents() == 0; }, 5000);
    EXPECT_EQ (rig.parent.getNumChildComponents(), 0);
}

TEST (PresetDialogs, KeysAnswerOnlyWithoutModifiersWhereEscapeCancels)
{
    DialogRig rig;
    int ok = 0, confirmed = 0, cancelled = 0;
    showPresetMessage (rig.parent, "T", "M", [&] { ++ok; }, "");
    auto& message = rig.dialog<OrvOK>();
    EXPECT_FALSE (message.keyPressed (key (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier)));
    EXPECT_FALSE (message.keyPressed (key ('a')));
    EXPECT_EQ (ok, 0);
    EXPECT_TRUE (message.keyPressed (key (juce::KeyPress::escapeKey)));
    EXPECT_EQ (ok, 1);
    kestrum::test::runMessageLoopUntil ([&] { return rig.overlay() == nullptr; }, 5000);

    showPresetConfirm (rig.parent, "T", "M", [&] { ++confirmed; }, [&] { ++cancelled; }, "", "");
    auto& confirm = rig.dialog<OrvConfirm>();
    EXPECT_FALSE (confirm.keyPressed (key (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier)));
    EXPECT_TRUE (confirm.keyPressed (key (juce::KeyPress::escapeKey)));
    EXPECT_EQ (cancelled, 1);
    EXPECT_EQ (confirmed, 0);
}

TEST (PresetDialogs, AClickOutsideTheDialogGoesNoFurther)
{
    DialogRig rig;
    struct ClickCounter : juce::Component
    {
        void mouseDown (const juce::MouseEvent&) override { ++clicks; }
        int clicks = 0;
    } behind;
    rig.parent.setVisible (true);
    rig.parent.addAndMakeVisible (behind);
    behind.setBounds (rig.parent.getLocalBounds());
    showPresetMessage (rig.parent, "T", "M", {}, "");
    EXPECT_EQ (rig.parent.getComponentAt (10, 10), rig.overlay());
    rig.parent.removeChildComponent (&behind);
}
