#include "DialogLayer.h"

#include <algorithm>
#include <vector>

namespace dialoglayers
{
namespace
{
DialogLayer* asLayer (juce::Component& c)
{
    return dynamic_cast<DialogLayer*> (&c);
}

// The controls that take the keys and show it. A component that takes the keys only to hear them
// for the controls inside it (a dialog's layer or card) draws no outline: it is a stop only where
// it holds none of them.
void collectFocusStops (juce::Component& c, std::vector<juce::Component*>& stops)
{
    for (auto* child : c.getChildren())
    {
        if (! child->isVisible() || ! child->isEnabled())
            continue;
        const auto before = stops.size();
        collectFocusStops (*child, stops);
        if (stops.size() == before && child->getWantsKeyboardFocus())
            stops.push_back (child);
    }
}
} // namespace

juce::Component* findTopmost (juce::Component& root)
{
    if (! root.isVisible())
        return nullptr;
    // Front to back: a later child lies above an earlier one and everything inside it.
    for (int i = root.getNumChildComponents(); --i >= 0;)
        if (auto* found = findTopmost (*root.getChildComponent (i)))
            return found;
    return asLayer (root) != nullptr ? &root : nullptr;
}

bool isAnyOpenIn (juce::Component& componentOfTheWindow)
{
    return findTopmost (*componentOfTheWindow.getTopLevelComponent()) != nullptr;
}

bool focusTopmost (juce::Component& componentOfTheWindow)
{
    auto* top = findTopmost (*componentOfTheWindow.getTopLevelComponent());
    if (top == nullptr)
        return false;
    asLayer (*top)->focusDialog();
    return true;
}

bool keepTabInside (juce::Component& layer, const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::tabKey)
        return false;

    // The layer itself draws no outline either: it keeps the keys only while it holds no control
    // that takes them, so no Tab stop ever lands where nothing shows it.
    std::vector<juce::Component*> stops;
    collectFocusStops (layer, stops);
    if (stops.empty() && layer.getWantsKeyboardFocus())
        stops.push_back (&layer);
    if (stops.empty())
        return true;

    const auto forwards = ! key.getModifiers().isShiftDown();
    const auto n = (int) stops.size();
    const auto at = std::find (stops.begin(), stops.end(), juce::Component::getCurrentlyFocusedComponent());
    const auto next = at == stops.end() ? (forwards ? 0 : n - 1)
                                        : ((int) (at - stops.begin()) + (forwards ? 1 : n - 1)) % n;
    stops[(size_t) next]->grabKeyboardFocus();
    return true;
}
} // namespace dialoglayers
