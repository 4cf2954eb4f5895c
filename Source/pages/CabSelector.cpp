/*
 * Implements the cabinet slot picker: a look-and-feel that paints the field, arrows and load
 * progress, a combo box whose click opens a shared popup menu instead of its own list, and the
 * selector that switches between built-in and user impulse responses. In factory mode the combo
 * box's selected ID, tied to the slot's index parameter through the attachment, is the choice; in
 * user mode userIndex picks from the processor's user bank and the field shows that file's name as
 * text. User files are read on a worker thread that reports back only through callAsync messages
 * guarded by a weak reference and a shared cancel flag. A finished load installs the bank in the
 * processor, puts this selector in user mode and tells sibling selectors to find their own file
 * again in the new bank.
 */
#include "CabSelector.h"

#include "SharedMenuPopup.h"
#include "dsp/FactoryIRCatalogue.h"
#include "kit/EmbeddedFonts.h"
#include "kit/MessageHost.h"
#include "kit/UiAnimations.h"
#include "kit/UiColours.h"
#include "processor/KestrumAmpAudioProcessor.h"

#include <cmath>
#include <cwctype>

namespace
{
constexpr int flashMs = 350;

// Besides what iswspace accepts, three no-break space code points count as spaces, so names padded
// with them are folded like ordinary spaces.
bool isCabNameSpace (juce::juce_wchar c)
{
    return std::iswspace ((wint_t) c) != 0 || c == 0x00a0 || c == 0x2007 || c == 0x202f;
}

void registerHoverOnce (juce::Component& c)
{
    // drawComboBox and drawButtonBackground call this on every paint; the property flag stored on
    // the component limits the hover fade registration to the first call.
    static const juce::Identifier installed { "Orvane_hoverFaderInstalled" };
    if (! (bool) c.getProperties().getWithDefault (installed, false))
    {
        registerHoverFade (&c, false);
        c.getProperties().set (installed, true);
    }
}
} // namespace

juce::String trimCabName (const juce::String& name)
{
    if (name.isEmpty())
        return name;
    juce::String out;
    // pendingSpace is only set once some text is out, so leading spaces are dropped, and a space
    // is only written before a following character, so trailing ones are dropped too. Example: "
    // Big  Cab " gives "Big Cab".
    bool pendingSpace = false;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (isCabNameSpace (c))
        {
            pendingSpace = out.isNotEmpty();
            continue;
        }
        if (pendingSpace)
            out << ' ';
        pendingSpace = false;
        out << juce::String::charToString (c);
    }
    return out;
}

//==============================================================================
class CabSelector::CabSelectorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CabSelectorLookAndFeel (juce::String t, CabSelector& o) : title (std::move (t)), owner (&o) {}

    // owner is a weak reference, so a destroyed selector reads as no open menu; while the cabinet
    // menu is open the field and both arrows stay highlighted.
    bool ownerMenuOpen() const { return owner != nullptr && owner->isMenuOpen(); }

    juce::Colour bodyColour (juce::Component& c, bool highlighted) const
    {
        return UiColours::controlOff.interpolatedWith (UiColours::controlOn, getHoverMix (&c, highlighted));
    }

    void drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& b) override
    {
        registerHoverOnce (b);
        const auto highlighted = b.isMouseOver (true) || b.isPopupActive() || ownerMenuOpen();
        auto colour = bodyColour (b, highlighted);
        // The pressed look needs the pointer over this box and a mouse button down, read in real
        // time rather than from an event.
        if (b.isMouseOver (true) && juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown())
            colour = UiColours::brighterForPress (UiColours::controlOn);
        g.setColour (colour);
        g.fillRect (0, 0, width, height);

        // In factory mode the field text is cleared, so the name comes from the selected item; in
        // user mode the text set by setFieldText is shown.
        auto text = b.getText();
        if (text.isEmpty())
            text = b.getItemText (b.indexOfItemId (b.getSelectedId()));
        // A 10 px inset on every side; jmax keeps the area from going negative on a field narrower
        // or shorter than 20 px.
        auto textArea = juce::Rectangle<int> (10, 10, juce::jmax (0, width - 20), juce::jmax (0, height - 20));
        // drawLoadProgress narrows textArea through its reference, so the name below gets only the
        // width the counter leaves.
        if (owner != nullptr && owner->isLoading())
            drawLoadProgress (g, width, height, textArea);
        g.setColour (juce::Colours::white);
        g.setFont (makeMontserratMediumFont (18.0f));
        g.drawText (text, textArea, juce::Justification::centredLeft, true);
    }

    // A running load: "file / total" at the right of the field and a thin bar along its bottom
    // that fills as the files are read. The name keeps the rest of the text area.
    void drawLoadProgress (juce::Graphics& g, int width, int height, juce::Rectangle<int>& textArea) const
    {
        // Both numbers are clamped, so a negative total or a file number past the total still
        // draws a counter and bar within range.
        const auto total = juce::jmax (0, owner->getLoadFileTotal());
        const auto number = juce::jlimit (0, total, owner->getLoadFileNumber());
        const auto counter = juce::String (number) + " / " + juce::String (total);
        const auto font = makeMontserratMediumFont (15.0f);
        // The counter never takes more than the whole text area; 8 px more is then kept free
        // between it and the name.
        const auto counterWidth = juce::jmin (textArea.getWidth(), (int) std::ceil (font.getStringWidthFloat (counter)));
        g.setFont (font);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 179));
        g.drawText (counter, textArea.removeFromRight (counterWidth), juce::Justification::centredRight, false);
        textArea.removeFromRight (juce::jmin (8, textArea.getWidth()));

        const auto barHeight = juce::jmin (progressBarHeight, height);
        const auto top = (float) (height - barHeight);
        g.setColour (UiColours::controlEdge);
        g.fillRect (0.0f, top, (float) width, (float) barHeight);
        // The bar width is the read fraction of the field: file 3 of 12 on a 320 px field fills 80
        // px; with no files only the edge-coloured track is drawn.
        if (total > 0)
        {
            g.setColour (juce::Colours::white);
            g.fillRect (0.0f, top, (float) width * (float) number / (float) total, (float) barHeight);
        }
    }

    static constexpr int progressBarHeight = 3;

    juce::Font getComboBoxFont (juce::ComboBox&) override { return makeMontserratMediumFont (18.0f); }
    // Zero bounds hide the combo box's own label (its text colour is also transparent), leaving
    // drawComboBox to paint the text.
    void positionComboBoxText (juce::ComboBox&, juce::Label& label) override { label.setBounds ({}); }

    void drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool over, bool down) override
    {
        registerHoverOnce (b);
        auto colour = bodyColour (b, over || down || ownerMenuOpen());
        if (down)
            colour = UiColours::brighterForPress (UiColours::controlOn);
        const auto text = b.getButtonText();
        juce::Path path;
        // Only the outer corners are rounded: "<" gets the top-left and bottom-left curves, ">"
        // the top-right and bottom-right, any other text none, so arrows and field read as one
        // strip.
        path.addRoundedRectangle (0.0f, 0.0f, (float) b.getWidth(), (float) b.getHeight(), 12.0f, 12.0f,
                                  text == "<", text == ">", text == "<", text == ">");
        g.setColour (colour);
        g.fillPath (path);
    }

    void drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool) override
    {
        g.setColour (juce::Colours::white);
        g.setFont (makeMontserratMediumFont (21.0f));
        g.drawText (b.getButtonText(), b.getLocalBounds(), juce::Justification::centred, true);
    }

    juce::Font getTextButtonFont (juce::TextButton&, int) override { return makeMontserratMediumFont (21.0f); }

private:
    juce::String title;
    juce::WeakReference<CabSelector> owner;
};

void CabSelector::CabComboBox::mouseDown (const juce::MouseEvent&)
{
    // Never the ordinary list: the field opens the cabinet menu.
    owner.startClickFlash();
    owner.showCabMenu();
}

//==============================================================================
CabSelector::CabSelector (KestrumAmpAudioProcessor& p, const juce::String& id, const juce::String& t)
    : processor (p), parameterId (id), title (t)
{
    // Only the parameter ID "cab2Index" makes this slot 2; any other ID is slot 1, which also
    // decides the fallback built-in cabinet in builtInIndex.
    slot = parameterId == "cab2Index" ? 2 : 1;
    lookAndFeel = std::make_unique<CabSelectorLookAndFeel> (title, *this);

    const auto& catalogue = getFactoryIRList();
    // An empty catalogue still gets one placeholder item with ID 1, matching factoryCount, which
    // never returns less than 1.
    if (catalogue.empty())
        box.addItem ("Orv Cab 1", 1);
    // Exactly one item per catalogue entry: the attachment maps the parameter to item positions.
    for (size_t i = 0; i < catalogue.size(); ++i)
        box.addItem (catalogue[i].name.isNotEmpty() ? catalogue[i].name : "Cab " + juce::String ((int) i + 1), (int) i + 1);

    // Text and outline are made invisible because the look-and-feel draws everything the field
    // shows.
    box.setColour (juce::ComboBox::textColourId, juce::Colours::transparentBlack);
    box.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    box.setWantsKeyboardFocus (false);
    box.setLookAndFeel (lookAndFeel.get());
    addAndMakeVisible (box);
    registerHoverFade (&box, true);

    // Without the named parameter no attachment is made and the box's selection is tied to no
    // parameter.
    if (auto* parameter = processor.apvts.getParameter (parameterId))
        attachment = std::make_unique<juce::ComboBoxParameterAttachment> (*parameter, box);

    for (auto* b : { &prevButton, &nextButton })
    {
        b->setLookAndFeel (lookAndFeel.get());
        b->setWantsKeyboardFocus (false);
        registerHoverFade (b, false);
        addAndMakeVisible (*b);
    }

    // Runs after the items and attachment exist, so the restored user index or parameter value can
    // select a real item.
    syncFromProcessor();

    prevButton.onClick = [this] { stepBackward(); };
    nextButton.onClick = [this] { stepForward(); };
}

CabSelector::~CabSelector()
{
    if (auto* top = getTopLevelComponent())
        Orvane::presets::dismissSharedMenuPopup (*top);
    menuOpen = false;
    fileChooser.reset();
    prevButton.onClick = nullptr;
    nextButton.onClick = nullptr;
    box.onChange = nullptr;
    // The look-and-feel member is destroyed before the box and buttons (reverse declaration
    // order), so they must stop using it here.
    for (juce::Component* c : { (juce::Component*) &box, (juce::Component*) &prevButton, (juce::Component*) &nextButton })
        c->setLookAndFeel (nullptr);
    // A joinable std::thread must not be destroyed, so the loader thread is joined or handed to
    // the processor before the members go.
    cancelPendingLoad();
    attachment.reset();
}

int CabSelector::factoryCount() const
{
    return juce::jmax (1, (int) getFactoryIRList().size());
}

juce::String CabSelector::userText (int index) const
{
    const auto names = processor.getUserIRNames();
    // The index is 1-based; one past the bank's end gives the generic "User cabs" text. The "User:
    // " prefix is trimmed along with the name.
    return index <= names.size() ? trimCabName ("User: " + names[index - 1]) : juce::String ("User cabs");
}

void CabSelector::setFieldText (const juce::String& text)
{
    box.setText (text, juce::dontSendNotification);
    box.repaint();
}

void CabSelector::syncFromProcessor()
{
    // A user index inside the processor's bank restores user mode; anything else, such as 0 or a
    // bank that shrank, falls back to the built-in cabinet from the parameter.
    const auto index = processor.getUserIRIndex (slot);
    const auto count = processor.getUserIRNames().size();
    if (index >= 1 && index <= count)
    {
        mode = userMode;
        userIndex = index;
        setFieldText (userText (userIndex));
        return;
    }

    mode = factoryMode;
    setFieldText ({});
    // The asynchronous notification lets combo box listeners, the parameter attachment among them,
    // see the change after this returns.
    box.setSelectedId (builtInIndex(), juce::sendNotificationAsync);
}

int CabSelector::builtInIndex() const
{
    const auto nf = factoryCount();
    auto* raw = processor.apvts.getRawParameterValue (parameterId);
    const auto a = raw != nullptr ? juce::roundToInt (raw->load()) : 0;
    // A parameter value outside 1..nf falls back to cabinet 1 for slot 1, and for slot 2 to
    // cabinet 7, or the last one when fewer exist: with 5 built-ins slot 2 gets 5.
    return a >= 1 && a <= nf ? a : (slot == 2 ? juce::jmin (nf, 7) : 1);
}

void CabSelector::selectFactoryCab (int index)
{
    // The processor goes back to the factory source before the item changes; the index is clamped
    // into 1..factoryCount.
    processor.selectFactoryIR (slot);
    mode = factoryMode;
    setFieldText ({});
    box.setSelectedId (juce::jlimit (1, factoryCount(), index), juce::sendNotificationAsync);
}

void CabSelector::selectUserCab (int index)
{
    mode = userMode;
    // Only the lower bound is clamped here; the callers in this file pass indices inside the bank.
    userIndex = juce::jmax (1, index);
    processor.selectUserIR (slot, userIndex);
    setFieldText (userText (userIndex));
}

void CabSelector::setSourceMode (int newMode)
{
    const auto count = processor.getUserIRNames().size();
    // User mode is entered only while the bank has files; otherwise, or for any other mode value,
    // factory mode keeps the current item when its ID is valid, else item 1.
    if (newMode == userMode && count > 0)
    {
        selectUserCab (juce::jlimit (1, count, userIndex));
        return;
    }
    mode = factoryMode;
    processor.selectFactoryIR (slot);
    setFieldText ({});
    auto id = box.getSelectedId();
    if (id < 1 || id > factoryCount())
        id = 1;
    box.setSelectedId (id, juce::sendNotificationAsync);
}

void CabSelector::returnToFactory (int id)
{
    mode = factoryMode;
    processor.selectFactoryIR (slot);
    setFieldText ({});
    box.setSelectedId (juce::jlimit (1, factoryCount(), id), juce::sendNotificationAsync);
}

int CabSelector::getSelectedIndex() const
{
    // The result's meaning depends on getMode: a position in the user bank in user mode, a
    // built-in cabinet ID in factory mode.
    if (mode == userMode)
        return juce::jmax (userIndex, 1);
    return juce::jlimit (1, factoryCount(), box.getSelectedId());
}

void CabSelector::stepForward()
{
    startClickFlash();
    // Both modes wrap: with 4 user files, forward from 4 goes to 1; with 12 built-ins, forward
    // from 12 goes to 1. An empty user bank leaves only the flash.
    if (mode == userMode)
    {
        const auto count = processor.getUserIRNames().size();
        if (count > 0)
            selectUserCab (userIndex < count ? userIndex + 1 : 1);
        return;
    }
    const auto s = box.getSelectedId();
    box.setSelectedId (s >= factoryCount() ? 1 : s + 1, juce::sendNotificationAsync);
}

void CabSelector::stepBackward()
{
    startClickFlash();
    if (mode == userMode)
    {
        const auto count = processor.getUserIRNames().size();
        if (count > 0)
            selectUserCab (userIndex < 2 ? count : userIndex - 1);
        return;
    }
    const auto s = box.getSelectedId();
    box.setSelectedId (s <= 1 ? factoryCount() : s - 1, juce::sendNotificationAsync);
}

void CabSelector::bankReplaced (const juce::StringArray& oldPaths)
{
    // In factory mode this selector does not point into the user bank, so nothing changes.
    if (mode != userMode)
        return;
    // Finds the path this selector pointed at in the old bank; an out-of-range index yields an
    // empty string from StringArray and so no match. Example: index 2 in old bank A, B, C is B;
    // new bank B, D holds it at 0, so user index 1 is selected.
    const auto oldPath = oldPaths[userIndex - 1];
    const auto newIndex = oldPath.isNotEmpty() ? processor.getUserIRPaths().indexOf (oldPath) : -1;
    if (newIndex >= 0)
        selectUserCab (newIndex + 1);
    else
        returnToFactory (builtInIndex()); // the field shows no built-in entry in user mode
}

//==============================================================================
void CabSelector::startClickFlash()
{
    flashStartMs = uiclock::now();
    repaint();
}

bool CabSelector::isFlashing (uiclock::Millis now) const noexcept
{
    // A flashStartMs of 0 means no flash; otherwise elapsed time is compared with the 350 ms flash
    // length.
    return flashStartMs != 0 && uiclock::elapsed (now, flashStartMs) < flashMs;
}

float CabSelector::flashLevel (uiclock::Millis now) const noexcept
{
    if (flashStartMs == 0)
        return 0.0f;
    const auto t = (float) uiclock::elapsed (now, flashStartMs);
    if (t >= (float) flashMs)
        return 0.0f;
    // Rises linearly over 50 ms, then falls over the remaining 300 ms, scaled to a peak of 0.4: at
    // 25 ms the level is 0.2, at 50 ms 0.4, at 200 ms 0.2.
    const auto a = t < 50.0f ? t / 50.0f : 1.0f - (t - 50.0f) / 300.0f;
    return juce::jlimit (0.0f, 1.0f, a) * 0.4f;
}

void CabSelector::resized()
{
    // A fixed layout of 32 + 320 + 32 = 384 px whatever this component's width; only the height
    // follows it.
    const auto h = getHeight();
    prevButton.setBounds (0, 0, 32, h);
    box.setBounds (32, 0, 320, h);
    nextButton.setBounds (352, 0, 32, h);
}

void CabSelector::paintOverChildren (juce::Graphics& g)
{
    if (flashStartMs == 0)
        return;
    const auto now = uiclock::now();
    // An expired flash is cleared here, so later paints and the flash queries return at once.
    if (uiclock::elapsed (now, flashStartMs) >= flashMs)
    {
        flashStartMs = 0;
        return;
    }
    // The peak level of 0.4 gives alpha 102 of 255 for the white overlay across the whole rounded
    // strip.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) juce::roundToInt (flashLevel (now) * 255.0f)));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);
}

//==============================================================================
void CabSelector::showCabMenu()
{
    // One menu at a time; onDismiss clears menuOpen again.
    if (menuOpen)
        return;

    auto* top = getTopLevelComponent();
    juce::WeakReference<CabSelector> weak (this);

    auto area = top->getLocalArea (this, box.getBounds());
    // Nudges the popup toward the window centre: 22 px right when the field's centre lies in the
    // left half, 24 px left otherwise.
    area.setX (area.getX() + (area.getX() + area.getWidth() / 2 < top->getWidth() / 2 ? 22 : -24));

    Orvane::presets::ControllerStyle style;
    style.textHeight = style.secondaryTextHeight = 21.0f;

    const auto names = processor.getUserIRNames();
    const auto nf = factoryCount();
    int scrollRow = 0;
    const auto s = box.getSelectedId();
    // Picks the row the popup scrolls to; the list starts with two action rows and a separator.
    // User mode: index 4 gives row 5, indices 1 and 2 give 3. Factory mode: an ID of 10 or less
    // gives row 0, ID 15 of 20 gives row 16.
    if (mode == userMode)
    {
        const auto o = userIndex > 0 ? juce::jmin (names.size(), userIndex) : 1;
        scrollRow = o > 2 ? o + 1 : 3;
    }
    else
    {
        const auto u = juce::jmin (nf, s);
        scrollRow = (s < 1 || u <= 10) ? 0 : u + 1;
    }

    // Set before the popup opens so the look-and-feel keeps all three parts highlighted while it
    // is up; onDismiss undoes both.
    menuOpen = true;
    for (juce::Component* c : { (juce::Component*) &box, (juce::Component*) &prevButton, (juce::Component*) &nextButton })
        setHoverForced (*c, true);
    repaint();

    Orvane::presets::SharedMenuRequest request;
    request.parent = top;
    request.targetArea = area;
    request.style = style;
    request.rowHeight = 0;
    request.scrollToRow = scrollRow;

    // Every action holds a weak reference and does nothing once the selector is gone.
    request.items.push_back ({ "Select User IRs", false, false, true, [weak] { if (weak != nullptr) weak->chooseUserIRFiles(); } });
    request.items.push_back ({ "Reload Factory IRs", false, false, mode == userMode, [weak]
    {
        if (weak != nullptr)
        {
            weak->clearLoadProgress();
            weak->setSourceMode (factoryMode);
        }
    } });
    request.items.push_back ({ {}, false, true, true, {} });

    if (mode == userMode)
    {
        // The ticked entry is the current user index clamped into the bank, or the first file when
        // the index is not positive; factory ticks work the same way with the selected ID.
        const auto ticked = userIndex <= 0 ? 1 : juce::jmin (names.size(), userIndex);
        for (int i = 1; i <= names.size(); ++i)
            request.items.push_back ({ names[i - 1], i == ticked, false, true, [weak, i]
            {
                if (weak != nullptr)
                {
                    weak->selectUserCab (i);
                    weak->startClickFlash();
                }
            } });
    }
    else
    {
        const auto ticked = s > 0 ? juce::jmin (nf, s) : 1;
        for (int i = 1; i <= nf; ++i)
            request.items.push_back ({ box.getItemText (i - 1), i == ticked, false, true, [weak, i]
            {
                if (weak != nullptr)
                {
                    weak->selectFactoryCab (i);
                    weak->startClickFlash();
                }
            } });
    }

    // Clears the menu flag and forced hover set above, unless the selector was destroyed while the
    // menu was open.
    request.onDismiss = [weak]
    {
        if (weak == nullptr)
            return;
        weak->menuOpen = false;
        for (juce::Component* c : { (juce::Component*) &weak->box, (juce::Component*) &weak->prevButton, (juce::Component*) &weak->nextButton })
            setHoverForced (*c, false);
        weak->repaint();
    };

    Orvane::presets::showSharedMenuPopup (request);
}

//==============================================================================
void CabSelector::chooseUserIRFiles()
{
    // Any running load is cancelled before a new chooser opens, so only one load's results can
    // arrive.
    cancelPendingLoad();
    // JUCE's own browser: the native Linux dialogs cannot pick files and folders together.
    fileChooser = std::make_unique<juce::FileChooser> ("Select IR files or a folder (.wav/.aif/.aiff)", juce::File(),
                                                       "*.wav;*.aif;*.aiff", false);
    juce::WeakReference<CabSelector> weak (this);
    // Files and folders, several at once, may be picked together; the result goes asynchronously
    // to the weakly held selector.
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::canSelectDirectories | juce::FileBrowserComponent::canSelectMultipleItems,
                              [weak] (const juce::FileChooser& chooser)
                              {
                                  if (weak != nullptr)
                                      weak->startUserIRLoad (chooser.getResults());
                              });
}

void CabSelector::startUserIRLoad (const juce::Array<juce::File>& chosen)
{
    const auto candidates = userirs::gatherCandidates (chosen);
    if (! candidates.anyFolder)
    {
        fileChooser.reset();
        return;
    }
    // With no readable candidate, a recorded permission location gives the permission message;
    // otherwise the no-valid-cabinets message names the chosen location.
    if (candidates.files.isEmpty())
    {
        fileChooser.reset();
        showUserIRError (candidates.permissionLocation.isEmpty()
                             ? userirs::formatNoValidCabsMessage (candidates.location)
                             : userirs::formatPermissionMessage (processor.getName(), candidates.permissionLocation));
        return;
    }

    // The thread and its queued messages share the fresh flag cancelPendingLoad leaves behind, so
    // a later cancel silences all of them.
    cancelPendingLoad();
    auto cancel = cancelFlag;
    auto finished = std::make_shared<std::atomic<bool>> (false);
    finishedFlag = finished;
    juce::WeakReference<CabSelector> weak (this);
    // Limits and candidates are copied into the thread so it reads no member of this component
    // while running.
    const auto limitsCopy = limits;

    setLoadProgress (0, candidates.files.size());

    // The worker reaches the selector only through callAsync messages, each checking the weak
    // reference and cancel flag on the message thread first.
    loaderThread = std::make_unique<std::thread> ([weak, candidates, limitsCopy, cancel, finished]
    {
        auto progress = [weak, cancel] (int index, int count)
        {
            juce::MessageManager::callAsync ([weak, cancel, index, count]
            {
                // index arrives 0-based from the loader and is shown as index + 1, so after the
                // first file the field reads 1 / total.
                if (weak != nullptr && ! cancel->load())
                    weak->setLoadProgress (index + 1, count);
            });
        };
        // The report is held by a shared pointer so the copyable callAsync lambda can carry it
        // without copying it.
        auto report = std::make_shared<userirs::LoadReport> (userirs::loadCandidates (candidates, limitsCopy, *cancel, progress));
        juce::MessageManager::callAsync ([weak, cancel, report, candidates]
        {
            if (weak == nullptr || cancel->load())
                return;
            weak->handleLoadReport (std::move (*report), candidates);
        });
        // Raised after the report message is posted; handleLoadReport joins only if this is
        // already set, otherwise the thread stays in loaderThread until the next
        // cancelPendingLoad.
        finished->store (true);
        // A cancelled load's thread went to the processor: let it reap this one now it is done.
        juce::MessageManager::callAsync ([weak]
        {
            if (weak != nullptr)
                weak->processor.reapFinishedLoaders();
        });
    });
}

void CabSelector::handleLoadReport (userirs::LoadReport&& report, const userirs::Candidates& candidates)
{
    clearLoadProgress();
    fileChooser.reset();
    if (finishedFlag != nullptr && finishedFlag->load() && loaderThread != nullptr && loaderThread->joinable())
    {
        loaderThread->join();
        loaderThread.reset();
    }

    // With nothing loaded the current bank and mode stay as they were; a recorded permission
    // location takes precedence in the message.
    if (report.irs.empty())
    {
        showUserIRError (candidates.permissionLocation.isNotEmpty()
                             ? userirs::formatPermissionMessage (processor.getName(), candidates.permissionLocation)
                             : userirs::formatNoValidCabsMessage (candidates.location));
        return;
    }

    // The old paths are taken before the bank is replaced, for the siblings' bankReplaced below.
    const auto oldPaths = processor.getUserIRPaths();
    const auto count = (int) report.irs.size();
    processor.installUserIRBank (std::move (report.irs));
    // Starts on the report's selection clamped into 1..count: selection 8 with 5 files gives 5,
    // selection 0 gives 1; setSourceMode then selects it.
    userIndex = juce::jmin (juce::jmax (count, 1), juce::jmax (report.selection, 1));
    setSourceMode (userMode);

    // The other cabinet's number now points into the new bank: move it to the same file.
    if (auto* parent = getParentComponent())
        for (auto* child : parent->getChildren())
            if (auto* other = dynamic_cast<CabSelector*> (child); other != nullptr && other != this)
                other->bankReplaced (oldPaths);

    // A partial success still reports: a permission problem takes precedence over the count of
    // files that failed.
    if (candidates.permissionLocation.isNotEmpty())
        showUserIRError (userirs::formatPermissionMessage (processor.getName(), candidates.permissionLocation));
    else if (report.failures() > 0)
        showUserIRError (userirs::formatFailureCountMessage (report.failures()));
}

void CabSelector::cancelPendingLoad()
{
    // Raising the old flag stops its loader and makes that load's pending messages ignore
    // themselves; a new flag is made below for the next load.
    cancelFlag->store (true);
    if (loaderThread != nullptr && loaderThread->joinable())
    {
        // A thread that already finished is joined at once; a running one goes to the processor.
        if (finishedFlag != nullptr && finishedFlag->load())
            loaderThread->join();
        else
            processor.retireUserIRLoader (std::move (loaderThread), cancelFlag, finishedFlag);
    }
    // Reset only after the join or hand-off, since destroying a joinable std::thread terminates
    // the program.
    loaderThread.reset();
    finishedFlag.reset();
    cancelFlag = std::make_shared<std::atomic<bool>> (false);
    // The field's progress is cleared only when a load was being shown.
    if (loading)
        clearLoadProgress();
}

void CabSelector::setLoadProgress (int fileNumber, int total)
{
    loading = true;
    loadFileNumber = fileNumber;
    // loading drives the counter and bar in drawComboBox; clearLoadProgress later resets the file
    // number but keeps the total.
    loadFileTotal = total;
    repaint();
}

void CabSelector::clearLoadProgress()
{
    loading = false;
    loadFileNumber = 0;
    repaint();
}

void CabSelector::showUserIRError (const juce::String& message)
{
    // Without a MessageHost ancestor the message is dropped.
    if (auto* host = findParentComponentOfClass<MessageHost>())
        host->showMessage ("User IRs", message, {});
}
