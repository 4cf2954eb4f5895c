/*
 * Shows list menus in call-out boxes and tracks them, so they can be closed through the component
 * they were opened for. showSharedMenuPopup builds a list popup from a request and first closes
 * the menus related to the request's parent. It then launches the box, registers it in the
 * open-menu list under an increasing number, and fades it in. dismissSharedMenuPopup closes each
 * registered menu whose parent is the scope or an ancestor or descendant of it. Off the message
 * thread it posts that work and closes only menus numbered up to the newest at call time. The
 * popup calls the request's onDismiss when destroyed.
 */
#include "SharedMenuPopup.h"

#include "kit/CardPainter.h"
#include "kit/EmbeddedFonts.h"
#include "kit/HoverListBox.h"
#include "kit/PopupCardStyle.h"

#include <atomic>
#include <limits>

namespace Orvane::presets
{
namespace
{
// An entry in the open-menu list; both pointers turn null when their components are deleted, and
// such entries are dropped on the next close pass.
struct OpenMenu
{
    juce::Component::SafePointer<juce::Component> parent;
    juce::Component::SafePointer<juce::CallOutBox> box;
    juce::uint64 number = 0;  // the order in which the menus were shown, from 1
};

// The number of the menu shown last; read on any thread to name the menus a close request means.
std::atomic<juce::uint64> lastShownMenuNumber { 0 };

// Message thread only.
std::vector<OpenMenu>& openMenus()
{
    // Created on first use as a function-local static.
    static std::vector<OpenMenu> menus;
    return menus;
}

TransparentCalloutLnf& calloutLook()
{
    // One look serves every box; closeBox detaches it before dismissing.
    static TransparentCalloutLnf look;
    return look;
}

bool related (juce::Component* a, juce::Component* b)
{
    // Two components are related when they are the same or one contains the other, so a scope
    // matches the menu's parent, any child of it or any ancestor.
    return a != nullptr && b != nullptr && (a == b || a->isParentOf (b) || b->isParentOf (a));
}

void closeBox (juce::CallOutBox& box)
{
    // Any running fade is cancelled with the box moved to its final state before the look is
    // detached and the box dismissed.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&box, true);
    box.setLookAndFeel (nullptr);
    box.dismiss();
}

// Closes the menus shown in scope's window up to number newest; later ones are left open.
void closeMenusUpTo (juce::Component& scope, juce::uint64 newest)
{
    auto& menus = openMenus();
    // Matching boxes are collected and the scan of the list is finished before any box is
    // dismissed.
    std::vector<juce::Component::SafePointer<juce::CallOutBox>> toClose;
    for (auto it = menus.begin(); it != menus.end();)
    {
        // Entries whose box or parent has been deleted are pruned during the scan.
        if (it->box == nullptr || it->parent == nullptr)
            it = menus.erase (it);
        else if (it->number <= newest && related (it->parent.getComponent(), &scope))
        {
            toClose.push_back (it->box);
            it = menus.erase (it);
        }
        else
            ++it;
    }
    for (auto& box : toClose)
        if (box != nullptr)
            closeBox (*box);
}

class SharedMenuPopup : public juce::Component, public juce::ListBoxModel
{
public:
    explicit SharedMenuPopup (const SharedMenuRequest& r) : request (r)
    {
        list.setModel (this);
        addAndMakeVisible (list);
        // The row height is kept at 1 or more.
        list.setRowHeight (juce::jmax (1, rowHeight()));
        list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
        list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
        for (auto* bar : { &list.getVerticalScrollBar(), &list.getHorizontalScrollBar() })
        {
            bar->setColour (juce::ScrollBar::trackColourId, juce::Colour (0xff383838));
            bar->setColour (juce::ScrollBar::thumbColourId, juce::Colours::white.withAlpha ((juce::uint8) 204));
        }
    }

    ~SharedMenuPopup() override
    {
        if (request.onDismiss)
            request.onDismiss();
        list.setModel (nullptr);
    }

    // A request's own row height of 1 or more takes precedence over the style's.
    int rowHeight() const { return request.rowHeight >= 1 ? request.rowHeight : request.style.rowHeight; }

    void scrollToRequestedRow()
    {
        const auto n = (int) request.items.size();
        // The requested row is clamped to the items, and row 0 needs no scroll.
        const auto r = juce::jlimit (0, juce::jmax (n - 1, 0), request.scrollToRow);
        if (r > 0)
            list.scrollToEnsureRowIsOnscreen (r);
    }

    void resized() override { list.setBounds (4, 4, juce::jmax (0, getWidth() - 8), juce::jmax (0, getHeight() - 8)); }

    void paint (juce::Graphics& g) override
    {
        auto style = makePopupCardStyle (request.style.popupColour);
        style.cornerRadius = 12.0f;
        paintCard (g, getLocalBounds().toFloat(), style);
    }

    int getNumRows() override { return (int) request.items.size(); }

    void paintListBoxItem (int row, juce::Graphics& g, int w, int h, bool) override
    {
        if (row < 0 || row >= (int) request.items.size())
            return;
        const auto& item = request.items[(size_t) row];
        if (item.isSeparator)
        {
            g.setColour (request.style.separatorColour.withAlpha ((juce::uint8) 89));
            g.drawLine (14.0f, (float) (h / 2), (float) (w - 14), (float) (h / 2), 1.0f);
            return;
        }

        g.setFont (makeMontserratMediumFont (18.0f));
        const juce::Rectangle<float> rowArea (4.0f, 2.0f, (float) juce::jmax (0, w - 8), (float) juce::jmax (0, h - 4));
        // A ticked row gets the selected fill and a drawn tick, and its text moves right by the
        // tick's width; the hover fill shows only on unticked, enabled rows.
        if (item.ticked)
        {
            g.setColour (request.style.selectedRowColour);
            g.fillRoundedRectangle (rowArea, 12.0f);
        }
        else if (row == list.getHoverRow() && item.enabled)
        {
            g.setColour (request.style.hoverRowColour.withAlpha ((juce::uint8) 217));
            g.fillRoundedRectangle (rowArea, 12.0f);
        }

        const auto textColour = item.enabled ? juce::Colours::white : juce::Colours::white.withAlpha ((juce::uint8) 89);
        int x = 10, tw = juce::jmax (0, w - 20);
        if (item.ticked)
        {
            // The tick area is at most 16 pixels wide: e.g. for a 200-pixel row, tw starts at 180
            // and k is 16, so the text starts at x 26 with width 164.
            const auto k = juce::jmin (16, tw);
            const juce::Rectangle<float> box (12.0f, 6.0f, (float) juce::jmax (0, k - 4), (float) juce::jmax (0, h - 12));
            juce::Path tick;
            tick.startNewSubPath (box.getX() + box.getWidth() * 0.15f, box.getY() + box.getHeight() * 0.55f);
            tick.lineTo (box.getX() + box.getWidth() * 0.40f, box.getY() + box.getHeight() * 0.80f);
            tick.lineTo (box.getX() + box.getWidth() * 0.85f, box.getY() + box.getHeight() * 0.20f);
            g.setColour (juce::Colours::white);
            g.strokePath (tick, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            x = k + 10;
            tw -= k;
        }
        g.setColour (textColour);
        g.drawText (item.text, x, 0, tw, h, juce::Justification::centredLeft, true);
    }

    void listBoxItemClicked (int row, const juce::MouseEvent&) override
    {
        if (row < 0 || row >= (int) request.items.size())
            return;
        // The item is copied before its action runs; the SafePointer then tells whether this popup
        // still exists before its box is dismissed.
        const auto item = request.items[(size_t) row];
        if (item.isSeparator || ! item.enabled)
            return;
        juce::Component::SafePointer<SharedMenuPopup> self (this);
        if (item.action)
            item.action();
        if (self != nullptr)
            if (auto* box = self->findParentComponentOfClass<juce::CallOutBox>())
                box->dismiss();
    }

    HoverListBox& getList() noexcept { return list; }

private:
    SharedMenuRequest request;
    HoverListBox list { "SharedMenuList" };
};
} // namespace

juce::Rectangle<int> sharedMenuPopupSize (const SharedMenuRequest& r)
{
    const auto rh = r.rowHeight >= 1 ? r.rowHeight : r.style.rowHeight;
    // The height fits up to maxVisibleRows rows plus an 8-pixel inset, and the width is the
    // target's width but at least 220: e.g. 12 items with 8 visible rows of 30 give a height of
    // 248.
    const auto rows = juce::jmin (r.style.maxVisibleRows, (int) r.items.size());
    return { 0, 0, juce::jmax (r.targetArea.getWidth(), 220), rh * rows + 8 };
}

juce::CallOutBox* showSharedMenuPopup (const SharedMenuRequest& r)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto popup = std::make_unique<SharedMenuPopup> (r);
    popup->setSize (sharedMenuPopupSize (r).getWidth(), sharedMenuPopupSize (r).getHeight());
    popup->scrollToRequestedRow();

    // A menu already open for the same or a related component is closed before the new one opens.
    if (r.parent != nullptr)
        dismissSharedMenuPopup (*r.parent);

    auto& box = juce::CallOutBox::launchAsynchronously (std::move (popup), r.targetArea, r.parent);
    box.setLookAndFeel (&calloutLook());
    // The pre-increment numbers the menus from 1 upward.
    openMenus().push_back ({ r.parent, &box, ++lastShownMenuNumber });
    box.setArrowSize (0.0f);
    box.setAlpha (0.0f);
    box.setDismissalMouseClicksAreAlwaysConsumed (true);
    // The box starts transparent and fades in over 150 ms.
    juce::Desktop::getInstance().getAnimator().fadeIn (&box, 150);
    return &box;
}

void dismissSharedMenuPopup (juce::Component& scope)
{
    // Does nothing when no message manager exists.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        // Only the address travels: the scope is looked up among the open menus' parents on the
        // message thread, so a scope deleted meanwhile is never touched. The request means the
        // menus shown so far; one shown after it was made stays open.
        const auto* address = &scope;
        const auto newest = lastShownMenuNumber.load();
        juce::MessageManager::callAsync ([address, newest]
        {
            for (auto& menu : openMenus())
                if (menu.parent.getComponent() == address)
                {
                    closeMenusUpTo (*menu.parent, newest);
                    return;
                }
        });
        return;
    }

    // On the message thread, every related menu is closed whatever its number.
    closeMenusUpTo (scope, std::numeric_limits<juce::uint64>::max());
}

juce::CallOutBox* findSharedMenuPopup (juce::Component& scope)
{
    // Returns the box of the first registered menu related to the scope, or null if there is none.
    for (auto& menu : openMenus())
        if (menu.box != nullptr && related (menu.parent.getComponent(), &scope))
            return menu.box.getComponent();
    return nullptr;
}
} // namespace Orvane::presets
