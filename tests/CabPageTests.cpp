#include "dsp/FactoryIRCatalogue.h"
#include "editor/EditorOverlays.h"
#include "pages/CabView.h"
#include "pages/SharedMenuPopup.h"
#include "support/ComponentSearch.h"
#include "support/EditorRig.h"
#include "support/FakeMouse.h"
#include "support/GestureCounter.h"
#include "support/TestWavFiles.h"
#include "support/UserIRBanks.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>

using kestrum::test::EditorRig;
using kestrum::test::findDescendant;
using kestrum::test::installNamedBank;
using kestrum::test::runMessageLoopUntil;

namespace
{
CabView& cabPage (KestrumAmpAudioProcessorEditor& editor) { return editor.getCabPage(); }

int factoryCount() { return juce::jmax (1, (int) getFactoryIRList().size()); }

// A temporary folder of short impulse responses, removed at the end of the test.
struct IRFolder
{
    explicit IRFolder (int count, int length = 256, juce::StringArray names = {})
    {
        folder.createDirectory();
        for (int i = 0; i < count; ++i)
            kestrum::test::writeDecayWav (folder.getChildFile ("ir" + juce::String (i).paddedLeft ('0', 3) + ".wav"), length);
        for (const auto& name : names)
            kestrum::test::writeDecayWav (folder.getChildFile (name), length);
    }
    ~IRFolder() { folder.deleteRecursively(); }
    juce::File folder = juce::File::createTempFile ("kestrum-irs");
};

// JUCE's own file browser of an open impulse-response chooser, as a window on the desktop.
juce::FileChooserDialogBox* findChooserDialog()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            return dialog;
    return nullptr;
}

juce::TextButton* dialogButton (juce::Component& dialog, const juce::String& text)
{
    return findDescendant<juce::TextButton> (dialog, [&] (juce::TextButton& b) { return b.getButtonText() == text; });
}

struct CabRig : EditorRig
{
    CabRig()
    {
        processor.stateWasSet = true; // no default preset load in the middle of a test
        open();
        editor->showTab (2);
        kestrum::test::deliverPostedMessages(); // the selectors' own async box notifications
    }
    CabView& page() { return cabPage (*editor); }
};
} // namespace

TEST (CabSelectorTest, FactoryStepsWrapAndWriteTheIndexParameter)
{
    ASSERT_GE (factoryCount(), 2);
    CabRig rig;
    auto& selector = rig.page().getSelector (1);
    selector.selectFactoryCab (1);
    runMessageLoopUntil ([&] { return rig.value ("cab1Index") == 1.0f; }, 5000);
    EXPECT_EQ (rig.value ("cab1Index"), 1.0f);

    selector.stepBackward();
    runMessageLoopUntil ([&] { return rig.value ("cab1Index") == (float) factoryCount(); }, 5000);
    EXPECT_EQ (selector.getSelectedIndex(), factoryCount());
    EXPECT_EQ (rig.value ("cab1Index"), (float) factoryCount());
    selector.stepForward();
    runMessageLoopUntil ([&] { return rig.value ("cab1Index") == 1.0f; }, 5000);
    EXPECT_EQ (rig.value ("cab1Index"), 1.0f);

    // A host change of the index reaches the field (one item per catalogue entry).
    rig.setParameter ("cab1Index", 2.0f);
    runMessageLoopUntil ([&] { return selector.getSelectedIndex() == 2; }, 5000);
    EXPECT_EQ (selector.getSelectedIndex(), 2);
    EXPECT_EQ (selector.getBox().getNumItems(), factoryCount());
}

TEST (CabSelectorTest, UserModeStepsTheBankAndReloadFactoryLandsOnEntryOne)
{
    CabRig rig;
    auto& selector = rig.page().getSelector (2);
    installNamedBank (rig.processor, { "Alpha", juce::String::fromUTF8 ("Beta \xc2\xa0\t Two"), "Gamma" });
    selector.selectUserCab (2);
    EXPECT_EQ (selector.getMode(), CabSelector::userMode);
    EXPECT_EQ (selector.getBox().getText(), "User: Beta Two");
    EXPECT_EQ (rig.processor.getUserIRIndex (2), 2);

    selector.stepForward();
    selector.stepForward();
    EXPECT_EQ (selector.getSelectedIndex(), 1);
    selector.stepBackward();
    EXPECT_EQ (selector.getSelectedIndex(), 3);

    selector.setSourceMode (CabSelector::factoryMode);
    runMessageLoopUntil ([&] { return rig.value ("cab2Index") == 1.0f; }, 5000);
    EXPECT_EQ (selector.getMode(), CabSelector::factoryMode);
    EXPECT_EQ (rig.value ("cab2Index"), 1.0f);
    EXPECT_EQ (rig.processor.getUserIRIndex (2), 0);

    // An empty bank: user mode falls back to factory, stepping in user mode only flashes.
    installNamedBank (rig.processor, {});
    selector.setSourceMode (CabSelector::userMode);
    EXPECT_EQ (selector.getMode(), CabSelector::factoryMode);
}

TEST (CabSelectorTest, TrimCabNameFoldsEveryKindOfSpace)
{
    EXPECT_EQ (trimCabName (juce::String::fromUTF8 ("  a \t\xc2\xa0 b\xe2\x80\xaf")), "a b");
    EXPECT_EQ (trimCabName ({}), "");
    EXPECT_EQ (trimCabName ("x"), "x");
}

TEST (CabSelectorTest, CabinetMenuListsTheModesRowsAndClosesOnlyItsOwnWindowsMenu)
{
    CabRig rig;
    auto& selector = rig.page().getSelector (1);
    selector.selectFactoryCab (1);
    runMessageLoopUntil ([&] { return rig.value ("cab1Index") == 1.0f; }, 5000);

    selector.showCabMenu();
    auto* box = Orvane::presets::findSharedMenuPopup (*rig.editor);
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (selector.isMenuOpen());
    selector.showCabMenu(); // already open: nothing
    EXPECT_EQ (Orvane::presets::findSharedMenuPopup (*rig.editor), box);

    auto* content = box->getChildComponent (0);
    ASSERT_NE (content, nullptr);
    auto* model = dynamic_cast<juce::ListBoxModel*> (content);
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (model->getNumRows(), 3 + factoryCount());
    EXPECT_EQ (content->getWidth(), 320);
    EXPECT_EQ (content->getHeight(), 28 * juce::jmin (15, 3 + factoryCount()) + 8);

    Orvane::presets::dismissSharedMenuPopup (*rig.editor);
    runMessageLoopUntil ([&] { return Orvane::presets::findSharedMenuPopup (*rig.editor) == nullptr && ! selector.isMenuOpen(); }, 5000);
    EXPECT_EQ (Orvane::presets::findSharedMenuPopup (*rig.editor), nullptr);
    EXPECT_FALSE (selector.isMenuOpen());

    // A second editor (another plug-in instance) keeps its menu when the first closes its own.
    EditorRig other;
    other.processor.stateWasSet = true;
    other.open();
    cabPage (*other.editor).getSelector (2).showCabMenu();
    EXPECT_NE (Orvane::presets::findSharedMenuPopup (*other.editor), nullptr);
    Orvane::presets::dismissSharedMenuPopup (*rig.editor); // closes synchronously, only its own
    EXPECT_NE (Orvane::presets::findSharedMenuPopup (*other.editor), nullptr);
    EXPECT_TRUE (cabPage (*other.editor).getSelector (2).isMenuOpen());
}

// The menu's rows are its two commands, a separator, then the cabinets; fifteen show at once. It
// opens scrolled so the row before the current cabinet is the last in view once that cabinet lies
// past the first screen: from the eleventh factory cabinet, from the third user entry.
TEST (CabSelectorTest, CabinetMenuOpensScrolledToTheCurrentCabinet)
{
    CabRig rig;
    auto& selector = rig.page().getSelector (1);
    juce::StringArray names;
    for (int i = 1; i <= 30; ++i)
        names.add ("Entry " + juce::String (i));
    installNamedBank (rig.processor, names);
    ASSERT_GE (factoryCount(), 20);

    const struct { bool user; int cabinet; int firstRowInView; } cases[] = {
        { false, 1, 0 }, { false, 11, 0 }, { false, 14, 1 }, { false, 20, 7 },
        { true, 1, 0 }, { true, 13, 0 }, { true, 14, 1 }, { true, 25, 12 }, { true, 30, 17 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.user ? "user " : "factory ") + juce::String (c.cabinet));
        if (c.user)
            selector.selectUserCab (c.cabinet);
        else
            selector.selectFactoryCab (c.cabinet);
        runMessageLoopUntil ([&] { return selector.getSelectedIndex() == c.cabinet; }, 2000);
        ASSERT_EQ (selector.getSelectedIndex(), c.cabinet);

        selector.showCabMenu();
        auto* box = Orvane::presets::findSharedMenuPopup (*rig.editor);
        ASSERT_NE (box, nullptr);
        auto* list = findDescendant<juce::ListBox> (*box);
        ASSERT_NE (list, nullptr);
        EXPECT_EQ (list->getViewport()->getViewPositionY() / list->getRowHeight(), c.firstRowInView);

        Orvane::presets::dismissSharedMenuPopup (*rig.editor);
        runMessageLoopUntil ([&] { return ! selector.isMenuOpen(); }, 2000);
        ASSERT_FALSE (selector.isMenuOpen());
    }
}

TEST (SharedMenu, SizeFollowsRowsAndTarget)
{
    Orvane::presets::SharedMenuRequest request;
    request.targetArea = { 0, 0, 100, 20 };
    request.items.resize (4);
    EXPECT_EQ (Orvane::presets::sharedMenuPopupSize (request), juce::Rectangle<int> (0, 0, 220, 120));
    request.items.resize (40);
    request.targetArea = { 0, 0, 320, 20 };
    EXPECT_EQ (Orvane::presets::sharedMenuPopupSize (request), juce::Rectangle<int> (0, 0, 320, 428));
    request.rowHeight = 20;
    EXPECT_EQ (Orvane::presets::sharedMenuPopupSize (request).getHeight(), 20 * 15 + 8);
}

TEST (CabSelectorTest, LoadingUserFilesSwitchesThisSelectorAndResyncsTheOther)
{
    CabRig rig;
    auto folder = juce::File::createTempFile ("kestrum-cab-load");
    folder.createDirectory();
    const auto bass = kestrum::test::writeDecayWav (folder.getChildFile ("Bass.wav"));
    kestrum::test::writeDecayWav (folder.getChildFile ("air.wav"));
    kestrum::test::writeDecayWav (folder.getChildFile ("Crunch.wav"));

    // Cabinet 2 plays "Zed" of an old bank, over its built-in cabinet 5; the new bank has no such file.
    installNamedBank (rig.processor, { "Alpha", "Zed" });
    auto& cab1 = rig.page().getSelector (1);
    auto& cab2 = rig.page().getSelector (2);
    ASSERT_GE (factoryCount(), 5);
    rig.setParameter ("cab2Index", 5.0f);
    cab2.selectUserCab (2);
    // Cabinet 1 plays "Alpha", which the new bank holds under a new number.
    cab1.selectUserCab (1);
    installNamedBank (rig.processor, { "Alpha", "Zed" });

    cab1.startUserIRLoad ({ juce::File (bass) });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return rig.processor.getUserIRNames().size() == 3; }, 5000));
    runMessageLoopUntil ([&] { return cab1.getBox().getText() == "User: Bass" && cab2.getMode() == CabSelector::factoryMode; }, 5000);
    EXPECT_EQ (rig.processor.getUserIRNames(), juce::StringArray ({ "Bass", "Crunch", "air" }));
    EXPECT_EQ (cab1.getMode(), CabSelector::userMode);
    EXPECT_EQ (cab1.getSelectedIndex(), 1);
    EXPECT_EQ (cab1.getBox().getText(), "User: Bass");
    // The other selector no longer names a response the bank lost: it goes back to its own
    // built-in cabinet.
    EXPECT_EQ (cab2.getMode(), CabSelector::factoryMode);
    EXPECT_EQ (rig.processor.getUserIRIndex (2), 0);
    EXPECT_EQ (cab2.getSelectedIndex(), 5);
    EXPECT_EQ (rig.value ("cab2Index"), 5.0f);
    folder.deleteRecursively();
}

TEST (CabSelectorTest, DestroyingTheEditorMidLoadIsSafe)
{
    auto folder = juce::File::createTempFile ("kestrum-cab-midload");
    folder.createDirectory();
    for (int i = 0; i < 40; ++i)
        kestrum::test::writeDecayWav (folder.getChildFile ("ir" + juce::String (i) + ".wav"), 4096);
    {
        CabRig rig;
        rig.page().getSelector (1).startUserIRLoad ({ folder });
        rig.editor.reset(); // the selector hands its thread to the processor
        // Once the thread has ended and what it posted has run, no late report can load anything.
        ASSERT_TRUE (runMessageLoopUntil ([&]
        {
            rig.processor.reapFinishedLoaders(); // no selector is left to reap it
            return rig.processor.getRetiredLoaderCount() == 0;
        }, 10000));
        ASSERT_TRUE (kestrum::test::deliverPostedMessages());
        EXPECT_TRUE (rig.processor.getUserIRNames().isEmpty());
    }
    folder.deleteRecursively();
}

// The page knows the editor only as a host of messages: a failed load still reaches its dialog.
TEST (CabSelectorTest, AFolderWithoutResponsesIsReportedInTheEditorsDialog)
{
    CabRig rig;
    auto folder = juce::File::createTempFile ("kestrum-cab-empty");
    folder.createDirectory();
    folder.getChildFile ("notes.txt").replaceWithText ("no responses here");

    rig.page().getSelector (1).startUserIRLoad ({ folder });
    ASSERT_EQ (rig.editor->openDialogs.size(), 1u);
    auto* content = dynamic_cast<OrvDravoOkDialogContent*> (rig.editor->openDialogs[0]->getContent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getTitleLabel().getText(), "User IRs");
    EXPECT_TRUE (content->getMessageLabel().getText().startsWith ("No valid cabs could be loaded from "));
    folder.deleteRecursively();
}

TEST (CabPage, BlendTextAndDisplay)
{
    const struct { float blend; const char* text; } cases[] = { { 0.0f, "100% CAB 1" }, { 1.0f, "100% CAB 2" }, { 0.25f, "75% / 25%" }, { 0.5f, "50% / 50%" } };
    for (const auto& c : cases)
        EXPECT_EQ (CabView::blendText (c.blend), c.text);

    CabRig rig;
    auto& page = rig.page();
    rig.setParameter ("cabBlend", 0.3f);
    rig.setParameter ("cab2On", 0.0f);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! page.getBlendSlider().isEnabled(); }, 2000));
    EXPECT_EQ (page.getBlendSlider().getValue(), 0.0);
    // A host or preset change of the power does not move the stored blend.
    EXPECT_FLOAT_EQ (rig.value ("cabBlend"), 0.3f);
    rig.setParameter ("cab2On", 1.0f);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return page.getBlendSlider().isEnabled(); }, 2000));
    EXPECT_NEAR (page.getBlendSlider().getValue(), 0.3, 1e-6);
}

TEST (CabPage, BlendHoldFollowsTheUsersPowerClicksOnly)
{
    CabRig rig;
    auto& page = rig.page();
    rig.setParameter ("cabBlend", 0.3f);
    runMessageLoopUntil ([&] { return std::abs (page.getBlendSlider().getValue() - 0.3) < 1e-4; }, 5000);

    page.getPowerButton (1).triggerClick(); // user switches cabinet 1 off
    runMessageLoopUntil ([&] { return rig.value ("cab1On") < 0.5f && std::abs (rig.value ("cabBlend") - 1.0f) < 1e-4f; }, 5000);
    EXPECT_LT (rig.value ("cab1On"), 0.5f);
    EXPECT_FLOAT_EQ (rig.value ("cabBlend"), 1.0f);
    page.getPowerButton (1).triggerClick(); // and on again: the blend comes back
    runMessageLoopUntil ([&] { return std::abs (rig.value ("cabBlend") - 0.3f) < 1e-4f; }, 5000);
    EXPECT_NEAR (rig.value ("cabBlend"), 0.3f, 1e-4f);

    // A preset brings cabinet 1 off with its own blend, then one with both on and 0.8: kept.
    rig.setParameter ("cab1On", 0.0f);
    rig.setParameter ("cabBlend", 0.6f);
    runMessageLoopUntil ([&] { return ! page.getBlendSlider().isEnabled(); }, 5000);
    rig.setParameter ("cab1On", 1.0f);
    rig.setParameter ("cabBlend", 0.8f);
    runMessageLoopUntil ([&] { return page.getBlendSlider().isEnabled(); }, 5000);
    EXPECT_NEAR (rig.value ("cabBlend"), 0.8f, 1e-4f);
    page.applyBlendHold(); // an explicit call after a restore writes nothing either
    EXPECT_NEAR (rig.value ("cabBlend"), 0.8f, 1e-4f);
}

TEST (CabPage, RandomPicksAvoidTheCurrentAndTheOtherPick)
{
    EXPECT_FALSE (pickRandomIndex (1, 1, -1).has_value());
    EXPECT_FALSE (pickRandomIndex (0, 1, -1).has_value());
    EXPECT_EQ (pickRandomIndex (2, 1, -1), 2);
    EXPECT_EQ (pickRandomIndex (2, 1, 2), 2); // falls back to excluding only its own
    std::set<int> seen;
    for (int i = 0; i < 400; ++i)
    {
        const auto r = pickRandomIndex (5, 2, 4);
        ASSERT_TRUE (r.has_value());
        EXPECT_NE (*r, 2);
        EXPECT_NE (*r, 4);
        seen.insert (*r);
    }
    EXPECT_EQ (seen, (std::set<int> { 1, 3, 5 }));

    CabRig rig;
    auto& page = rig.page();
    page.getSelector (1).selectFactoryCab (1);
    page.getSelector (2).selectFactoryCab (1);
    runMessageLoopUntil ([&] { return rig.value ("cab1Index") == 1.0f && rig.value ("cab2Index") == 1.0f; }, 5000);
    page.randomiseCabs();
    runMessageLoopUntil ([&] { return rig.value ("cab1Index") != 1.0f && rig.value ("cab2Index") != 1.0f; }, 5000);
    EXPECT_NE (page.getSelector (1).getSelectedIndex(), 1);
    EXPECT_NE (page.getSelector (2).getSelectedIndex(), 1);
    if (factoryCount() > 2)
    {
        EXPECT_NE (page.getSelector (1).getSelectedIndex(), page.getSelector (2).getSelectedIndex());
    }

    // A user-mode selector with one response has no other candidate.
    installNamedBank (rig.processor, { "Only" });
    page.getSelector (2).selectUserCab (1);
    page.randomiseCabs();
    EXPECT_EQ (page.getSelector (2).getSelectedIndex(), 1);
}

TEST (CabEq, TouchingAStageThatIsOffTurnsItOnAndTheCardFades)
{
    CabRig rig;
    auto& page = rig.page();
    auto& card = page.getEqCard();
    rig.setParameter ("cabEqBypass", 1.0f);
    rig.setParameter ("unmudOn", 0.0f);
    runMessageLoopUntil ([&] { return ! page.getEqPowerButton().getToggleState(); }, 5000);
    uiclock::ScopedManualClock clock (5000);
    card.tick (clock.get());
    clock.advance (2000); // a long gap moves a level by at most 100 / 150
    card.tick (clock.get());
    EXPECT_FLOAT_EQ (card.getEqLevel(), 0.0f);
    EXPECT_EQ (card.getCaption (4).findColour (juce::Label::textColourId).getAlpha(), 0);

    kestrum::test::HostGestures gestures (rig.processor, "cabEqBypass");
    card.getSlider (4).onDragStart();
    EXPECT_LT (rig.value ("cabEqBypass"), 0.5f);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);
    card.getSlider (5).onAltOrDoubleClick(); // already on: no second write
    EXPECT_EQ (gestures.begun, 1);

    page.syncEqPowerButton();
    page.refreshEqCard();
    clock.advance (100);
    card.tick (clock.get());
    EXPECT_NEAR (card.getEqLevel(), 100.0f / 150.0f, 1e-4f);
    clock.advance (100);
    card.tick (clock.get());
    EXPECT_FLOAT_EQ (card.getEqLevel(), 1.0f);
    EXPECT_EQ (card.getCaption (4).findColour (juce::Label::textColourId).getAlpha(), 255);
    EXPECT_FLOAT_EQ (card.getUnmudLevel(), 0.0f);
    EXPECT_EQ (card.getCaption (CabEqCard::unmudIndex).findColour (juce::Label::textColourId).getAlpha(), 0);

    // Thumbs run from y 216 (minimum) to y 40 (maximum).
    auto& slider = card.getSlider (1);
    slider.setValue (slider.getMinimum(), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (card.thumbBounds (1).getCentreY(), 216.0f);
    slider.setValue (slider.getMaximum(), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (card.thumbBounds (1).getCentreY(), 40.0f);
    EXPECT_TRUE (rig.processor.equaliserDirty.load());
}

TEST (CabEq, EqPowerAreaWritesTheBypassInverted)
{
    CabRig rig;
    auto& page = rig.page();
    rig.setParameter ("cabEqBypass", 1.0f);
    runMessageLoopUntil ([&] { return ! page.getEqPowerButton().getToggleState(); }, 5000);
    EXPECT_FALSE (page.getEqPowerButton().getToggleState());
    kestrum::test::HostGestures gestures (rig.processor, "cabEqBypass");
    page.getEqPowerButton().triggerClick();
    runMessageLoopUntil ([&] { return rig.value ("cabEqBypass") < 0.5f && page.getEqPowerButton().getToggleState(); }, 5000);
    EXPECT_LT (rig.value ("cabEqBypass"), 0.5f);
    EXPECT_TRUE (page.getEqPowerButton().getToggleState());
    EXPECT_EQ (gestures.begun, 1);
}

TEST (CabPage, RealClickOnACabinetPowerSwitch)
{
    EditorRig rig;
    rig.processor.stateWasSet = true;
    auto& editor = rig.openInWindow();
    editor.showTab (2);
    rig.setParameter ("cab2On", 1.0f);
    runMessageLoopUntil ([&] { return cabPage (editor).getPowerButton (2).getToggleState(); }, 5000);
    EXPECT_TRUE (kestrum::test::clickOnScreenUntil (cabPage (editor).getPowerButton (2), [&] { return rig.value ("cab2On") < 0.5f; }));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! cabPage (editor).getBlendSlider().isEnabled(); }, 2000));
}

TEST (SharedMenu, DismissFromAWorkerThreadClosesOnTheMessageThread)
{
    EditorRig rig;
    rig.processor.stateWasSet = true;
    auto& editor = rig.openInWindow();
    editor.showTab (2);
    cabPage (editor).getSelector (1).showCabMenu();
    // A shown menu stays open (a loaded machine may take a while to map it).
    ASSERT_TRUE (runMessageLoopUntil ([&] { return Orvane::presets::findSharedMenuPopup (editor) != nullptr; }, 2000));
    ASSERT_TRUE (kestrum::test::deliverPostedMessages()); // nothing already queued may close it
    ASSERT_NE (Orvane::presets::findSharedMenuPopup (editor), nullptr);

    std::thread worker ([&] { Orvane::presets::dismissSharedMenuPopup (editor); });
    worker.join();
    EXPECT_NE (Orvane::presets::findSharedMenuPopup (editor), nullptr);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return Orvane::presets::findSharedMenuPopup (editor) == nullptr; }, 1000));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! cabPage (editor).getSelector (1).isMenuOpen(); }, 1000));
}

// Every load cancels the one before; the processor reaps the cancelled threads once they end and
// never holds more than its bound meanwhile.
TEST (CabSelectorTest, ManyLoadsInARowLeaveNoGrowingListOfThreads)
{
    IRFolder irs (30, 4096);
    CabRig rig;
    auto& selector = rig.page().getSelector (1);
    for (int i = 0; i < 12; ++i)
    {
        selector.startUserIRLoad ({ irs.folder });
        EXPECT_LE (rig.processor.getRetiredLoaderCount(), KestrumAmpAudioProcessor::maxRetiredLoaders);
    }
    EXPECT_TRUE (runMessageLoopUntil ([&] { return rig.processor.getUserIRNames().size() == 30 && ! selector.isLoading(); }, 10000));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return rig.processor.getRetiredLoaderCount() == 0; }, 5000));
    EXPECT_EQ (selector.getMode(), CabSelector::userMode);
}

TEST (CabSelectorTest, ProgressFollowsTheFilesAndEndsWithTheLoad)
{
    IRFolder irs (8);
    CabRig rig;
    auto& selector = rig.page().getSelector (2);
    selector.startUserIRLoad ({ irs.folder });
    EXPECT_TRUE (selector.isLoading());
    EXPECT_EQ (selector.getLoadFileTotal(), 8);
    int highest = 0;
    EXPECT_TRUE (runMessageLoopUntil ([&]
    {
        highest = juce::jmax (highest, selector.getLoadFileNumber());
        return ! selector.isLoading();
    }, 5000));
    EXPECT_LE (highest, 8);
    EXPECT_EQ (selector.getLoadFileNumber(), 0);
    EXPECT_EQ (rig.processor.getUserIRNames().size(), 8);
}

// "Select User IRs" during a load cancels it at once, even when the browser is then dismissed:
// the old bank, the selection and the field stay, and the progress is gone.
TEST (CabSelectorWindowTest, SelectUserIRsCancelsARunningLoadEvenWhenDismissed)
{
    kestrum::test::ensureWindowManager();
    IRFolder irs (300, 4096);
    CabRig rig;
    installNamedBank (rig.processor, { "Old" });
    auto& selector = rig.page().getSelector (1);
    selector.selectUserCab (1);

    selector.startUserIRLoad ({ irs.folder });
    ASSERT_TRUE (selector.isLoading());
    selector.chooseUserIRFiles();
    EXPECT_FALSE (selector.isLoading());

    ASSERT_TRUE (runMessageLoopUntil ([] { return findChooserDialog() != nullptr; }, 3000));
    auto* dialog = findChooserDialog();
    EXPECT_EQ (dialog->getName(), "Select IR files or a folder (.wav/.aif/.aiff)");
    auto* cancel = dialogButton (*dialog, "Cancel");
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();
    EXPECT_TRUE (runMessageLoopUntil ([] { return findChooserDialog() == nullptr; }, 3000));

    EXPECT_TRUE (runMessageLoopUntil ([&] { return rig.processor.getRetiredLoaderCount() == 0; }, 10000));
    ASSERT_TRUE (kestrum::test::deliverPostedMessages()); // a late report of the cancelled load has run by now
    EXPECT_EQ (rig.processor.getUserIRNames(), juce::StringArray ({ "Old" }));
    EXPECT_EQ (selector.getBox().getText(), "User: Old");
    EXPECT_EQ (rig.processor.getUserIRIndex (1), 1);
    EXPECT_FALSE (selector.isLoading());
}

// The whole flow through JUCE's own browser: one chosen file loads its folder and selects it.
TEST (CabSelectorWindowTest, ChoosingAFileInTheBrowserLoadsItsFolderAndSelectsIt)
{
    kestrum::test::ensureWindowManager();
    IRFolder irs (0, 256, { "Bass.wav", "air.wav", "Crunch.aiff.txt", "Crunch.wav" });
    CabRig rig;
    auto& selector = rig.page().getSelector (2);
    selector.chooseUserIRFiles();
    ASSERT_TRUE (runMessageLoopUntil ([] { return findChooserDialog() != nullptr; }, 3000));
    auto* dialog = findChooserDialog();
    auto* browser = findDescendant<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);
    EXPECT_TRUE (browser->isSaveMode() == false);

    const auto air = irs.folder.getChildFile ("air.wav");
    browser->setRoot (irs.folder);
    // The listing arrives from a background thread: select once it is there.
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        browser->setFileName ("air.wav");
        return browser->getNumSelectedFiles() == 1 && browser->getSelectedFile (0) == air;
    }, 5000));
    auto* open = dialogButton (*dialog, "Open");
    ASSERT_NE (open, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return open->isEnabled(); }, 2000));
    open->triggerClick();

    ASSERT_TRUE (runMessageLoopUntil ([&] { return rig.processor.getUserIRNames().size() == 3 && ! selector.isLoading(); }, 5000));
    EXPECT_EQ (rig.processor.getUserIRNames(), juce::StringArray ({ "Bass", "Crunch", "air" }));
    EXPECT_EQ (selector.getMode(), CabSelector::userMode);
    EXPECT_EQ (selector.getSelectedIndex(), 3);
    EXPECT_EQ (selector.getBox().getText(), "User: air");
    EXPECT_EQ (findChooserDialog(), nullptr);
}
