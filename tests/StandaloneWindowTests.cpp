#include "Standalone/OrvStandaloneWindow.h"
#include "Standalone/PreferredDeviceSetup.h"
#include "Standalone/StandaloneContent.h"
#include "Standalone/StandaloneLook.h"
#include "editor/KestrumAmpAudioProcessorEditor.h"
#include "pages/CabSelector.h"
#include "pages/CabView.h"
#include "pages/SharedMenuPopup.h"
#include "processor/KestrumAmpAudioProcessor.h"
#include "presetbar/PresetDialogs.h"
#include "support/ComponentSearch.h"
#include "support/EditorBeneath.h"
#include "support/FakeKeyboard.h"
#include "support/KeyRepeats.h"
#include "support/FakeMouse.h"
#include "support/MessageLoop.h"
#include "support/ScopedTempHome.h"
#include "support/StandaloneHolderRig.h"
#include "support/WindowManager.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace juce;
using namespace juce::kestrum_standalone;
using kestrum::test::clickOnScreenUntil;
using kestrum::test::findDescendant;
using kestrum::test::runMessageLoopFor;
using kestrum::test::runMessageLoopUntil;

namespace
{
// The program's window on a holder over a fake device.
struct WindowRig
{
    explicit WindowRig (const StringArray& inputChannelNames = { "In 1" })
    {
        kestrum::test::ensureWindowManager();
        rig.spec->inputChannelNames = inputChannelNames;
        rig.create();
        window = std::make_unique<OrvStandaloneWindow> ("Kestrum", Colours::black, std::move (rig.holder));
        window->setVisible (true);
        // A window manager under load may answer the first map with a size of its own; the window
        // takes its fixed size back once the manager has settled.
        runMessageLoopUntil ([this] { return content().getWidth() == 992 && content().getHeight() == 769; }, 3000);
        runMessageLoopFor (50); // fixed on purpose: a late answer of the manager may still come
    }

    ~WindowRig()
    {
        window.reset();
        kestrum::test::deliverPostedMessages(); // what the window posted finds it gone
    }

    StandaloneContent& content() { return *window->getStandaloneContent(); }
    OrvStandalonePluginHolder& holder() { return window->getPluginHolder(); }

    kestrum::test::ScopedTempHome home;
    kestrum::test::StandaloneHolderRig rig;
    std::unique_ptr<OrvStandaloneWindow> window;
};
} // namespace

TEST (StandaloneWindow, BannerSitsOverTheEditorAndOverlaysStackAboveBoth)
{
    WindowRig w;
    auto& content = w.content();
    EXPECT_EQ (content.getBounds().withZeroOrigin(), Rectangle<int> (992, 769));
    EXPECT_EQ (content.getBanner().getBounds(), Rectangle<int> (0, 0, 992, 49));
    ASSERT_NE (content.getEditor(), nullptr);
    EXPECT_EQ (content.getEditor()->getBounds(), Rectangle<int> (0, 49, 992, 720));

    // SETTINGS opens the card; asking again only brings it forward.
    content.getBanner().getSettingsButton().triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return content.getSettingsHost() != nullptr; }, 2000));
    // Input meant for another program's window on a shared display (a click outside the card, an
    // Escape) closes the card on some later message: held weakly, it is checked after each run of
    // the loop, so such a stray close fails the test instead of crashing it.
    Component::SafePointer<StandaloneSettingsHost> host (content.getSettingsHost());
    content.setSettingsVisible();
    EXPECT_EQ (content.getSettingsHost(), host.getComponent());
    EXPECT_EQ (host->getBounds(), content.getLocalBounds());

    // Card 644 x 608 centred; its footer and the selector as laid out.
    auto& card = host->getCard();
    EXPECT_EQ (card.getBounds(), Rectangle<int> (174, 80, 644, 608));
    EXPECT_EQ (card.getSelector().getBounds(), Rectangle<int> (16, 48, 612, 496));
    ASSERT_NE (card.getMuteButton(), nullptr);
    EXPECT_EQ (card.getMuteButton()->getBounds(), Rectangle<int> (16, 552, 110, 32));
    EXPECT_EQ (card.getResetButton().getBounds(), Rectangle<int> (256, 552, 132, 32));
    EXPECT_EQ (card.getCloseButton().getBounds(), Rectangle<int> (518, 552, 110, 32));

    auto& selector = card.getSelector();
    const std::pair<Component*, Rectangle<int>> rows[] = {
        { &selector.getSampleRateBox(), { 160, 16, 260, 32 } },
        { &selector.getDriverBox(), { 428, 16, 168, 32 } },
        { &selector.getBufferSizeBox(), { 160, 56, 436, 32 } },
        { &selector.getOutputDeviceBox(), { 160, 96, 330, 32 } },
        { &selector.getTestButton(), { 518, 96, 78, 32 } },
        { &selector.getOutputViewport(), { 168, 144, 422, 128 } },
        { &selector.getInputDeviceBox(), { 160, 288, 298, 32 } },
        { &selector.getInputMeter(), { 486, 292, 110, 24 } },
        { &selector.getInputViewport(), { 168, 336, 422, 128 } },
    };
    // Every refresh (a device change, a broadcast) sizes the selector itself: the card still
    // gives it back its whole slot, so nothing on the right is cut off.
    for (auto pass : { "opened", "after a refresh" })
    {
        SCOPED_TRACE (pass);
        EXPECT_EQ (selector.getBounds(), Rectangle<int> (16, 48, 612, 496));
        for (const auto& [component, bounds] : rows)
            EXPECT_EQ (component->getBounds(), bounds);
        selector.refreshAll();
    }
    EXPECT_EQ (selector.getOutputGrid().getNumToggles(), 2);
    EXPECT_EQ (selector.getOutputGrid().getToggle (1).getBounds(), Rectangle<int> (201, 0, 144, 24));

    // The mute toggle in the card and the banner show one Value.
    card.getMuteButton()->triggerClick();
    runMessageLoopUntil ([&] { return host == nullptr || (content.getBanner().getMuteButton().getButtonText() == "LIVE" && card.getMuteButton()->getButtonText() == "LIVE"); }, 5000);
    ASSERT_NE (host, nullptr) << "the card closed early";
    EXPECT_EQ (content.getBanner().getMuteButton().getButtonText(), "LIVE");
    EXPECT_EQ (card.getMuteButton()->getButtonText(), "LIVE");

    // A message sits above the card and takes the focus; a second one replaces it.
    content.showMessageDialog ("First", "one");
    content.showMessageDialog ("Recording error", "two");
    auto* dialog = content.getMessageDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (content.getIndexOfChildComponent (dialog), content.getNumChildComponents() - 1);
    EXPECT_EQ (content.getNumChildComponents(), 4);  // editor, banner, settings host, dialog

    // OK closes it one message later; Escape on the host closes the card.
    dialog->getOkButton().triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return content.getMessageDialog() == nullptr; }, 2000));
    ASSERT_NE (host, nullptr) << "the card closed early";
    host->keyPressed (KeyPress (KeyPress::escapeKey));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return content.getSettingsHost() == nullptr; }, 2000));
}

// A first start on a full disk stacks the program's own message over the editor's. When the
// first closed, the keys fell to the banner's mute button, and the next Return unmuted the output
// instead of answering the message still open.
TEST (StandaloneWindow, TypedKeysAnswerTheTopDialogAndNeverTheBanner)
{
    using kestrum::test::typeKey;
    constexpr unsigned long tabKey = 0xff09, returnKey = 0xff0d, escapeKey = 0xff1b;

    WindowRig w;
    auto& content = w.content();
    auto* editor = content.getEditor();
    ASSERT_NE (editor, nullptr);
    w.holder().getMuteInputValue() = true;
    kestrum::test::focusWindow (w.window->getWindowHandle());
    const auto muted = [&] { return (bool) w.holder().getMuteInputValue().getValue(); };
    const auto presetMessage = [&]() -> Component*
    {
        for (auto* child : editor->getChildren())
            if (dynamic_cast<Orvane::presets::ModalOverlay*> (child) != nullptr)
                return child;
        return nullptr;
    };

    auto& amp = *static_cast<KestrumAmpAudioProcessorEditor*> (editor);
    const auto beneath = kestrum::test::EditorBeneath::of (amp);
    const auto nothingChangedBeneath = [&]
    {
        EXPECT_TRUE (kestrum::test::EditorBeneath::of (amp) == beneath) << "a key reached the editor";
        EXPECT_TRUE (muted());
    };

    Orvane::presets::showPresetMessage (*editor, "Preset Install Failed", "The factory presets could not be installed.", {}, "OK");
    content.showMessageDialog ("Settings not saved", "The disk is full.");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return content.getMessageDialog()->hasKeyboardFocus (true); }, 5000));

    // Return answers the program's message, after every key it must hold; the editor's, still
    // open, takes the keys.
    kestrum::test::typeKeysADialogMustHold();
    typeKey (returnKey);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return content.getMessageDialog() == nullptr; }, 5000));
    nothingChangedBeneath();
    ASSERT_NE (presetMessage(), nullptr);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return presetMessage()->hasKeyboardFocus (true); }, 5000));
    kestrum::test::typeKeysADialogMustHold();
    typeKey (returnKey);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return presetMessage() == nullptr; }, 5000));
    nothingChangedBeneath();

    // The settings card keeps Tab among its own controls; once it is gone, Return unmutes nothing.
    content.getBanner().getSettingsButton().triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return content.getSettingsHost() != nullptr && content.getSettingsHost()->hasKeyboardFocus (true); }, 5000));
    kestrum::test::typeKeysADialogMustHold();
    // Round all its controls and more: an Escape after them still reaches the card.
    for (int i = 0; i < 16; ++i)
        typeKey (tabKey);
    typeKey (escapeKey);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return content.getSettingsHost() == nullptr; }, 5000));
    nothingChangedBeneath();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return editor->hasKeyboardFocus (true); }, 5000));
    typeKey (returnKey);
    typeKey ('c');
    EXPECT_TRUE (runMessageLoopUntil ([&] { return static_cast<KestrumAmpAudioProcessorEditor*> (editor)->currentTab == 2; }, 5000));
    EXPECT_TRUE (muted());
}

// X repeats a held key: a message shown while Return was held went with the first repeat,
// unseen. And a message shown in place of one just answered was taken away by the close posted
// for the first.
TEST (StandaloneWindow, AMessageStaysUntilAReturnPressedWhileItIsOpen)
{
    using kestrum::test::typeKey;
    constexpr unsigned long returnKey = 0xff0d;

    WindowRig w;
    auto& content = w.content();
    kestrum::test::focusWindow (w.window->getWindowHandle());
    int firstClosed = 0, secondClosed = 0;

    kestrum::test::holdKey (returnKey, true);
    ASSERT_TRUE (runMessageLoopUntil ([] { return KeyPress::isKeyCurrentlyDown (KeyPress::returnKey); }, 5000));
    kestrum::test::KeyDownsInWindow downs (content);
    content.showMessageDialog ("First", "Return went down before this message.", [&] { ++firstClosed; });
    ASSERT_TRUE (downs.waitForMore (2)) << "the X server did not repeat the held key";
    kestrum::test::holdKey (returnKey, false);
    ASSERT_TRUE (runMessageLoopUntil ([] { return ! KeyPress::isKeyCurrentlyDown (KeyPress::returnKey); }, 5000));
    auto* first = content.getMessageDialog();
    ASSERT_NE (first, nullptr) << "the held key answered the message";
    EXPECT_EQ (firstClosed, 0);

    // The Return that answers the first also brings a second message, before the first's close.
    struct SecondOnReturn : KeyListener
    {
        bool keyPressed (const KeyPress& key, Component*) override
        {
            if (key.getKeyCode() == KeyPress::returnKey && ! posted)
            {
                posted = true;
                MessageManager::callAsync (showSecond);
            }
            return false;
        }
        std::function<void()> showSecond;
        bool posted = false;
    } secondOnReturn;
    secondOnReturn.showSecond = [&] { content.showMessageDialog ("Second", "Shown as the first closes.", [&] { ++secondClosed; }); };
    first->addKeyListener (&secondOnReturn);
    typeKey (returnKey);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return firstClosed == 1; }, 5000));
    kestrum::test::deliverPostedMessages();
    ASSERT_TRUE (secondOnReturn.posted);
    ASSERT_NE (content.getMessageDialog(), nullptr) << "the first's close took the second away unseen";
    EXPECT_EQ (secondClosed, 0);

    typeKey (returnKey);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return content.getMessageDialog() == nullptr; }, 5000));
    EXPECT_EQ (secondClosed, 1);
    EXPECT_EQ (firstClosed, 1);
}

// The card's buttons and tick boxes took the keys without showing it: Shift+Tab, or fifteen Tabs,
// then Return pressed MUTED unseen, and the next start was live too. Only its lists take the keys
// now, and they draw their outline.
TEST (StandaloneWindow, TypedKeysOnTheSettingsCardLeaveTheInputMuted)
{
    using kestrum::test::holdKey;
    using kestrum::test::typeKey;
    constexpr unsigned long tabKey = 0xff09, returnKey = 0xff0d, shiftKey = 0xffe1;

    WindowRig w ({ "In 1", "In 2" }); // the card had sixteen stops with two inputs
    auto& content = w.content();
    w.holder().getMuteInputValue() = true;
    kestrum::test::focusWindow (w.window->getWindowHandle());
    const auto muted = [&] { return (bool) w.holder().getMuteInputValue().getValue(); };

    content.getBanner().getSettingsButton().triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return content.getSettingsHost() != nullptr && content.getSettingsHost()->hasKeyboardFocus (true); }, 5000));
    Component::SafePointer<StandaloneSettingsHost> host (content.getSettingsHost());
    for (auto* taker : kestrum::test::focusTakersBelow (*host))
        EXPECT_NE (dynamic_cast<ComboBox*> (taker), nullptr) << "takes the keys unseen: " << typeid (*taker).name();

    // Either way round, Return lands on a list and opens it; nothing is pressed.
    const std::pair<const char*, std::function<void()>> ways[] = {
        { "Shift+Tab", [] { holdKey (shiftKey, true); typeKey (tabKey); holdKey (shiftKey, false); } },
        { "fifteen Tabs", [] { for (int i = 0; i < 15; ++i) typeKey (tabKey); } },
    };
    for (const auto& [what, move] : ways)
    {
        SCOPED_TRACE (what);
        ASSERT_NE (host, nullptr) << "the card closed early";
        kestrum::test::focusWindow (w.window->getWindowHandle()); // back from the list's own window
        host->grabKeyboardFocus(); // where the card puts the keys as it opens
        move();
        typeKey (returnKey);
        const auto aListOpened = [&]
        {
            return findDescendant<ComboBox> (*host, [] (ComboBox& box) { return box.isPopupActive(); }) != nullptr
                && PopupMenu::dismissAllActiveMenus();
        };
        EXPECT_TRUE (runMessageLoopUntil ([&] { return ! muted() || aListOpened(); }, 5000)) << "Return opened no list";
        EXPECT_TRUE (muted());
    }

    // Tab goes round the lists, each drawing its outline, and never to the card's background,
    // which draws none.
    ASSERT_NE (host, nullptr);
    kestrum::test::focusWindow (w.window->getWindowHandle());
    host->grabKeyboardFocus();
    for (int i = 0; i < 6; ++i)
    {
        auto* before = Component::getCurrentlyFocusedComponent();
        typeKey (tabKey);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return Component::getCurrentlyFocusedComponent() != before; }, 5000));
        EXPECT_NE (dynamic_cast<ComboBox*> (Component::getCurrentlyFocusedComponent()), nullptr) << "Tab " << i + 1 << " showed nothing";
    }
    w.holder().saveAudioDeviceState();
    EXPECT_EQ (w.rig.settings.getValue ("shouldMuteInput"), "1");
}

// The window kept the keys itself: the editor's shortcuts did nothing until a click, at start and
// after the cabinet menu closed. And the editor's buttons took Tab without showing it, so Return
// opened the advanced strip or switched the channel unseen.
TEST (StandaloneWindow, TypedKeysReachTheEditorAtStartAndAfterTheCabinetMenuAndPressNoButton)
{
    using kestrum::test::typeKey;
    constexpr unsigned long tabKey = 0xff09, returnKey = 0xff0d, escapeKey = 0xff1b;

    WindowRig w;
    auto& editor = *static_cast<KestrumAmpAudioProcessorEditor*> (w.content().getEditor());
    const auto showsPage = [&] (int page) { return runMessageLoopUntil ([&] { return editor.currentTab == page; }, 5000); };

    // At start, before any click.
    kestrum::test::focusWindow (w.window->getWindowHandle());
    typeKey ('c');
    ASSERT_TRUE (showsPage (2)) << "the shortcuts wait for a click";
    typeKey ('a');
    ASSERT_TRUE (showsPage (1));

    // Tab and Return press nothing, with the tuner open or not; a letter after them shows the keys
    // were all handled.
    const auto pressesNothing = [&] (int tabs, char then, int pageThen)
    {
        auto before = kestrum::test::EditorBeneath::of (editor);
        for (int i = 0; i < tabs; ++i)
            typeKey (tabKey);
        typeKey (returnKey);
        typeKey ((unsigned long) then);
        EXPECT_TRUE (showsPage (pageThen));
        before.page = pageThen;
        EXPECT_TRUE (kestrum::test::EditorBeneath::of (editor) == before) << "Return pressed a control after " << tabs << " Tabs";
    };
    pressesNothing (6, 'p', 0);
    typeKey ('t');
    ASSERT_TRUE (runMessageLoopUntil ([&] { return editor.tunerOverlay != nullptr; }, 5000));
    pressesNothing (3, 's', 3);
    for (auto* taker : kestrum::test::focusTakersBelow (*w.window))
        EXPECT_EQ (taker, &editor) << "takes the keys unseen: " << typeid (*taker).name();
    w.content().showMessageDialog ("Recording error", "The disk is full.");
    for (auto* taker : kestrum::test::focusTakersBelow (*w.content().getMessageDialog()))
        ADD_FAILURE() << "the message's " << typeid (*taker).name() << " takes the keys unseen";
    w.content().getMessageDialog()->getOkButton().triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return w.content().getMessageDialog() == nullptr; }, 5000));
    typeKey ('t');
    ASSERT_TRUE (runMessageLoopUntil ([&] { return editor.tunerOverlay == nullptr; }, 5000));

    // The cabinet menu, closed by Escape and by a pick: the next letter reaches the editor.
    auto& selector = editor.getCabPage().getSelector (1);
    const auto openCabMenu = [&]
    {
        typeKey ('c');
        return showsPage (2) && clickOnScreenUntil (selector.getBox(), [&] { return selector.isMenuOpen(); });
    };
    ASSERT_TRUE (openCabMenu());
    // The box ignores an Escape in its first 200 ms.
    for (int i = 0; i < 20 && selector.isMenuOpen(); ++i)
    {
        typeKey (escapeKey);
        runMessageLoopUntil ([&] { return ! selector.isMenuOpen(); }, 250);
    }
    ASSERT_FALSE (selector.isMenuOpen());
    typeKey ('a');
    EXPECT_TRUE (showsPage (1)) << "after the menu closed by Escape";

    ASSERT_TRUE (openCabMenu());
    auto* menu = Orvane::presets::findSharedMenuPopup (editor);
    ASSERT_NE (menu, nullptr);
    auto* list = findDescendant<ListBox> (*menu);
    ASSERT_NE (list, nullptr);
    const auto cabBefore = selector.getBox().getSelectedId();
    const auto row = cabBefore == 1 ? 4 : 3; // the factory cabinets follow two actions and a line
    const auto rowCentre = list->localPointToGlobal (list->getRowPosition (row, true).getCentre());
    kestrum::test::clickAtScreen (rowCentre.x, rowCentre.y);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! selector.isMenuOpen(); }, 5000));
    EXPECT_NE (selector.getBox().getSelectedId(), cabBefore);
    typeKey ('a');
    EXPECT_TRUE (showsPage (1)) << "after the menu closed by a pick";
}

TEST (StandaloneWindow, ResetToDefaultStateRebuildsTheContentAndDropsTheSavedState)
{
    WindowRig w;
    w.holder().savePluginState();
    ASSERT_TRUE (w.rig.settings.containsKey ("filterState"));
    auto* oldContent = &w.content();
    w.content().setSettingsVisible();

    w.window->resetToDefaultState();
    EXPECT_FALSE (w.rig.settings.containsKey ("filterState"));
    EXPECT_NE (w.window->getStandaloneContent(), nullptr);
    EXPECT_EQ (w.content().getSettingsHost(), nullptr);
    EXPECT_EQ (w.content().getBounds().withZeroOrigin(), Rectangle<int> (992, 769));
    ignoreUnused (oldContent);

    // The window remembers where it was.
    const auto x = w.window->getX();
    w.window.reset();
    EXPECT_EQ (w.rig.settings.getIntValue ("windowX", -1), x);
}

namespace
{
FileChooserDialogBox* shownFileChooser()
{
    for (int i = 0; i < Desktop::getInstance().getNumComponents(); ++i)
        if (auto* box = dynamic_cast<FileChooserDialogBox*> (Desktop::getInstance().getComponent (i)))
            if (box->isShowing())
                return box;
    return nullptr;
}

// A chooser the program opened: the path goes into its file name field, then its own button is
// clicked for real, as a user would after typing.
bool completeFileChooser (const File& file, const String& buttonText)
{
    if (! runMessageLoopUntil ([] { return shownFileChooser() != nullptr; }, 3000))
        return false;
    auto* box = shownFileChooser();
    auto* browser = findDescendant<FileBrowserComponent> (*box);
    auto* button = findDescendant<TextButton> (*box, [&] (TextButton& b) { return b.getButtonText() == buttonText; });
    if (browser == nullptr || button == nullptr)
        return false;
    browser->setRoot (file.getParentDirectory());
    browser->setFileName (file.getFileName());
    return clickOnScreenUntil (*button, [] { return shownFileChooser() == nullptr; });
}
} // namespace

TEST (StandaloneWindow, RealClicksOnFileMenuItemsSaveResetAndLoadTheState)
{
    WindowRig w;
    auto processor = [&] { return dynamic_cast<KestrumAmpAudioProcessor*> (w.holder().processor.get()); };
    auto bassOf = [&] { return processor()->apvts.getParameter ("ampCh1Bass")->getValue(); };
    runMessageLoopUntil ([&] { return processor()->defaultPresetTried.load(); }, 5000);  // a new processor loads its default preset on its first ticks
    const auto startBass = bassOf();
    auto* bass = processor()->apvts.getParameter ("ampCh1Bass");
    bass->setValueNotifyingHost (startBass < 0.5f ? 0.9f : 0.1f);
    const auto changedBass = bass->getValue();
    w.holder().savePluginState();

    // The FILE button is never placed; its menu still opens inside the window, under the banner.
    auto openMenuAndClick = [&] (int itemIndex)
    {
        auto& content = w.content();
        content.getBanner().getFileButton().triggerClick();
        Component* menu = nullptr;
        const auto shown = runMessageLoopUntil ([&]
        {
            for (auto* child : content.getChildren())
                if (child != content.getEditor() && child != &content.getBanner() && child->isShowing())
                    menu = child;
            return menu != nullptr;
        }, 2000);
        if (! shown)
            return false;
        EXPECT_GE (menu->getY(), content.getBanner().getBottom());
        EXPECT_EQ (menu->getNumChildComponents(), 4);  // three items and a separator
        if (menu->getNumChildComponents() <= itemIndex)
            return false;
        Component::SafePointer<Component> safeMenu (menu);
        return clickOnScreenUntil (*menu->getChildComponent (itemIndex), [&] { return safeMenu == nullptr; });
    };

    // Save current state...: the state goes to the file the user names.
    const auto stateFile = File::getSpecialLocation (File::userHomeDirectory).getChildFile ("bass-up.state");
    ASSERT_TRUE (openMenuAndClick (0));
    ASSERT_TRUE (completeFileChooser (stateFile, "Save"));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return stateFile.getSize() > 0; }, 2000));

    // Reset to default state: no saved state left behind, and a new processor at its defaults.
    ASSERT_TRUE (w.rig.settings.containsKey ("filterState"));
    ASSERT_TRUE (openMenuAndClick (3));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! w.rig.settings.containsKey ("filterState"); }, 2000));
    runMessageLoopUntil ([&] { return processor()->defaultPresetTried.load(); }, 5000);
    EXPECT_FLOAT_EQ (bassOf(), startBass);
    EXPECT_EQ (w.content().getEditor()->getBounds(), Rectangle<int> (0, 49, 992, 720));

    // Load a saved state...: the saved setting comes back.
    ASSERT_TRUE (openMenuAndClick (1));
    ASSERT_TRUE (completeFileChooser (stateFile, "Open"));
    EXPECT_TRUE (runMessageLoopUntil ([&]
    {
        return std::abs (bassOf() - changedBass) < 1.0e-4f;
    }, 2000));
}

TEST (StandaloneWindow, MutingWhileRecordingStopsTheTakeFirst)
{
    WindowRig w;
    const auto folder = File::createTempFile ("takes");
    ASSERT_TRUE (folder.createDirectory());
    w.holder().getMuteInputValue() = false;
    kestrum::test::deliverPostedMessages();
    ASSERT_EQ (w.holder().startRecording (folder), String());
    ASSERT_TRUE (w.holder().isRecording());

    w.content().getBanner().getMuteButton().triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! w.holder().isRecording(); }, 2000));
    EXPECT_TRUE ((bool) w.holder().getMuteInputValue().getValue());
    folder.deleteRecursively();
}

TEST (StandaloneWindow, BannerSaysAudioStoppedUntilResetAudioOpensTheServersDeviceAgain)
{
    WindowRig w;
    auto& label = w.content().getBanner().getWarningLabel();
    const auto says = [&label] (const String& start) { return label.isVisible() && label.getText().startsWith (start); };
    kestrum::test::deliverPostedMessages();
    ASSERT_TRUE (says ("Check your audio settings")) << "a muted start says so";

    // The audio server stops: its own thread closes the device, which stays the current one.
    auto* lost = kestrum::test::currentFakeDevice (w.holder().deviceManager);
    std::thread server ([lost] { lost->simulateServerStop(); });
    server.join();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return says ("Audio stopped"); }, 2000)) << label.getText();

    // Back under the same name before anyone looked: the card shows the device again and RESET
    // AUDIO leaves it open on both outputs.
    w.rig.spec->serverRunning = true;
    w.content().setSettingsVisible();
    auto& card = w.content().getSettingsHost()->getCard();
    card.getResetButton().triggerClick();
    auto& manager = w.holder().deviceManager;
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        auto* device = manager.getCurrentAudioDevice();
        return device != nullptr && device->isOpen() && device->isPlaying();
    }, 2000));
    EXPECT_EQ (manager.getCurrentAudioDevice()->getActiveOutputChannels().toString (2), "11");
    EXPECT_EQ (card.getSelector().getSampleRateBox().getNumItems(), 1) << "the card shows the device again";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return says ("Check your audio settings"); }, 2000)) << label.getText();
}

TEST (StyledAudioDeviceSelector, ItsOwnApplyDoesNotComeBackAsARefreshLoop)
{
    WindowRig w;
    w.content().setSettingsVisible();
    auto& selector = w.content().getSettingsHost()->getCard().getSelector();
    // The opening's own refreshes come from the device manager's posted broadcasts: run the queue
    // until a round brings none.
    ASSERT_TRUE (runMessageLoopUntil ([&]
    {
        const auto count = selector.getRefreshCount();
        kestrum::test::deliverPostedMessages();
        return selector.getRefreshCount() == count;
    }, 5000));
    const auto before = selector.getRefreshCount();

    // A buffer-size change applies, refreshes once, and the manager's late broadcast is an echo.
    auto& box = selector.getBufferSizeBox();
    box.setSelectedId (256, sendNotificationSync);
    runMessageLoopUntil ([&] { return w.holder().deviceManager.getAudioDeviceSetup().bufferSize == 256; }, 5000);
    EXPECT_EQ (w.holder().deviceManager.getAudioDeviceSetup().bufferSize, 256);
    const auto afterApply = selector.getRefreshCount();
    EXPECT_LE (afterApply - before, 2);
    runMessageLoopFor (300); // fixed on purpose: the echo must not refresh
    EXPECT_EQ (selector.getRefreshCount(), afterApply);

    // The manager's broadcast arrives after the apply guard is gone: with the state unchanged it
    // must not refresh (a refresh re-applies the preferred setup, which broadcasts again).
    w.holder().deviceManager.sendChangeMessage();
    ASSERT_TRUE (kestrum::test::deliverPostedMessages()); // the broadcast is posted
    EXPECT_EQ (selector.getRefreshCount(), afterApply);

    // A change made elsewhere is still shown.
    auto setup = w.holder().deviceManager.getAudioDeviceSetup();
    setup.bufferSize = 512;
    w.holder().deviceManager.setAudioDeviceSetup (setup, true);
    runMessageLoopUntil ([&] { return selector.getRefreshCount() > afterApply && box.getSelectedId() == 512; }, 5000);
    EXPECT_GT (selector.getRefreshCount(), afterApply);
    EXPECT_EQ (box.getSelectedId(), 512);
}

TEST (StyledAudioDeviceSelector, InputMeterFallsToEmptyWhenNoAudioRuns)
{
    WindowRig w;
    w.content().setSettingsVisible();
    auto& meter = w.content().getSettingsHost()->getCard().getSelector().getInputMeter();
    auto& manager = w.holder().deviceManager;

    const auto litSegments = [&meter]
    {
        const auto image = meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);
        const auto step = ((float) (meter.getWidth() - 2) - 30.0f) / 7.0f + 5.0f;
        int lit = 0;
        for (int i = 0; i < 7; ++i)
            lit += image.getPixelAt (roundToInt (6.0f + (float) i * step), meter.getHeight() / 2) != StandaloneColours::controlFill;
        return lit;
    };
    const auto playLoudInput = [&]
    {
        for (int b = 0; b < 20; ++b)
            kestrum::test::currentFakeDevice (manager)->pump (kestrum::test::StandaloneHolderRig::toneBlock (b, 128, 0.9f), 128);
        return runMessageLoopUntil ([&] { return litSegments() >= 5; }, 2000);
    };

    const std::pair<const char*, std::function<void()>> stops[] = {
        { "device closed (a driver without a device)", [&] { manager.closeAudioDevice(); } },
        { "device lost (server gone)", [&] { kestrum::test::currentFakeDevice (manager)->simulateLoss(); } },
    };
    for (const auto& [what, stop] : stops)
    {
        if (manager.getCurrentAudioDevice() == nullptr)
            manager.restartLastAudioDevice();
        ASSERT_TRUE (playLoudInput()) << what;
        stop();
        EXPECT_TRUE (runMessageLoopUntil ([&] { return litSegments() == 0; }, 2000)) << what;
    }
}

// The stored recordings folder was renamed away: the chooser opens where it was, and that folder,
// made only to open in, is gone again unless the user takes it.
TEST (StandaloneWindow, TheRecordingsChooserLeavesNoFolderTheUserDidNotChoose)
{
    WindowRig w;
    const auto base = File::createTempFile ("rec-chooser");
    ASSERT_TRUE (base.createDirectory());
    const auto gone = base.getChildFile ("Takes");
    w.rig.settings.setValue (settingsKeys::recordingsFolderPath, gone.getFullPathName());

    struct Case { const char* button; bool chosen; };
    for (const auto& c : { Case { "Cancel", false }, Case { "Open", true } })
    {
        SCOPED_TRACE (c.button);
        std::optional<bool> result;
        w.window->chooseRecordingsFolder ([&result] (bool chosen) { result = chosen; });

        FileChooserDialogBox* box = nullptr;
        ASSERT_TRUE (runMessageLoopUntil ([&box]
        {
            for (int i = 0; i < TopLevelWindow::getNumTopLevelWindows() && box == nullptr; ++i)
                box = dynamic_cast<FileChooserDialogBox*> (TopLevelWindow::getTopLevelWindow (i));
            return box != nullptr;
        }, 3000));
        EXPECT_TRUE (gone.isDirectory()) << "the chooser opens in the stored folder";

        auto* button = findDescendant<TextButton> (*box, [&c] (TextButton& b) { return b.getButtonText() == c.button; });
        ASSERT_NE (button, nullptr);
        button->triggerClick();
        ASSERT_TRUE (runMessageLoopUntil ([&result] { return result.has_value(); }, 3000));
        EXPECT_EQ (*result, c.chosen);
        EXPECT_EQ (gone.isDirectory(), c.chosen);
        EXPECT_TRUE (base.isDirectory());
    }
    base.deleteRecursively();
}
