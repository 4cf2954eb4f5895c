/*
 * Drives the preset bar. A Controller owns a look-and-feel, a Bar of four buttons and a flash
 * overlay, and it routes the bar's clicks to save, menu and step actions on a Provider that does
 * the file work. scanPresets rescans the list into library, and currentPath with modified feeds
 * the display label through updateDisplay after each load, save or delete. Saves pass name checks,
 * case-blind clash detection and overwrite confirmation before writePreset verifies the file and
 * loads it; a delete falls back to the default preset. Dialogs go through an injected presenter or
 * the overlay one.
 */
#include "PresetController.h"

#include "PresetHoverFader.h"
#include "platform/FolderListing.h"
#include "platform/PlatformFiles.h"
#include "presets/PresetLocations.h"
#include "presets/PresetNameSanitiser.h"
#include "kit/EmbeddedFonts.h"

#include <algorithm>

namespace Orvane::presets
{
// Read by every PresetButton's paint: while it is set, enabled buttons are forced to their
// highlighted look.
std::atomic<bool> presetPopupOpen { false };

namespace
{
// Shrinks each channel's distance from 255 by the factor 0.952381, and the cast truncates; alpha
// is kept. Example: 76 gives 255 − 179 × 0.952381 ≈ 84.5, which becomes 84.
juce::Colour brighterByFivePercent (juce::Colour c)
{
    auto up = [] (juce::uint8 v) { return (juce::uint8) (255.0 - (255.0 - v) * 0.952381); };
    return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()), c.getAlpha());
}
} // namespace

//==============================================================================
Controller::Controller (Provider& p, juce::Component& parentComponent, const Style& s, const Options& o)
    : provider (p), parent (parentComponent), style (s), options (o)
{
    // Set on the parent before the bar is added, so the bar and its buttons draw with it. The
    // destructor clears it only while the parent still uses it.
    lookAndFeel = std::make_unique<OrvGlobalLNF>();
    parent.setLookAndFeel (lookAndFeel.get());

    bar = std::make_unique<Bar> (*this);
    bar->setStyle (style);
    bar->setVisible (true);
    parent.addAndMakeVisible (*bar);

    // After this point the flash is reached only through overlay, which the destructor uses to
    // delete it before the bar goes.
    auto* flash = new FlashOverlay();
    bar->setOverlay (flash);
    bar->addChildComponent (flash);  // owned by the bar from here on
    // Called again so that the new overlay takes the display button's bounds.
    bar->resized();
    overlay = flash;

    // The list is scanned and the label drawn before any click can arrive.
    refreshPresetList();
    updateDisplay();
}

Controller::~Controller()
{
    // The timer is stopped first, so no timer callback arrives during teardown.
    stopTimer();
    // The menu's rows call back into this object, so the box leaves the screen now. It belongs to
    // JUCE's call-out callback (never delete it here), which frees it with its rows on a later
    // message; hidden and parentless, nothing reaches the rows until then.
    if (auto* box = menuBox.getComponent())
    {
        // Any running animation on the box ends at its final state. Its look-and-feel is cleared
        // because the object it points at is destroyed below.
        juce::Desktop::getInstance().getAnimator().cancelAnimation (box, true);
        box->setLookAndFeel (nullptr);
        // Focus is given away first: hiding or removing a focused box hands it to the parent.
        if (box->hasKeyboardFocus (true))
            box->giveAwayKeyboardFocus();
        box->setVisible (false);
        if (auto* boxParent = box->getParentComponent())
            boxParent->removeChildComponent (box);
        box->exitModalState (0);
    }
    // Cleared so that nothing later in teardown reaches the box through this pointer.
    menuBox = nullptr;

    // Dialogs still open over the parent go with the bar they belong to.
    for (int i = parent.getNumChildComponents(); --i >= 0;)
        if (auto* dialogOverlay = dynamic_cast<ModalOverlay*> (parent.getChildComponent (i)))
        {
            // Children are walked from the last index down, so removing one does not skip the
            // next. Only ModalOverlay children are removed and deleted; the parent's other
            // children stay.
            parent.removeChildComponent (dialogOverlay);
            delete dialogOverlay;
        }

    // A look-and-feel that was set on the parent since construction is left in place.
    if (&parent.getLookAndFeel() == lookAndFeel.get())
        parent.setLookAndFeel (nullptr);

    // The flash is deleted while it is still the bar's child, so the bar never outlives its record
    // of it.
    if (auto* flash = overlay.getComponent())
        delete flash;
    // The bar goes before the look-and-feel, because its buttons draw with that look-and-feel
    // until they are destroyed.
    bar.reset();
    lookAndFeel.reset();
}

void Controller::setDialogPresenter (DialogPresenter* newPresenter) noexcept
{
    presenter = newPresenter;
}

DialogPresenter& Controller::dialogs() noexcept
{
    // With no presenter injected, or after setting nullptr, the overlay presenter is used.
    return presenter != nullptr ? *presenter : getOverlayDialogPresenter();
}

Controller::FlashOverlay* Controller::getFlashOverlay() const noexcept
{
    return overlay.getComponent();
}

bool Controller::isReadOnly (const juce::String& id)
{
    // A read-only test given in the options overrides the provider's answer.
    return options.readOnlyTest ? options.readOnlyTest (id) : provider.isReadOnly (id);
}

//==============================================================================
void Controller::scanPresets()
{
    // The library is rebuilt through the provider's file mapping, and currentPath is then checked
    // against the new library.
    library = buildPresetLibrary (provider.getPresetsRoot(), options.extension, options.separator,
                                  [this] (const juce::String& id) { return isReadOnly (id); },
                                  [this] (const juce::String& id) { return provider.getFileForPreset (id); });
    currentPath = repairCurrentPreset (library, currentPath);
}

void Controller::refreshPresetList()
{
    scanPresets();
    // A rescan clears the modified mark, so a refresh after a save or delete shows the preset as
    // unmodified.
    modified = false;
    updateDisplay();
}

void Controller::setCurrentPreset (const juce::String& path, bool isModified)
{
    // Stored trimmed, so it compares equal to the listed ids that stepping and the menu match
    // against.
    currentPath = path.trim();
    modified = isModified;
    updateDisplay();
}

void Controller::updateDisplay()
{
    if (bar == nullptr)
        return;
    auto& display = bar->getDisplayButton();
    // " *" marks unsaved changes, while the tooltip always shows the full id.
    display.setLabel (getDisplayName (currentPath, library.flatList, options.separator) + (modified ? " *" : ""));
    display.repaint();
    display.setTooltip (currentPath);
}

//==============================================================================
bool Controller::loadPreset (const juce::String& id)
{
    // Cleared first, so a successful load leaves no stale text; each failure below sets exactly
    // one reason for reportLoadFailure.
    lastLoadError = {};
    if (id.isEmpty())
    {
        lastLoadError = "No preset was chosen.";
        return false;
    }

    // An empty path from the provider means the id maps to no file.
    const auto file = provider.getFileForPreset (id);
    if (file.getFullPathName().isEmpty())
    {
        lastLoadError = "The preset name is not valid.";
        return false;
    }
    if (! file.existsAsFile())
    {
        lastLoadError = "The preset file is missing.";
        return false;
    }

    // onBeforeLoad runs only once the file exists, before the provider reads it, and it still runs
    // when that read then fails.
    if (callbacks.onBeforeLoad)
        callbacks.onBeforeLoad (id);

    if (! provider.loadPreset (id))
    {
        // The provider's own reason is preferred, with a generic one used only when the provider
        // gives none.
        lastLoadError = provider.getLastLoadError();
        if (lastLoadError.isEmpty())
            lastLoadError = "The preset file could not be read.";
        return false;
    }

    // Only a successful load changes currentPath, clears modified, redraws, flashes and calls
    // onAfterLoad, in that order.
    currentPath = id;
    modified = false;
    updateDisplay();
    flashBar();
    if (callbacks.onAfterLoad)
        callbacks.onAfterLoad (id);
    return true;
}

void Controller::reportLoadFailure (const juce::String& id)
{
    dialogs().showMessage (parent, "Load Failed",
                           "Could not load \"" + presetNameOf (id, options.separator) + "\".\n\n" + lastLoadError, {}, "OK");
}

// A blank id is ignored silently; any other failed load is shown in a dialog.
void Controller::loadPresetOrReport (const juce::String& requested)
{
    const auto id = requested.trim();
    if (id.isEmpty())
        return;
    if (! loadPreset (id))
        reportLoadFailure (id);
}

// Starts from currentPath's index in the flat list, or from 0 when it is not listed, and then
// tries entries in the given direction, wrapping around, until one loads.
void Controller::stepPreset (int direction)
{
    const auto n = (int) library.flatList.size();
    if (n == 0)
        return;

    int i = 0;
    for (int k = 0; k < n; ++k)
        if (library.flatList[(size_t) k].id == currentPath)
        {
            i = k;
            break;
        }

    juce::String firstFailure, firstReason;
    for (int step = 1; step <= n; ++step)
    {
        // The double modulo keeps negative steps in range. Example: n = 5, i = 1, direction −1:
        // step 1 gives 0, and step 2 gives ((−1 % 5) + 5) % 5 = 4. Step n comes back to i itself.
        const auto target = ((i + direction * step) % n + n) % n;
        const auto& id = library.flatList[(size_t) target].id;
        if (loadPreset (id))
            return;
        if (firstFailure.isEmpty())
        {
            firstFailure = id;
            firstReason = lastLoadError;
        }
    }
    // Only the first failure is reported, and its own reason is restored, since later attempts
    // overwrote lastLoadError.
    lastLoadError = firstReason;
    reportLoadFailure (firstFailure);
}

void Controller::flashBar()
{
    // An onFlash callback, when set, replaces the built-in flash entirely.
    if (callbacks.onFlash)
    {
        callbacks.onFlash (*bar);
        return;
    }
    auto* flash = overlay.getComponent();
    if (flash == nullptr || bar == nullptr)
        return;
    // The flash is reattached if it has lost its parent, then placed over the display button and
    // raised above it.
    if (flash->getParentComponent() == nullptr)
        bar->addChildComponent (flash);
    flash->setBounds (bar->getDisplayButton().getBounds());
    flash->toFront (false);
    flash->start (style.flashInMs, style.flashOutMs, style.flashAlpha);
}

void Controller::showNotice (const juce::String& title, const juce::String& text)
{
    dialogs().showMessage (parent, title, text, {}, "OK");
}

//==============================================================================
void Controller::promptSavePreset()
{
    // The suggestion is the current preset's name, or its part after the folder when the id
    // splits. The default preset keeps "My Preset". ownId is set only for a preset listed in the
    // user folder.
    juce::String suggestion ("My Preset");
    juce::String ownId;
    if (currentPath.trim().isNotEmpty() && currentPath != kestrum::presets::defaultPresetId)
    {
        juce::String folder, name;
        suggestion = splitPresetPath (currentPath, options.separator, folder, name) ? name : currentPath.trim();
        if (isListedUserPreset (currentPath))
            ownId = currentPath;
    }
    dialogs().showNamePrompt (parent, "Save Preset", "Enter a name for the new preset", suggestion,
                              [this, suggestion, ownId] (const juce::String& name)
                              {
                                  // The name rules would turn a kept " lead2", or a name past their
                                  // length, into a neighbour's name: kept, it names its own file.
                                  if (ownId.isNotEmpty() && name == suggestion)
                                      saveUnderId (ownId, suggestion);
                                  else
                                      saveNamedPreset (name);
                              },
                              {});
}

bool Controller::isListedUserPreset (const juce::String& id) const
{
    // Looks only in the user pack folder of the last scan; root entries do not count.
    const auto user = library.folders.find (kestrum::presets::userPackName);
    if (user == library.folders.end())
        return false;
    return std::any_of (user->second.begin(), user->second.end(), [&id] (const PresetEntry& e) { return e.id == id; });
}

void Controller::saveNamedPreset (const juce::String& name)
{
    // An empty result after sanitising means the name is refused, and its reason is shown.
    // Otherwise the preset is saved under the User folder with the sanitised name.
    const auto safe = sanitisePresetName (name);
    if (safe.isEmpty())
    {
        dialogs().showMessage (parent, "Invalid Name", describeRefusedPresetName (name), {}, "OK");
        return;
    }
    saveUnderId ("User/" + safe, safe);
}

void Controller::saveUnderId (const juce::String& id, const juce::String& name)
{
    const auto file = provider.getFileForPreset (id);
    // A link that leads nowhere is replaced by the save, so it is asked about like a file.
    if (file.existsAsFile() || (file.isSymbolicLink() && ! file.exists()))
    {
        // Confirming writes with overwrite on; cancelling does nothing.
        dialogs().showConfirm (parent, "Overwrite Preset", "A preset called \"" + name + "\" already exists. Overwrite it?",
                               [this, id, file] { writePreset (id, file, true); }, {}, "OVERWRITE", "CANCEL");
        return;
    }

    // "clean" and "Clean" would list as two presets that look alike: the same name in another
    // case is the same preset, and overwriting it gives it the spelling just typed.
    const auto existingId = findUserPresetIgnoringCase (file);
    // Reached only when no file of that exact spelling exists, but a listed user preset differs
    // from it only in case.
    if (existingId.isNotEmpty())
    {
        const auto existingName = presetNameOf (existingId, options.separator);
        // A link to a file keeps the preset where the user put it: it is saved through as it is
        // spelled, and stays.
        const auto existingFile = provider.getFileForPreset (existingId);
        // True only for a link to an existing regular file. In that case the write goes through
        // the existing id and file, and no old spelling is removed.
        const bool throughLink = existingFile.isSymbolicLink() && kestrum::platform::isExistingFile (existingFile);
        dialogs().showConfirm (parent, "Overwrite Preset", "A preset called \"" + existingName + "\" already exists. Overwrite it?",
                               [this, id, file, existingId, existingFile, throughLink]
                               {
                                   // Otherwise the new spelling is written, and the old one is
                                   // removed only if that write succeeded.
                                   if (throughLink)
                                       writePreset (existingId, existingFile, true);
                                   else if (writePreset (id, file, true))
                                       replaceOldSpelling (existingId, id);
                               },
                               {}, "OVERWRITE", "CANCEL");
        return;
    }
    // No clash was found, so the preset is written without overwriting.
    writePreset (id, file, false);
}

juce::String Controller::findUserPresetIgnoringCase (const juce::File& file) const
{
    const auto folder = file.getParentDirectory();
    // Returns the first non-folder entry whose name differs from the file's only in case and maps
    // back to a user pack id; empty when the folder or the file path is missing.
    if (file.getFullPathName().isEmpty() || ! folder.isDirectory())
        return {};
    // Only a listed preset counts: a file no id leads back to ("Tone.ORV") is left alone.
    const auto fileForId = [this] (const juce::String& id) { return provider.getFileForPreset (id); };
    for (const auto& candidate : kestrum::platform::listFolder (folder, kestrum::platform::FolderEntries::nonFolders))
        if (candidate.getFileName().equalsIgnoreCase (file.getFileName()) && candidate.getFileName() != file.getFileName())
            if (const auto id = presetIdForFile (provider.getPresetsRoot(), kestrum::presets::userPackName, candidate, fileForId);
                id.isNotEmpty())
                return id;
    return {};
}

// The preset was written under its new spelling; the old file goes, unless the file system
// ignores case and both names are one file.
void Controller::replaceOldSpelling (const juce::String& oldId, const juce::String& newId)
{
    const auto oldFile = provider.getFileForPreset (oldId);
    const auto newFile = provider.getFileForPreset (newId);
    const auto names = kestrum::platform::listFolder (newFile.getParentDirectory(), kestrum::platform::FolderEntries::nonFolders);
    // Both names must appear as separate entries in the listing. The list is refreshed only after
    // the old preset was actually deleted.
    if (names.contains (oldFile) && names.contains (newFile) && provider.deletePreset (oldId))
        refreshPresetList();
}

bool Controller::writePreset (const juce::String& id, const juce::File& file, bool overwrite)
{
    // A save counts only when the provider reports success and the file then exists as a non-empty
    // file. A reported success that leaves an empty or missing file still fails here.
    const auto ok = provider.savePreset (id, overwrite) && file.getFullPathName().isNotEmpty() && file.existsAsFile()
                 && file.getSize() > 0;
    if (! ok)
    {
        // A different name helps only when nothing more is known (a folder of that name, say).
        const auto reason = provider.getLastSaveError();
        dialogs().showMessage (parent, "Save Failed",
                               "Could not write the preset file.\n\n" + (reason.isNotEmpty() ? reason : "Please try a different name."), {}, "OK");
        return false;
    }
    // On success the list is rescanned and the saved id loaded, which clears modified and flashes
    // the bar, or reports a load failure.
    refreshPresetList();
    loadPresetOrReport (id);
    return true;
}

void Controller::confirmDeleteCurrentPreset()
{
    // The id is captured now, so the confirmed delete acts on the preset that was current when the
    // dialog opened. Read-only presets get a notice instead of a confirmation.
    const auto id = currentPath;
    if (id.isEmpty())
        return;
    if (isReadOnly (id))
    {
        dialogs().showMessage (parent, "Delete Preset", "Factory presets cannot be deleted.", {}, "DONE");
        return;
    }
    dialogs().showConfirm (parent, "Delete Preset",
                           "Are you sure you want to permanently delete\n\"" + presetNameOf (id, options.separator) + "\"?",
                           [this, id] { deleteCurrentPreset (id); }, {}, "DELETE", "CANCEL");
}

void Controller::deleteCurrentPreset (const juce::String& id)
{
    // A failed delete leaves the list and the current preset untouched; after a successful one the
    // default preset is loaded.
    if (! provider.deletePreset (id))
    {
        dialogs().showMessage (parent, "Delete Failed", "Could not delete the preset file.\n\nPlease check file permissions.", {}, "OK");
        return;
    }
    refreshPresetList();
    loadPresetOrReport (kestrum::presets::defaultPresetId);
}

//==============================================================================
Controller::FlashOverlay::FlashOverlay()
{
    // It never takes clicks, so the display button beneath still gets them, and it stays hidden
    // and transparent until start.
    setInterceptsMouseClicks (false, false);
    setVisible (false);
    setAlpha (0.0f);
}

void Controller::FlashOverlay::start (int inMs, int outMs, float peak)
{
    // Both durations are at least 1 ms, so the spans in advance never divide by zero, and the peak
    // is clamped to the range 0 to 1.
    fadeInMs = juce::jmax (1, inMs);
    fadeOutMs = juce::jmax (1, outMs);
    peakAlpha = juce::jlimit (0.0f, 1.0f, peak);
    phase = 0;
    elapsed = 0.0f;
    setAlpha (0.0f);
    setVisible (true);
    toFront (false);
    startTimer (16);
}

void Controller::FlashOverlay::advance()
{
    // Each call counts as 1/60 s, whatever time has really passed. Example: a fadeInMs of 150
    // gives a span of 0.15 s, so level reaches 1 after about 9 calls.
    elapsed += 1.0f / 60.0f;
    const auto span = (phase == 0 ? fadeInMs : fadeOutMs) / 1000.0f;
    const auto level = juce::jlimit (0.0f, 1.0f, elapsed / span);
    if (phase == 0)
    {
        // Alpha is rounded to steps of 1/255.
        setAlpha (std::round (level * peakAlpha * 255.0f) / 255.0f);
        if (level >= 1.0f)
        {
            // The fade-in is complete, so the fade-out starts from zero elapsed time.
            phase = 1;
            elapsed = 0.0f;
        }
    }
    else
    {
        setAlpha (std::round ((1.0f - level) * peakAlpha * 255.0f) / 255.0f);
        if (level >= 1.0f)
        {
            // At the end of the fade-out the timer stops and the flash hides until the next start.
            stopTimer();
            setVisible (false);
        }
    }
    repaint();
}

// A hide from any cause stops the timer, so a hidden flash never keeps ticking.
void Controller::FlashOverlay::visibilityChanged()
{
    if (! isVisible())
        stopTimer();
}

//==============================================================================
Controller::Bar::PresetButton::PresetButton (const juce::String& text, bool topLeft, bool topRight, bool bottomLeft, bool bottomRight)
    : juce::Button (text), label (text), corners { topLeft ? 1.0f : 0.0f, topRight ? 1.0f : 0.0f, bottomLeft ? 1.0f : 0.0f, bottomRight ? 1.0f : 0.0f }
{
    // Fires on mouse down and never takes keyboard focus, so a click leaves focus where it was.
    setTriggeredOnMouseDown (true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    attachHoverFader (*this);
}

void Controller::Bar::PresetButton::setLabel (const juce::String& text)
{
    label = text;
    repaint();
}

void Controller::Bar::PresetButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown)
{
    // Draws nothing visible until setStyle has given the button a style.
    if (style == nullptr)
    {
        g.fillAll (juce::Colours::transparentBlack);
        return;
    }

    const auto enabled = isEnabled();
    const auto forced = enabled && presetPopupOpen.load();
    // The forced state is passed to the fader only when it changes, not on every paint.
    if (forced != lastForced)
    {
        setHoverFaderForced (*this, forced);
        lastForced = forced;
    }
    const auto highlighted = enabled && (isMouseOverButton || isButtonDown || forced);

    const auto w = (float) getWidth(), h = (float) getHeight();
    juce::Path shape;
    // Each corner is rounded only where its flag from the constructor was set.
    shape.addRoundedRectangle (0.0f, 0.0f, w, h, style->cornerRadius, style->cornerRadius, corners[0] > 0, corners[1] > 0,
                               corners[2] > 0, corners[3] > 0);

    const juce::Colour off (0xff383838), on (0xff4c4c4c);
    // A pressed, enabled button draws the brightened "on" colour; otherwise the fill blends from
    // "off" to "on" by the fader's alpha.
    g.setColour (isButtonDown && enabled ? brighterByFivePercent (on) : off.interpolatedWith (on, getHoverAlpha (*this, highlighted)));
    g.fillPath (shape);

    g.setFont (makeMontserratMediumFont (21.0f));
    const auto area = getLocalBounds().toFloat();
    // The arrow labels are drawn plainly in white. Every other label goes through
    // drawCentredGlyphText, which shortens it with dots to fit.
    if (label == "<" || label == ">")
    {
        g.setColour (juce::Colours::white);
        g.drawText (label, getLocalBounds(), juce::Justification::centred, true);
    }
    else
    {
        g.setColour (label == "+" ? juce::Colours::white : style->textColour);
        drawCentredGlyphText (g, label, area);
    }
}

Controller::Bar::Bar (Controller& o) : owner (o)
{
    // Every button points at the Bar's own style copy, so a later setStyle reaches all of them
    // through that pointer.
    for (auto* b : { &saveButton, static_cast<PresetButton*> (&displayButton), &previousButton, &nextButton })
    {
        b->setStyle (&style);
        addAndMakeVisible (*b);
    }
    // The buttons hold no logic of their own: each click is forwarded to the owning Controller.
    saveButton.onClick = [this] { owner.promptSavePreset(); };
    displayButton.onClick = [this] { owner.showPresetMenu(); };
    previousButton.onClick = [this] { owner.selectPreviousPreset(); };
    nextButton.onClick = [this] { owner.selectNextPreset(); };
}

void Controller::Bar::setStyle (const Style& newStyle)
{
    style = newStyle;
    for (auto* b : { &saveButton, static_cast<PresetButton*> (&displayButton), &previousButton, &nextButton })
    {
        b->setStyle (&style);
        b->repaint();
    }
    repaint();
}

void Controller::Bar::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (style.backgroundColour);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, style.cornerRadius);
    // The outline is inset by half its thickness so the stroke stays inside the bounds; the sizes
    // clamp to 0 for a bar smaller than the stroke.
    const auto t = style.outlineThickness;
    if (t > 0.0f)
    {
        g.setColour (style.outlineColour);
        g.drawRoundedRectangle (t / 2.0f, t / 2.0f, juce::jmax (0.0f, w - t), juce::jmax (0.0f, h - t), style.cornerRadius, t);
    }
}

void Controller::Bar::resized()
{
    // The width is cut into 28 whole units: 2 for save, 22 for the display and 2 for each arrow.
    // Any remainder stays empty at the right. Example: a width of 300 gives u = 10, so the buttons
    // end at 280.
    const auto u = getWidth() / 28, h = getHeight();
    saveButton.setBounds (0, 0, 2 * u, h);
    displayButton.setBounds (2 * u, 0, 22 * u, h);
    previousButton.setBounds (24 * u, 0, 2 * u, h);
    nextButton.setBounds (26 * u, 0, 2 * u, h);
    // The flash overlay always covers exactly the display button.
    if (overlay != nullptr)
        overlay->setBounds (displayButton.getBounds());
}

//==============================================================================
juce::String fitTextWithDots (const juce::Font& font, const juce::String& fullText, float width)
{
    // No preset id is longer than this, so an id never loses a letter here; a longer text is
    // damage, and measuring it all would cost time growing with it on every paint.
    const auto text = fullText.substring (0, kestrum::presets::maxPresetIdBytes);
    // cut means the text was shortened above, so it must end in dots even when it would fit.
    const auto cut = text.length() < fullText.length();
    if (! cut && font.getStringWidthFloat (text) <= width)
        return text;

    // A longer prefix is never narrower, so the longest one that fits is found by halving: a
    // stored id can be tens of thousands of letters long, and measuring every prefix of it took
    // seconds a paint.
    const auto dots = font.getStringWidthFloat ("...");
    // Invariant: a prefix of length fits fits together with the dots, and one of length over does
    // not. over starts one past a cut text, so the whole cut text can still be kept before the
    // dots. Example: 10 letters need about 4 measurements.
    int fits = 0, over = text.length() + (cut ? 1 : 0);
    while (over - fits > 1)
    {
        const auto middle = fits + (over - fits) / 2;
        if (font.getStringWidthFloat (text.substring (0, middle)) + dots <= width)
            fits = middle;
        else
            over = middle;
    }
    // fits can be 0, which leaves only the dots.
    return text.substring (0, fits) + "...";
}

void drawCentredGlyphText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
{
    // Measured and laid out with the font the caller set on the context.
    const auto font = g.getCurrentFont();
    const auto shown = fitTextWithDots (font, text, area.getWidth());

    juce::GlyphArrangement glyphs;
    // Laid out centred across and aligned at the area's top, then moved down below by the ink
    // bounds, so the visible glyph shapes, not the font's line box, are centred.
    glyphs.addJustifiedText (font, shown, area.getX(), area.getY(), area.getWidth(), juce::Justification::horizontallyCentred);
    juce::Path path;
    glyphs.createPath (path);
    // Empty or whitespace-only text leaves no ink to draw.
    if (path.isEmpty())
        return;
    const auto ink = path.getBounds();
    // Example: an area at y 0 with height 40 and ink at y 5 with height 14 gives a shift of 20 − 7
    // − 5 = 8, so the ink spans 13 to 27 around 20.
    path.applyTransform (juce::AffineTransform::translation (
        0.0f, area.getY() + area.getHeight() / 2.0f - ink.getHeight() / 2.0f - ink.getY()));
    g.fillPath (path);
}
} // namespace Orvane::presets
