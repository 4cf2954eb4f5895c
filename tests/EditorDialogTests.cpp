/*
 * Tests the editor's stack of modal dialogs: each message or OK dialog opens in its own DialogHost
 * above the ones before, the host turns Return and Escape into its content's submit or cancel, and
 * a confirmed dialog closes before its callback runs from a posted message. The window tests type
 * real keys through the X server and check that they reach only the top dialog, that focus passes
 * to the next dialog down and then back to the editor, and that a Return held from before a
 * message opened never answers it. Closing the editor drops the callbacks of dialogs nobody
 * confirmed but still runs one already confirmed.
 */
#include "editor/EditorOverlays.h"
#include "support/EditorBeneath.h"
#include "support/EditorRig.h"
#include "support/FakeKeyboard.h"
#include "support/KeyRepeats.h"

#include <gtest/gtest.h>

using kestrum::test::EditorRig;
using kestrum::test::runMessageLoopUntil;

namespace
{
using DialogHost = KestrumAmpAudioProcessorEditor::DialogHost;

// Used only on hosts opened by showMessage or showOkDialog, whose content the tests expect to be
// the OK dialog content.
OrvDravoOkDialogContent& okContent (DialogHost& host)
{
    return *dynamic_cast<OrvDravoOkDialogContent*> (host.getContent());
}

// A modal content that only takes Return with Ctrl, and counts what the host asks of it.
struct CountingContent : OrvDravoModalContent
{
    // Declining Return is what makes the host want Ctrl with it, as the Ctrl test below shows.
    bool acceptsReturnKey() override { return false; }
    void submit() override { ++submits; }
    void cancel() override { ++cancels; }
    // Read by the test after each key to see which of the two calls the host made.
    int submits = 0, cancels = 0;
};
} // namespace

TEST (EditorDialogs, StackNewestOnTopAndCloseOneAtATimeBeforeItsCallbackRuns)
{
    EditorRig rig;
    auto& editor = rig.open();
    editor.setVisible (true);

    std::vector<juce::String> calls;
    // 99 is never a real dialog count, so it stays only if the second callback never ran.
    size_t openWhenFirstRan = 99;
    editor.showMessage ("First", "one", [&] { calls.push_back ("first"); });
    // Recording the count inside the callback shows whether the upper dialog was already gone when
    // it ran: the test expects 1.
    editor.showMessage ("Second", "two", [&] { calls.push_back ("second"); openWhenFirstRan = editor.openDialogs.size(); });
    ASSERT_EQ (editor.openDialogs.size(), 2u);
    auto* lower = editor.openDialogs[0].get();
    auto* upper = editor.openDialogs[1].get();
    EXPECT_GT (editor.getIndexOfChildComponent (upper), editor.getIndexOfChildComponent (lower));
    // This point lies outside the dialog panels, in the dimmed area, and lands on the upper host.
    EXPECT_EQ (editor.getComponentAt (10, 700), upper) << "the dimmed area swallows clicks";

    // Return on the upper dialog: its click is posted, then the close, then the callback.
    EXPECT_TRUE (upper->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // Nothing has run yet: the click is posted, so only the message loop runs the close and then
    // the callback.
    EXPECT_TRUE (calls.empty());
    runMessageLoopUntil ([&] { return ! calls.empty(); }, 1000);
    ASSERT_EQ (calls, std::vector<juce::String> { "second" });
    EXPECT_EQ (openWhenFirstRan, 1u);
    ASSERT_EQ (editor.openDialogs.size(), 1u);
    EXPECT_EQ (editor.openDialogs[0].get(), lower);

    // Escape confirms too; a key that is neither is left alone.
    EXPECT_FALSE (lower->keyPressed (juce::KeyPress ('x')));
    EXPECT_TRUE (lower->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    runMessageLoopUntil ([&] { return calls.size() == 2; }, 1000);
    EXPECT_EQ (calls.back(), "first");
    EXPECT_TRUE (editor.openDialogs.empty());
    // With both dialogs closed the same point reaches the page beneath again.
    EXPECT_EQ (editor.getComponentAt (10, 700), editor.getPage (1));
}

TEST (EditorDialogs, ButtonTextLayoutAndContentSizes)
{
    EditorRig rig;
    auto& editor = rig.open();

    // An empty text falls back to "OK", and any other text is shown upper-cased.
    const std::pair<const char*, const char*> texts[] = { { "", "OK" }, { "ok", "OK" }, { "Done", "DONE" } };
    for (const auto& [given, shown] : texts)
    {
        editor.showOkDialog ("T", "M", {}, given);
        auto& content = okContent (*editor.openDialogs.back());
        EXPECT_EQ (content.getButton().getButtonText(), shown);
        // The button is centred: 176 + 128 + 176 = 480 across the content.
        EXPECT_EQ (content.getButton().getBounds(), juce::Rectangle<int> (176, 126, 128, 32));
        EXPECT_EQ (content.getMessageLabel().getBounds(), juce::Rectangle<int> (14, 46, 452, 68));
        EXPECT_EQ (content.getTitleLabel().getY(), 6);
        EXPECT_EQ (content.getTitleLabel().getRight(), 468);
    }

    // A content without a size is shown at 640 x 384 in the middle.
    DialogHost host (std::make_unique<juce::Component>());
    host.setBounds (0, 0, 992, 720);
    // Centred in the host: (992 - 640) / 2 = 176 and (720 - 384) / 2 = 168.
    EXPECT_EQ (host.getContent()->getBounds(), juce::Rectangle<int> (176, 168, 640, 384));
    // A plain component is not a modal content, so the host has nothing to send Escape to.
    EXPECT_FALSE (host.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "not a modal content";

    // A host with no content handles no key at all.
    DialogHost empty;
    EXPECT_FALSE (empty.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
}

TEST (EditorDialogs, ReturnNeedsCtrlWhereTheContentDeclinesIt)
{
    auto owned = std::make_unique<CountingContent>();
    auto& content = *owned;
    DialogHost host (std::move (owned));

    // Plain Return is declined, Ctrl with Return submits, and Escape cancels, each exactly once.
    EXPECT_FALSE (host.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (host.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE (host.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (content.submits, 1);
    EXPECT_EQ (content.cancels, 1);
}

TEST (EditorDialogs, ClosingTheEditorDropsUntouchedDialogsButKeepsAConfirmedOnesCallback)
{
    EditorRig rig;
    int untouched = 0, confirmed = 0;

    auto& editor = rig.open();
    editor.showMessage ("A", "untouched", [&] { ++untouched; });
    editor.showMessage ("B", "confirmed", [&] { ++confirmed; });
    // Confirms B as its button would, so its callback is posted but not yet delivered.
    okContent (*editor.openDialogs.back()).getButton().onClick();
    // Destroys the editor while both callbacks would still be waiting in the message queue.
    rig.editor.reset();

    kestrum::test::deliverPostedMessages();
    EXPECT_EQ (untouched, 0);
    EXPECT_EQ (confirmed, 1);
}

TEST (EditorWindow, TypedKeysGoToTheTopDialogAndFocusPassesDownTheStack)
{
    using kestrum::test::typeKey;
    // typeKey takes X keysyms; these two are Escape and Return.
    constexpr unsigned long escape = 0xff1b, returnKey = 0xff0d;

    EditorRig rig;
    auto& editor = rig.openInWindow();
    ASSERT_TRUE (editor.isShowing());
    kestrum::test::focusWindow (editor.getWindowHandle());
    editor.grabKeyboardFocus();
    runMessageLoopUntil ([&] { return editor.hasKeyboardFocus (false); }, 5000);
    ASSERT_TRUE (editor.hasKeyboardFocus (false));

    // With no dialog open, a typed key reaches the editor and switches it to tab 2.
    typeKey ('c');
    EXPECT_TRUE (runMessageLoopUntil ([&] { return editor.currentTab == 2; }, 5000));

    editor.showMessage ("First", "one", {});
    editor.showMessage ("Second", "two", {});
    auto* lower = editor.openDialogs[0].get();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return editor.openDialogs[1]->hasKeyboardFocus (true); }, 5000));

    // Tab stays in the dialog: the Escape after it still answers the dialog, not a control beneath.
    // Keys arrive in order: once the Escape has closed the top dialog, the others were handled too.
    const auto beneath = kestrum::test::EditorBeneath::of (editor);
    kestrum::test::typeKeysADialogMustHold();
    typeKey (escape);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return editor.openDialogs.size() == 1; }, 5000));
    EXPECT_TRUE (kestrum::test::EditorBeneath::of (editor) == beneath) << "a key reached the editor beneath";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return lower->hasKeyboardFocus (true); }, 5000)) << "the remaining dialog takes the keys";

    kestrum::test::typeKeysADialogMustHold();
    typeKey (returnKey);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return editor.openDialogs.empty(); }, 5000));
    EXPECT_TRUE (kestrum::test::EditorBeneath::of (editor) == beneath) << "a key reached the editor beneath";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return editor.hasKeyboardFocus (false); }, 5000));
    typeKey ('s');
    EXPECT_TRUE (runMessageLoopUntil ([&] { return editor.currentTab == 3; }, 5000));
}

// X repeats a held key: a message that opened while Return was held went with the first repeat,
// unseen. Return with Shift or Alt answered it too, and with Ctrl it answered any dialog.
TEST (EditorWindow, TypedKeysAnswerAMessageOnlyWithAPlainReturnPressedWhileItIsOpen)
{
    using kestrum::test::typeKey;
    constexpr unsigned long returnKey = 0xff0d;

    EditorRig rig;
    auto& editor = rig.openInWindow();
    kestrum::test::focusWindow (editor.getWindowHandle());
    editor.grabKeyboardFocus();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return editor.hasKeyboardFocus (false); }, 5000));

    int answers = 0;
    // Return goes down before the message exists, so every repeat that follows belongs to the
    // earlier press.
    kestrum::test::holdKey (returnKey, true);
    ASSERT_TRUE (runMessageLoopUntil ([] { return juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::returnKey); }, 5000));
    kestrum::test::KeyDownsInWindow downs (editor);
    editor.showMessage ("Held", "Return went down before this message.", [&] { ++answers; });
    // Two more key-downs prove repeats of the held key reached the window while the message was
    // open.
    ASSERT_TRUE (downs.waitForMore (2)) << "the X server did not repeat the held key";
    kestrum::test::holdKey (returnKey, false);
    ASSERT_TRUE (runMessageLoopUntil ([] { return ! juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::returnKey); }, 5000));
    ASSERT_EQ (editor.openDialogs.size(), 1u) << "the held key answered the message";
    EXPECT_EQ (answers, 0);

    // Returns with modifiers first: none of them may answer the message.
    kestrum::test::typeReturnsThatAnswerNothing();
    typeKey (returnKey);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return editor.openDialogs.empty() && answers > 0; }, 5000));
    // Delivers anything still posted, so a second answer would show in the count.
    kestrum::test::deliverPostedMessages();
    EXPECT_EQ (answers, 1) << "answered by a key before the plain Return";
}
