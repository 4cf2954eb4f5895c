/*
 * Shows the preset menu as a fading call-out box under the bar and drives its list.
 * Controller::showPresetMenu toggles the menu. If a box is open it closes it; otherwise it rescans
 * presets, builds rows, wraps them in a Popup, launches the box and keeps a SafePointer to it in
 * menuBox. A 33 ms timer then polls that pointer and reports onMenuClosed once the box is gone.
 * Popup is the ListBox model: it filters rows through the controller's folderExpanded map, paints
 * each row kind, and resizes itself and its box as folders fold. activateRow turns a row into the
 * controller's load, save, delete or IR callbacks.
 */
#include "PresetController.h"

#include "kit/PopupCardStyle.h"
#include "kit/EmbeddedFonts.h"

namespace Orvane::presets
{
namespace
{
// One function-local look-and-feel shared by every menu box; being static, it outlives each box
// that uses it.
TransparentCalloutLnf& transparentCalloutLook()
{
    static TransparentCalloutLnf look;
    return look;
}

// Returns the largest square centred in r; for example, a 20×28 area gives a 20×20 square moved
// down by 4.
juce::Rectangle<float> iconSquare (juce::Rectangle<float> r)
{
    const auto m = juce::jmin (r.getWidth(), r.getHeight());
    return { r.getX() + (r.getWidth() - m) / 2.0f, r.getY() + (r.getHeight() - m) / 2.0f, m, m };
}

// Draws a folder outline in that square: a tab from 18% to 33% of the height, with the body below
// it. The body's corners are rounded by c, which is 18% of the side but at most 3 px. The caller
// sets the colour.
void drawFolderIcon (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto sq = iconSquare (area);
    const auto m = sq.getWidth(), left = sq.getX(), top = sq.getY();
    const auto c = juce::jmin (0.18f * m, 3.0f);
    juce::Path p;
    p.startNewSubPath (left + c, top + 0.33f * m);
    p.lineTo (left + 0.1f * m, top + 0.33f * m);
    p.lineTo (left + 0.2f * m, top + 0.18f * m);
    p.lineTo (left + 0.65f * m, top + 0.18f * m);
    p.lineTo (left + 0.75f * m, top + 0.33f * m);
    p.lineTo (left + m - c, top + 0.33f * m);
    p.quadraticTo (left + m, top + 0.33f * m, left + m, top + 0.33f * m + c);
    p.lineTo (left + m, top + m - c);
    p.quadraticTo (left + m, top + m, left + m - c, top + m);
    p.lineTo (left + c, top + m);
    p.quadraticTo (left, top + m, left, top + m - c);
    p.lineTo (left, top + 0.33f * m + c);
    p.quadraticTo (left, top + 0.33f * m, left + c, top + 0.33f * m);
    g.strokePath (p, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Draws a white check mark across r, from lower left to upper right.
void drawTick (juce::Graphics& g, juce::Rectangle<float> r)
{
    juce::Path p;
    p.startNewSubPath (r.getX() + 0.15f * r.getWidth(), r.getY() + 0.55f * r.getHeight());
    p.lineTo (r.getX() + 0.4f * r.getWidth(), r.getY() + 0.8f * r.getHeight());
    p.lineTo (r.getX() + 0.85f * r.getWidth(), r.getY() + 0.2f * r.getHeight());
    g.setColour (juce::Colours::white);
    g.strokePath (p, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// Applies the position again after the messages already queued are handled, so it lands after any
// placement made in the meantime. The SafePointer makes the call do nothing if the box is deleted
// first.
void moveBoxTo (juce::Component::SafePointer<juce::CallOutBox> box, juce::Point<int> position)
{
    juce::MessageManager::callAsync ([box, position]
    {
        if (auto* b = box.getComponent())
            b->setTopLeftPosition (position);
    });
}

// Only Shift, Ctrl and Alt are tested; any other modifier still counts as plain.
bool isPlain (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
}
} // namespace

// Clears the caller's pointer before closing, so menuBox reads null at once and the guard and
// timer treat the menu as closed. The close itself runs now on the message thread, or is posted
// there from any other thread.
void dismissCallOutBox (juce::Component::SafePointer<juce::CallOutBox>& box)
{
    if (box == nullptr)
        return;
    auto target = box;
    box = nullptr;

    auto close = [target]
    {
        if (auto* b = target.getComponent())
        {
            // Ends a running fade, such as the 150 ms fade-in, and drops the shared look before
            // dismissing.
            juce::Desktop::getInstance().getAnimator().cancelAnimation (b, true);
            b->setLookAndFeel (nullptr);
            b->dismiss();
        }
    };
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        close();
    else
        juce::MessageManager::callAsync (close);
}

//==============================================================================
std::vector<PopupRow> Controller::buildMenuRows() const
{
    // The last two flags tell buildPopupRows whether the IR callbacks are set.
    return buildPopupRows (library, currentPath, options.separator, callbacks.onSelectUserIRs != nullptr,
                           callbacks.onReloadDefaultIRs != nullptr);
}

// A folder that was never toggled counts as expanded.
bool Controller::isFolderExpanded (const juce::String& folder) const
{
    const auto it = folderExpanded.find (folder);
    return it == folderExpanded.end() || it->second;
}

void Controller::showPresetMenu()
{
    // The click that closed the menu must not open it again at once.
    if (const auto sinceClosed = menuClosed.elapsedSince(); sinceClosed && *sinceClosed >= 0 && *sinceClosed < style.reopenGuardMs)
        return;

    if (menuBox != nullptr)
    {
        // On the closing path the timer stops first, so onMenuClosed runs once here and not again
        // from timerCallback. The time stored in menuClosed feeds the guard above.
        stopTimer();
        dismissCallOutBox (menuBox);
        menuClosed = uiclock::Reading::take();
        if (callbacks.onMenuClosed)
            callbacks.onMenuClosed();
        return;
    }

    // The rescan runs before the rows are built, so the menu lists the presets as they are now.
    scanPresets();
    updateDisplay();
    auto rows = buildMenuRows();
    // The delete row is enabled only when the current preset is not read-only.
    const auto deleteEnabled = ! isReadOnly (currentPath);

    auto popup = std::make_unique<Popup> (
        *this, style, std::move (rows), [this] (const juce::String& id) { loadPresetOrReport (id); }, [this] { promptSavePreset(); },
        [this] { confirmDeleteCurrentPreset(); },
        [this] { if (callbacks.onSelectUserIRs) callbacks.onSelectUserIRs(); },
        [this] { if (callbacks.onReloadDefaultIRs) callbacks.onReloadDefaultIRs(); });
    popup->deleteEnabled = deleteEnabled;
    // The popup is as wide as the bar and as tall as its visible rows need.
    popup->setSize (bar->getWidth(), popupHeightFor ((int) popup->getVisibleRows().size(), style.rowHeight, style.maxVisibleRows));
    auto* popupPtr = popup.get();

    const auto barBounds = bar->getBounds();
    // The box takes ownership of the popup, so popupPtr stays valid only while the box lives.
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (popup), barBounds, &parent);
    if (&box.getLookAndFeel() != &transparentCalloutLook())
        box.setLookAndFeel (&transparentCalloutLook());
    // The shared transparent look and the zero arrow leave the card drawing to Popup::paint.
    box.setArrowSize (0.0f);
    // The box's top-left sits 6 px below the bar, lined up with its left edge.
    const juce::Point<int> position (barBounds.getX(), barBounds.getBottom() + 6);
    box.setBounds (box.getX(), box.getY(), barBounds.getWidth(), popupPtr->getHeight());
    box.setTopLeftPosition (position);
    // menuBox turns null on its own when the box deletes itself after any dismissal; timerCallback
    // polls for that.
    menuBox = &box;
    moveBoxTo (menuBox, position);

    box.setAlpha (0.0f);
    // The box starts fully transparent and fades in over 150 ms. A click outside that closes it is
    // consumed, so it does not reach the component underneath.
    box.setDismissalMouseClicksAreAlwaysConsumed (true);
    juce::Desktop::getInstance().getAnimator().fadeIn (&box, 150);

    if (callbacks.onMenuShown)
        callbacks.onMenuShown();
    startTimer (33);

    // The stored position lets fitHeightToRows keep the box's top-left fixed when folding changes
    // its height.
    popupPtr->rememberCalloutPosition (position);
    // Focus is taken only once the popup is on screen, so keys reach Popup::keyPressed.
    if (popupPtr->isShowing())
        popupPtr->grabKeyboardFocus();
}

// Notices the box closing by any route, such as an outside click, a row action or Escape. It
// reports onMenuClosed once and then stops polling.
void Controller::timerCallback()
{
    if (menuBox != nullptr)
        return;
    stopTimer();
    if (callbacks.onMenuClosed)
        callbacks.onMenuClosed();
}

//==============================================================================
Controller::Popup::Popup (Controller& o, const Style& s, std::vector<PopupRow> allRows, std::function<void (const juce::String&)> choose,
                          std::function<void()> save, std::function<void()> remove, std::function<void()> selectUserIRs,
                          std::function<void()> reloadDefaultIRs)
    : owner (o), style (s), rows (std::move (allRows)), onChoose (std::move (choose)), onSave (std::move (save)),
      onDelete (std::move (remove)), onSelectUserIRs (std::move (selectUserIRs)), onReloadDefaultIRs (std::move (reloadDefaultIRs))
{
    // The flag stays true for the popup's whole life; the destructor clears it.
    presetPopupOpen = true;
    setOpaque (false);
    setWantsKeyboardFocus (true);

    list.setModel (this);
    // The jmax keeps the row height at least 1 if the style gives 0 or less.
    list.setRowHeight (juce::jmax (1, style.rowHeight));
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    for (auto* bar : { &list.getVerticalScrollBar(), &list.getHorizontalScrollBar() })
    {
        bar->setColour (juce::ScrollBar::trackColourId, juce::Colour (0xff383838));
        bar->setColour (juce::ScrollBar::thumbColourId, juce::Colours::white.withAlpha ((juce::uint8) 204));
    }
    addAndMakeVisible (list);

    // Only folders missing from the map are added, as expanded. The map belongs to the controller,
    // so fold choices carry over between openings.
    for (const auto& row : rows)
        if (row.kind == PopupRow::folderHeader && owner.folderExpanded.count (row.key) == 0)
            owner.folderExpanded[row.key] = true;

    rebuildVisibleRows (false);
    selectCurrentPresetRow();
    list.setWantsKeyboardFocus (true);
}

Controller::Popup::~Popup()
{
    // Detaches the model first, so the list never calls back into a Popup being torn down.
    list.setModel (nullptr);
    presetPopupOpen = false;
}

void Controller::Popup::rememberCalloutPosition (juce::Point<int> position)
{
    calloutPosition = position;
    hasCalloutPosition = true;
}

void Controller::Popup::rebuildVisibleRows (bool keepScroll)
{
    // Records the scroll offset before updateContent can change it, so toggling a folder with
    // keepScroll leaves the list where it was.
    const auto viewPosition = list.getViewport() != nullptr ? list.getViewport()->getViewPosition() : juce::Point<int>();
    visibleRows = visiblePopupRows (rows, owner.folderExpanded);
    list.updateContent();
    if (keepScroll && list.getViewport() != nullptr)
        list.getViewport()->setViewPosition (viewPosition);
    fitHeightToRows();
    repaint();
}

void Controller::Popup::fitHeightToRows()
{
    const auto h = popupHeightFor ((int) visibleRows.size(), style.rowHeight, style.maxVisibleRows);
    if (h == getHeight())
        return;
    // Before launch there is no box, and only the popup resizes. Inside a box, the box gets the
    // same bounds at the remembered position, and that position is applied again later through
    // moveBoxTo.
    auto* box = findParentComponentOfClass<juce::CallOutBox>();
    if (box == nullptr)
    {
        setSize (getWidth(), h);
        return;
    }
    // With no remembered position, the box's present position is used.
    if (! hasCalloutPosition)
        rememberCalloutPosition (box->getPosition());
    setSize (getWidth(), h);
    box->setBounds (calloutPosition.x, calloutPosition.y, getWidth(), h);
    moveBoxTo (box, calloutPosition);
}

void Controller::Popup::scrollToRow (int row)
{
    if (row < 0)
        return;
    // Resets to the top and then puts the row one row below the top edge, leaving the row before
    // it visible. For example, row 5 with 30 px rows gives a view offset of 120.
    list.setVerticalPosition (0.0);
    if (auto* viewport = list.getViewport())
        viewport->setViewPosition (0, juce::jmax (0, row - 1) * list.getRowHeight());
    list.scrollToEnsureRowIsOnscreen (row);
}

void Controller::Popup::selectCurrentPresetRow()
{
    for (int i = 0; i < (int) visibleRows.size(); ++i)
        if (visibleRows[(size_t) i].kind == PopupRow::preset && visibleRows[(size_t) i].isCurrent)
        {
            list.selectRow (i, true, true);
            scrollToRow (i);
            return;
        }
}

void Controller::Popup::paint (juce::Graphics& g)
{
    auto card = makePopupCardStyle (style.popupColour);
    card.cornerRadius = 12.0f;
    paintCard (g, getLocalBounds().toFloat(), card);
}

void Controller::Popup::resized()
{
    list.setBounds (4, 4, juce::jmax (0, getWidth() - 8), juce::jmax (0, getHeight() - 8));
}

void Controller::Popup::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (rowNumber < 0 || rowNumber >= (int) visibleRows.size())
        return;
    // The background is inset 4 px at each side and 2 px at top and bottom, then rounded by 12.
    const auto& row = visibleRows[(size_t) rowNumber];
    const auto background = juce::Rectangle<float> (4.0f, 2.0f, (float) juce::jmax (0, width - 8), (float) juce::jmax (0, height - 4));

    const bool actionRow = row.kind == PopupRow::save || row.kind == PopupRow::selectUserIRs || row.kind == PopupRow::reloadDefaultIRs;
    // The current preset is always highlighted; action rows and an enabled delete row are
    // highlighted only when selected. Folder headers and separators never show hover.
    if ((row.kind == PopupRow::preset && row.isCurrent) || (actionRow && rowIsSelected)
        || (row.kind == PopupRow::deleteCurrent && rowIsSelected && deleteEnabled))
    {
        g.setColour (style.selectedRowColour);
        g.fillRoundedRectangle (background, 12.0f);
    }
    else if (row.kind != PopupRow::folderHeader && row.kind != PopupRow::separator && rowNumber == list.getHoverRow())
    {
        g.setColour (style.hoverRowColour.withAlpha ((juce::uint8) 217));
        g.fillRoundedRectangle (background, 12.0f);
    }

    const auto w = juce::jmax (0, width - 20);
    const auto hh = juce::jmax (0, height);
    g.setFont (makeMontserratMediumFont (18.0f));
    g.setColour (juce::Colours::white);

    switch (row.kind)
    {
        case PopupRow::folderHeader:
        {
            g.setFont (makeMontserratBoldFont (18.0f));
            // The header text leaves 26 px on the right for the folder icon, which is brighter
            // when the folder is expanded.
            g.drawText (row.text, 10, 0, w - juce::jmin (w, 26), hh, juce::Justification::centredLeft, true);
            g.setColour (juce::Colours::white.withAlpha (owner.isFolderExpanded (row.key) ? 0.9f : 0.45f));
            drawFolderIcon (g, { (float) (width - 30), 6.0f, 20.0f, (float) juce::jmax (0, height - 12) });
            break;
        }
        case PopupRow::preset:
            if (row.isCurrent)
            {
                // The current preset gets a tick up to 16 px wide, with its name placed after it.
                // Other names are padded with spaces instead, so their text starts near the ticked
                // name's.
                const auto tickWidth = juce::jmin (w, 16);
                drawTick (g, { 12.0f, 6.0f, (float) juce::jmax (0, tickWidth - 4), (float) juce::jmax (0, height - 12) });
                g.setColour (juce::Colours::white);
                g.drawText ("  " + row.text, tickWidth + 10, 0, w - tickWidth, hh, juce::Justification::centredLeft, true);
            }
            else
            {
                g.drawText ("       " + row.text, 10, 0, w, hh, juce::Justification::centredLeft, true);
            }
            break;
        case PopupRow::separator:
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 31));
            g.drawLine (14.0f, (float) height / 2.0f, 14.0f + (float) juce::jmax (0, width - 28), (float) height / 2.0f, 1.0f);
            break;
        case PopupRow::deleteCurrent:
            // A disabled delete row is drawn near-black but still listed.
            g.setColour (deleteEnabled ? juce::Colours::white : juce::Colour (0xff1c1c1c));
            g.drawText (row.text, 10, 0, w, hh, juce::Justification::centredLeft, true);
            break;
        default:
            g.drawText (row.text, 10, 0, w, hh, juce::Justification::centredLeft, true);
            break;
    }
}

void Controller::Popup::dismissBox()
{
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}

void Controller::Popup::activateRow (int rowNumber)
{
    if (rowNumber < 0 || rowNumber >= (int) visibleRows.size())
        return;
    // The row is copied, not referenced, so its key and kind stay valid after rebuildVisibleRows
    // replaces visibleRows.
    const auto row = visibleRows[(size_t) rowNumber];

    switch (row.kind)
    {
        case PopupRow::folderHeader:
            owner.folderExpanded[row.key] = ! owner.isFolderExpanded (row.key);
            rebuildVisibleRows (true);
            repaint();
            list.deselectAllRows();
            break;
        case PopupRow::separator:
            list.deselectAllRows();
            break;
        case PopupRow::preset:
            // A preset is loaded before the box closes; every other action closes the box first
            // and then runs its callback.
            list.selectRow (rowNumber);
            if (onChoose)
                onChoose (row.key);
            dismissBox();
            break;
        case PopupRow::save:
            dismissBox();
            if (onSave)
                onSave();
            break;
        case PopupRow::deleteCurrent:
            // A disabled delete row still closes the menu but runs nothing.
            dismissBox();
            if (deleteEnabled && onDelete)
                onDelete();
            break;
        case PopupRow::selectUserIRs:
            dismissBox();
            if (onSelectUserIRs)
                onSelectUserIRs();
            break;
        case PopupRow::reloadDefaultIRs:
            dismissBox();
            if (onReloadDefaultIRs)
                onReloadDefaultIRs();
            break;
        default:
            break;
    }
}

bool Controller::Popup::keyPressed (const juce::KeyPress& key)
{
    // Tab is kept inside the popup, and plain Escape closes it. Plain Return or Space activates
    // the selected row and is consumed even when nothing is selected. Any other key goes to the
    // list, which handles the arrow keys.
    if (dialoglayers::keepTabInside (*this, key))
        return true;
    if (key.getKeyCode() == juce::KeyPress::escapeKey && isPlain (key))
    {
        dismissBox();
        return true;
    }
    if ((key.getKeyCode() == juce::KeyPress::returnKey || key.getKeyCode() == juce::KeyPress::spaceKey) && isPlain (key))
    {
        const auto selected = list.getSelectedRow();
        if (selected >= 0)
            activateRow (selected);
        return true;
    }
    return list.keyPressed (key);
}
} // namespace Orvane::presets
