/*
 * Tracks which row of the list is under the pointer. The list listens to mouse events on the
 * viewport's content and turns each event's y, through the viewport's top and scroll offset, into
 * a row index. It repaints only the old and new rows when that index changes. Leaving the list
 * clears the row and calls onMouseExit.
 */
#include "HoverListBox.h"

namespace Orvane::presets
{
HoverListBox::~HoverListBox()
{
    // The SafePointer is null once the content is deleted, so the listener is removed only from a
    // component that still exists.
    if (listenedTo != nullptr)
        listenedTo->removeMouseListener (this);
}

void HoverListBox::resized()
{
    juce::ListBox::resized();
    // The rows sit in the viewport's content: listen there, once, nested children included.
    if (listenedTo == nullptr)
        if (auto* viewport = getViewport())
            if (auto* content = viewport->getViewedComponent())
            {
                // Passing true also delivers events from the row components nested inside the
                // content. listenedTo keeps later resizes from adding the listener again.
                content->addMouseListener (this, true);
                listenedTo = content;
            }
}

void HoverListBox::mouseMove (const juce::MouseEvent& e) { updateHoverRow (e); }
void HoverListBox::mouseDrag (const juce::MouseEvent& e) { updateHoverRow (e); }

void HoverListBox::mouseExit (const juce::MouseEvent&)
{
    if (hoverRow != -1)
    {
        const auto old = hoverRow;
        hoverRow = -1;
        // The old row is repainted so its highlight goes away.
        repaintRow (old);
    }
    if (onMouseExit)
        onMouseExit();
}

void HoverListBox::updateHoverRow (const juce::MouseEvent& e)
{
    const auto pos = e.getEventRelativeTo (this).getPosition();
    int row = -1;
    if (pos.x >= 0 && pos.x < getWidth() && getRowHeight() > 0)
    {
        auto* viewport = getViewport();
        const auto top = viewport != nullptr ? viewport->getY() : 0;
        const auto offset = viewport != nullptr ? viewport->getViewPositionY() : 0;
        const auto y = pos.y - top + offset;
        // With rows 20 high, the viewport at y 10 and scrolled by 35, a pointer at y 50 gives 50 -
        // 10 + 35 = 75, which is row 3.
        row = y >= 0 ? y / getRowHeight() : -1;
        // Points below the last row, or a list without a model, count as no row.
        if (getModel() == nullptr || row >= getModel()->getNumRows())
            row = -1;
    }
    if (row == hoverRow)
        return;
    const auto old = hoverRow;
    hoverRow = row;
    if (old >= 0)
        repaintRow (old);
    if (row >= 0)
        repaintRow (row);
}
} // namespace Orvane::presets
