/*
 * Brings the parameter state's documents into one canonical form, both as XML elements before a
 * tree is built and as value trees afterwards. ParameterList gives the processor's ranged
 * parameters in order and by id. The sanitiser and the element filters both use it to keep, for
 * each id, only the last entry that names a parameter and holds a value, so an XML pass and the
 * later tree pass agree on what survives. The XML passes drop unread elements and attributes with
 * single-pass helpers that take items off the front, because the framework's removals search from
 * the start. normaliseStateDocumentText parses a text, trims it the same way and refuses any
 * result larger than the saved-document bounds.
 */
#include "ParameterDocuments.h"

#include "common/DecimalText.h"
#include "common/SafeXmlParsing.h"
#include "common/XmlWrittenSize.h"
#include "dsp/UserIRState.h"
#include "presets/SavedDocumentBounds.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <set>
#include <unordered_set>
#include <sstream>

namespace kestrum::state
{
namespace
{
// Property and attribute names of a parameter entry. The XML passes use their text through
// toString, so element checks and tree checks name the same keys.
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

// Session and interface values. stripSessionProperties removes them from a tree and
// normaliseStateDocumentText removes them from a root's attributes, so they never reach a
// canonical document or a comparison.
const char* const transientProperties[] = { "tunerFastModeSession", "uiLastTab", "uiShortcutsEnabled" };
// The root's values the parameter state keeps and writes into every later document.
const char* const carriedRootAttributes[] = { "presetSchemaVersion", "productVersion" };
// Every root attribute the filter keeps: the carried ones plus the transient ones, which later
// steps may still remove.
const char* const rootAttributes[] = { "presetSchemaVersion", "productVersion", "tunerFastModeSession", "uiLastTab", "uiShortcutsEnabled" };
const char* const entryAttributes[] = { "id", "value" };
// The same seven names makeDefaultUserIRStateTree writes, so a default impulse-response element
// passes the attribute filter whole.
const char* const userIRStateAttributes[] = { "schemaVersion", "cab1UseUser", "cab2UseUser", "cab1UserIndex",
                                              "cab2UserIndex", "cab1UserPath", "cab2UserPath" };
// The only attribute kept on an element nested directly inside the impulse-response element.
const char* const userIRAttributes[] = { "path" };
// Joined into attributesAStateHolds only, so a parser accepts these names.
const char* const presetDocumentAttributes[] = { "currentPresetPath", "cleanSnapshotValid" };
// getDefaultValue is normalised, so the default is mapped back through the range to give a real
// value.
float defaultRealValue (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getDefaultValue());
}

// Deletes the children for which drop is true, the others kept in their order. The framework
// finds a child to remove by walking the list from its start, so each child is taken off the
// front instead and the kept ones are put back: thousands of children go in one pass.
template <typename Predicate>
void deleteChildrenWhere (juce::XmlElement& element, Predicate&& drop)
{
    // Kept children are only parked here and never copied. Pointers taken to them before the call
    // still name the same elements afterwards.
    std::vector<juce::XmlElement*> kept;
    while (auto* child = element.getFirstChildElement())
    {
        // Passing false detaches the child without deleting it, so the predicate can still read it
        // and the kept ones can be put back.
        element.removeChildElement (child, false);
        if (drop (*child))
            delete child;
        else
            kept.push_back (child);
    }
    // Prepending in reverse restores the original order: for kept a, b, c, c goes in first, then b
    // before it, then a.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        element.prependChildElement (*it);
}

// Deletes the children with those tags at every depth. The survivors of each level are then
// searched the same way.
void removeElementsNamedEverywhere (juce::XmlElement& element, const juce::StringArray& tags)
{
    deleteChildrenWhere (element, [&tags] (const juce::XmlElement& child) { return tags.contains (child.getTagName()); });
    for (auto* child : element.getChildIterator())
        removeElementsNamedEverywhere (*child, tags);
}

// Removes the attributes of element not named in known, the others kept in their order. The
// framework's removal walks the list from its start, so the first unknown one is taken each time:
// the walk then passes only the known ones before it (at most count: the reader refuses a name
// written twice), and thousands of attributes go in one pass.
template <size_t count>
void keepOnlyAttributesNamed (juce::XmlElement& element, const char* const (&known)[count])
{
    const auto isKnown = [&known] (const juce::String& name)
    { return std::any_of (std::begin (known), std::end (known), [&name] (const char* k) { return name == k; }); };

    // total is fixed before the loop. Each pass either advances kept or removes the attribute now
    // at index kept, so exactly total names are looked at. With id, x, value and known id and
    // value: index 0 gives id (kept 1), index 1 gives x (removed), index 1 again gives value (kept
    // 2).
    const auto total = element.getNumAttributes();
    int kept = 0;
    for (int i = 0; i < total; ++i)
    {
        const auto name = element.getAttributeName (kept);
        if (isKnown (name))
            ++kept;
        else
            element.removeAttribute (name);
    }
}

// Nothing inside an element the program does not read is read either: its attributes go, the
// elements stay.
void dropAllAttributesInside (juce::XmlElement& element)
{
    // Each child is cleared and then recursed into, so attributes go at every depth below element
    // while element's own stay.
    for (auto* child : element.getChildIterator())
    {
        child->removeAllAttributes();
        dropAllAttributesInside (*child);
    }
}
} // namespace

// Parameters that are not ranged are left out of both lookups. On a repeated id, emplace keeps the
// first one in byId while parameters holds both.
ParameterList::ParameterList (const juce::AudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            parameters.push_back (ranged);
            byId.emplace (ranged->getParameterID(), ranged);
        }
}

// Returns nullptr when no ranged parameter has that id.
juce::RangedAudioParameter* ParameterList::find (const juce::String& id) const
{
    const auto it = byId.find (id);
    return it != byId.end() ? it->second : nullptr;
}

// The preset document and the user impulse-response element both count as embedded. The tree
// passes strip both; normaliseParameterTree and the XML filters put one impulse-response element
// back.
bool isEmbeddedDocumentTag (const juce::String& text)
{
    return text == presetDocumentTag || text == AmpCore::userIRStateTag;
}

// Ids of panel entries that the sanitiser and the XML filters drop even when a parameter with that
// id exists.
bool isLegacyPanelId (const juce::String& id)
{
    return id == "advancedPanelVisible" || id == "pedalsPanelVisible";
}

// Compares the identifier's text with each transient name in turn.
bool isTransientProperty (const juce::Identifier& name)
{
    for (auto* t : transientProperties)
        if (name.toString() == t)
            return true;
    return false;
}

void stripEmbeddedDocuments (juce::ValueTree& tree)
{
    // Walks from the end so that removing child i leaves the indices still to visit unchanged. A
    // child that is not embedded is searched in turn.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild (i);
        if (isEmbeddedDocumentTag (child.getType().toString()))
            tree.removeChild (i, nullptr);
        else
            stripEmbeddedDocuments (child);
    }
}

void stripSessionProperties (juce::ValueTree& tree)
{
    // An invalid tree has nothing to strip and is left as it is.
    if (! tree.isValid())
        return;
    for (auto* t : transientProperties)
        tree.removeProperty (t, nullptr);
    stripEmbeddedDocuments (tree);
}

// The text is derived from the range alone. A non-finite value becomes the default; the value is
// then snapped, clamped through its normalised position and snapped again. Decimals follow the
// interval: 0.1 gives one, 0.001 gives three, and an interval of 0 gives four. With interval 0.1,
// a value of 3 prints as "3.0", then the zero and the point are trimmed, leaving "3".
juce::String formatParamValueText (const juce::RangedAudioParameter& parameter, float value)
{
    const auto& range = parameter.getNormalisableRange();
    if (! std::isfinite (value))
        value = defaultRealValue (parameter);

    // Clamping the normalised position moves a value outside the range to its nearest end.
    const auto n = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (range.snapToLegalValue (value)));
    const auto v = range.snapToLegalValue (range.convertFrom0to1 (n));

    const auto interval = range.interval;
    const int decimals = interval >= 1.0f ? 0 : interval >= 0.1f ? 1 : interval >= 0.01f ? 2 : interval >= 0.001f ? 3 : 4;

    std::ostringstream out;
    // The classic locale keeps '.' as the decimal point whatever the user's locale is.
    out.imbue (std::locale::classic());
    // With no decimals the stream's default notation is used, so a whole number such as 250 prints
    // without a point.
    if (decimals > 0)
        out << std::fixed << std::setprecision (decimals);
    out << (double) v;

    auto text = juce::String (out.str());
    // Zeros are trimmed only after a point, so "100" stays "100".
    if (text.containsChar ('.'))
    {
        while (text.endsWithChar ('0'))
            text = text.dropLastCharacters (1);
        if (text.endsWithChar ('.'))
            text = text.dropLastCharacters (1);
    }
    // A negative value that rounds to zero, such as -0.0 with one decimal, is left as "-0" after
    // trimming and is written as "0".
    if (text.isEmpty() || text == "-0")
        text = "0";
    return text;
}

// Children keep their identity: they are collected, removed and appended again in the new order,
// so entries with equal ids keep their relative order. Natural order compares a number inside an
// id by value, so "a2" comes before "a10".
void sortParamChildrenById (juce::ValueTree& tree)
{
    std::vector<juce::ValueTree> withId, others;
    for (auto child : tree)
        (child.hasProperty (idProperty) ? withId : others).push_back (child);

    std::stable_sort (withId.begin(), withId.end(), [] (const juce::ValueTree& a, const juce::ValueTree& b)
    { return a[idProperty].toString().compareNatural (b[idProperty].toString(), false) < 0; });

    tree.removeAllChildren (nullptr);
    for (auto& c : withId)
        tree.appendChild (c, nullptr);
    for (auto& c : others)
        tree.appendChild (c, nullptr);
}

void sanitiseParamElements (const ParameterList& parameters, juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;

    // Transient properties and embedded documents go before the entries are checked. This also
    // removes any impulse-response element, which is why normaliseParameterTree copies one first.
    stripSessionProperties (tree);

    std::set<juce::String> accepted;
    // The loop walks from the end and accepted holds each id already kept, so an earlier duplicate
    // is removed and the last entry of an id wins. Children without an id are left where they are.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild (i);
        if (! child.hasProperty (idProperty))
            continue;

        const auto id = child[idProperty].toString();
        auto* parameter = parameters.find (id);
        // A child with an id is removed when it has no value, names no ranged parameter, is a
        // panel id, or repeats an id already met later in the document.
        if (! child.hasProperty (valueProperty) || parameter == nullptr || isLegacyPanelId (id) || accepted.count (id) > 0)
        {
            tree.removeChild (i, nullptr);
            continue;
        }

        const auto text = child[valueProperty].toString().trim();
        // An empty value text gives the default; otherwise the text is read as a decimal number.
        auto value = text.isEmpty() ? defaultRealValue (*parameter) : (float) readDecimalText (text);
        if (! std::isfinite (value))
            value = defaultRealValue (*parameter);

        // A value whose normalised position is not finite falls back to the parameter's default
        // position.
        auto n = parameter->convertTo0to1 (value);
        if (! std::isfinite (n))
            n = parameter->getDefaultValue();
        const auto w = parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, n));
        // If even the clamped value is not finite, the child keeps its old value text.
        if (std::isfinite (w))
            child.setProperty (valueProperty, (double) w, nullptr);

        accepted.insert (id);
    }

    // Each parameter with no entry gets one holding its default. These are appended in parameter
    // order, and the sort below places them among the others.
    for (auto* parameter : parameters.inOrder())
    {
        const auto id = parameter->getParameterID();
        if (isLegacyPanelId (id) || accepted.count (id) > 0)
            continue;

        juce::ValueTree entry (paramTag);
        entry.setProperty (idProperty, id, nullptr);
        entry.setProperty (valueProperty, (double) parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue())), nullptr);
        tree.appendChild (entry, nullptr);
        accepted.insert (id);
    }

    sortParamChildrenById (tree);
}

// Neither cabinet uses a user response; both indices are 0 and both paths empty.
juce::ValueTree makeDefaultUserIRStateTree()
{
    juce::ValueTree t (AmpCore::userIRStateTag);
    t.setProperty ("schemaVersion", 1, nullptr);
    t.setProperty ("cab1UseUser", false, nullptr);
    t.setProperty ("cab2UseUser", false, nullptr);
    t.setProperty ("cab1UserIndex", 0, nullptr);
    t.setProperty ("cab2UserIndex", 0, nullptr);
    t.setProperty ("cab1UserPath", juce::String(), nullptr);
    t.setProperty ("cab2UserPath", juce::String(), nullptr);
    return t;
}

void normaliseParameterTree (const ParameterList& parameters, juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;

    // The search runs from the end, so of several top-level impulse-response elements the last one
    // is copied. The copy must be made before the sanitiser runs, because it strips every embedded
    // document.
    juce::ValueTree userIRState;
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).hasType (AmpCore::userIRStateTag))
        {
            userIRState = tree.getChild (i).createCopy();
            break;
        }

    sanitiseParamElements (parameters, tree);

    if (! userIRState.isValid())
        userIRState = makeDefaultUserIRStateTree();

    // The appended element has no id property, so the sort places it after every parameter entry.
    tree.appendChild (userIRState, nullptr);
    sortParamChildrenById (tree);
}

void dropAttributesTheStateDoesNotKnow (juce::XmlElement& root)
{
    keepOnlyAttributesNamed (root, rootAttributes);
    // Kept and written again with every save: a value no build of ours writes is damage, and
    // would make each later document larger than its reader takes.
    for (auto* name : carriedRootAttributes)
        if ((std::int64_t) root.getStringAttribute (name).getNumBytesAsUTF8() > kestrum::presets::maxCarriedRootValueBytes)
            root.removeAttribute (name);

    // A top-level child that is neither an entry nor the impulse-response element keeps its
    // elements but loses every attribute, at any depth.
    for (auto* child : root.getChildIterator())
    {
        const auto userIRState = child->hasTagName (AmpCore::userIRStateTag);
        if (! userIRState && ! child->hasAttribute (idProperty.toString()))
        {
            child->removeAllAttributes();
            dropAllAttributesInside (*child);
            continue;
        }
        if (userIRState)
            keepOnlyAttributesNamed (*child, userIRStateAttributes);
        else
            keepOnlyAttributesNamed (*child, entryAttributes);
        // Children of an entry keep no attributes, children of the impulse-response element keep
        // only their path, and nothing below them keeps any.
        for (auto* grandchild : child->getChildIterator())
        {
            if (userIRState)
                keepOnlyAttributesNamed (*grandchild, userIRAttributes);
            else
                grandchild->removeAllAttributes();
            dropAllAttributesInside (*grandchild);
        }
    }
}

const XmlAttributeNames& attributesAStateHolds()
{
    // Built once, on the first call, as the union of the five lists; later calls return the same
    // object.
    static const XmlAttributeNames names = []
    {
        XmlAttributeNames all;
        const auto add = [&all] (const auto& list) { all.insert (all.end(), std::begin (list), std::end (list)); };
        add (rootAttributes);
        add (entryAttributes);
        add (userIRStateAttributes);
        add (userIRAttributes);
        add (presetDocumentAttributes);
        return all;
    }();
    return names;
}

namespace
{
// The parameter entries the sanitiser would keep: the last one of each id that names a parameter
// and holds a value. The others are dropped before they become a tree, for the tree takes each
// element's name for good and removes a child with a search.
template <typename Predicate>
void keepOnlyEntriesTheSanitiserKeeps (juce::XmlElement& root, const ParameterList& parameters, Predicate&& dropOther)
{
    // The reverse walk together with seen means the first time an id is met from the end is its
    // last entry in the document, matching the sanitiser's rule. kept holds element addresses,
    // which deleteChildrenWhere does not change.
    std::unordered_set<juce::String> seen;
    std::unordered_set<const juce::XmlElement*> kept;
    std::vector<juce::XmlElement*> children;
    for (auto* child : root.getChildIterator())
        children.push_back (child);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
    {
        const auto& child = **it;
        if (! child.hasAttribute (idProperty.toString()))
            continue;
        const auto id = child.getStringAttribute (idProperty.toString());
        if (child.hasAttribute (valueProperty.toString()) && parameters.find (id) != nullptr && ! isLegacyPanelId (id)
            && seen.insert (id).second)
            kept.insert (&child);
    }
    // An element with an id stays only if it was chosen above; every other element is left to
    // dropOther.
    deleteChildrenWhere (root, [&] (const juce::XmlElement& child)
    {
        return child.hasAttribute (idProperty.toString()) ? kept.count (&child) == 0 : dropOther (child);
    });
}

} // namespace

void dropElementsTheStateDoesNotKnow (juce::XmlElement& root, const ParameterList& parameters)
{
    // Here dropOther drops every element without an id, the impulse-response element included.
    keepOnlyEntriesTheSanitiserKeeps (root, parameters, [] (const juce::XmlElement&) { return true; });
    // Kept entries lose all their children, so only root attributes and flat entries reach the
    // attribute filter.
    for (auto* child : root.getChildIterator())
        child->deleteAllChildElements();
    dropAttributesTheStateDoesNotKnow (root);
}

void dropWhatAPresetTreeDoesNotKeep (juce::XmlElement& root, const ParameterList& parameters)
{
    // Of the impulse-response elements only the last one at the top counts; embedded documents are
    // stripped at every depth.
    const juce::XmlElement* lastUserIRState = nullptr;
    // The loop keeps overwriting, so the last match wins. Its address survives
    // deleteChildrenWhere, which only detaches and re-adds kept children.
    for (auto* child : root.getChildIterator())
        if (child->hasTagName (AmpCore::userIRStateTag))
            lastUserIRState = child;

    // Unknown elements without an id stay; only embedded documents other than the last
    // impulse-response element go.
    keepOnlyEntriesTheSanitiserKeeps (root, parameters, [&] (const juce::XmlElement& child)
    { return isEmbeddedDocumentTag (child.getTagName()) && &child != lastUserIRState; });
    // The last impulse-response element is skipped so that its own children stay. Inside every
    // other child, embedded documents are removed at any depth.
    for (auto* child : root.getChildIterator())
        if (child != lastUserIRState)
            removeElementsNamedEverywhere (*child, { presetDocumentTag, AmpCore::userIRStateTag });
    dropAttributesTheStateDoesNotKnow (root);
}

juce::String normaliseStateDocumentText (const juce::String& text, const juce::String& rootTag)
{
    // Text that is empty or only whitespace yields "" without parsing.
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return {};

    // The parser receives the known attribute names and the document size bound. A failed parse,
    // or a root with another tag, gives "".
    auto xml = parseXmlSafely (trimmed, &attributesAStateHolds(), kestrum::presets::maxParameterDocumentBytes);
    if (xml == nullptr || xml->getTagName() != rootTag)
        return {};

    // Transient attributes survive the filter above because they are root attributes, so they are
    // removed here.
    dropAttributesTheStateDoesNotKnow (*xml);
    for (auto* t : transientProperties)
        xml->removeAttribute (t);

    std::unique_ptr<juce::XmlElement> userIRState;
    // Each top-level impulse-response element is copied and then deleted. A later copy replaces an
    // earlier one, so the last one survives.
    deleteChildrenWhere (*xml, [&userIRState] (const juce::XmlElement& child)
    {
        if (! child.hasTagName (AmpCore::userIRStateTag))
            return false;
        userIRState = std::make_unique<juce::XmlElement> (child);
        return true;
    });

    // This runs after the top-level elements are gone, so it removes only nested copies and every
    // clean snapshot.
    removeElementsNamedEverywhere (*xml, { presetDocumentTag, cleanSnapshotTag, AmpCore::userIRStateTag });

    // Re-added as the last child, so the text ends with the impulse-response element wherever it
    // first stood.
    if (userIRState != nullptr)
        xml->addChildElement (userIRState.release());

    // Only a snapshot the program could have made fits in a state as its text; a larger one
    // would make a state no restore reads.
    auto normalised = xml->toString();
    // Both bounds apply: the plain UTF-8 size, and the size writtenXmlTextBytes reports for the
    // text.
    if ((std::int64_t) normalised.getNumBytesAsUTF8() > kestrum::presets::maxParameterDocumentBytes
        || writtenXmlTextBytes (normalised) > kestrum::presets::maxNestedSnapshotBytes)
        return {};
    return normalised;
}

void resetParamValueInTree (const ParameterList& parameters, juce::ValueTree& tree, const juce::String& id)
{
    auto* parameter = parameters.find (id);
    if (parameter == nullptr)
        return;

    // Only the first child whose id matches is changed. Its value becomes the snapped range start,
    // not the parameter's default.
    for (auto child : tree)
        if (child[idProperty].toString() == id && child.hasProperty (idProperty))
        {
            const auto& range = parameter->getNormalisableRange();
            child.setProperty (valueProperty, (double) range.snapToLegalValue (range.start), nullptr);
            return;
        }
}
} // namespace kestrum::state
