/*
 * Saves, loads and deletes the editor's preset files under the presets root. A save builds a
 * document from the processor state without its UI-only properties and children, and adds the
 * current cabinet IR selection. It then passes the user-folder, link, installer, permission and
 * overwrite checks before writing. A load reads a size-bounded regular file, parses it and applies
 * it through setStateInformation, keeping the UI-only properties as they were. Each save or load
 * first clears its error text and fills it only on some failures. A successful save or load sets
 * the processor's preset baseline to the id.
 */
#include "PresetImpl.h"

#include "dsp/UserIRState.h"
#include "platform/BoundedFileRead.h"
#include "platform/PlatformFiles.h"
#include "presets/FactoryPresetInstaller.h"
#include "presets/HiddenTempFileWriter.h"
#include "presets/PresetLocations.h"
#include "presets/PresetWriteFailureText.h"
#include "presets/SavedDocumentBounds.h"
#include "processor/KestrumAmpAudioProcessor.h"

#include <cerrno>

namespace
{
// UI-only properties: left out of saved presets and kept unchanged across a load.
const juce::Identifier lastTabProperty { "uiLastTab" }, shortcutsProperty { "uiShortcutsEnabled" };

void removeChildrenWithId (juce::ValueTree& tree, const juce::String& id)
{
    // Walks backwards so a removal never shifts a child still to be visited; every match is
    // removed.
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).getProperty ("id").toString() == id)
            tree.removeChild (i, nullptr);
}

juce::String describeReadRefusal (kestrum::platform::FileReadRefusal refusal, const juce::File& file)
{
    using kestrum::platform::FileReadRefusal;
    switch (refusal)
    {
        case FileReadRefusal::unopenable:
            // A file that exists but cannot be opened is reported as a permission problem.
            return file.existsAsFile() ? "There is no permission to read the preset file." : "The preset file is missing.";
        case FileReadRefusal::notRegular:
            return "This is not a preset file.";
        case FileReadRefusal::empty:
            return "The preset file is empty.";
        case FileReadRefusal::tooLarge:
            return "The file is too large to be a preset (" + juce::File::descriptionOfSizeInBytes (file.getSize()) + ").";
        // none and readFailed both end in the general message below.
        case FileReadRefusal::none:
        case FileReadRefusal::readFailed:
            break;
    }
    return "The preset file could not be read.";
}

// The file a save writes: the regular file a link leads to, else the preset's own path (a link
// that leads nowhere or to something else is replaced, after the overwrite question). A link to
// where the installer writes at every start is replaced too: the save there would be undone.
juce::File writeTargetFor (const juce::File& file, const juce::File& root)
{
    namespace platform = kestrum::platform;
    if (! platform::isSymbolicLink (file))
        return file;
    const auto resolved = platform::resolvedPath (file);
    // A dangling link, or one to something other than a file, keeps the link's own path.
    if (! resolved || ! platform::isExistingFile (juce::File (*resolved)))
        return file;

    const juce::File target (*resolved);
    return kestrum::presets::isRewrittenByInstaller (root, target) ? file : target;
}

struct RememberedProperty
{
    // Records whether the property was present as well as its value, so one absent before is
    // removed again rather than set empty.
    RememberedProperty (const juce::ValueTree& tree, const juce::Identifier& property)
        : name (property), present (tree.hasProperty (property)), value (tree.getProperty (property)) {}

    void putBack (juce::ValueTree& tree) const
    {
        if (present)
            tree.setProperty (name, value, nullptr);
        else if (tree.hasProperty (name))
            tree.removeProperty (name, nullptr);
    }

    juce::Identifier name;
    bool present;
    juce::var value;
};
} // namespace

KestrumAmpAudioProcessorEditor::PresetImpl::PresetImpl (KestrumAmpAudioProcessorEditor* e, KestrumAmpAudioProcessor* p)
    : editor (e), processor (p)
{
}

KestrumAmpAudioProcessorEditor::PresetImpl::~PresetImpl()
{
    onPresetLoaded = nullptr;
}

juce::File KestrumAmpAudioProcessorEditor::PresetImpl::getPresetsRoot()
{
    return kestrum::presets::getPresetsRootFolder();
}

juce::File KestrumAmpAudioProcessorEditor::PresetImpl::getFileForPreset (const juce::String& id)
{
    return kestrum::presets::getFileForPreset (getPresetsRoot(), id);
}

bool KestrumAmpAudioProcessorEditor::PresetImpl::isReadOnly (const juce::String& id)
{
    return kestrum::presets::isReadOnly (id);
}

bool KestrumAmpAudioProcessorEditor::PresetImpl::isInsideUserFolder (const juce::File& file)
{
    return kestrum::presets::isInsideUserFolder (getPresetsRoot(), file);
}

KestrumAmpAudioProcessorEditor::PresetImpl::CabSelection KestrumAmpAudioProcessorEditor::PresetImpl::currentCabSelection (int cabinet)
{
    // A selection the caller reports wins. Its index is raised to at least 1.
    if (readCabSelection)
        if (const auto shown = readCabSelection (cabinet))
            return { shown->useUser, juce::jmax (1, shown->index) };

    const auto userIndex = processor->getUserIRIndex (cabinet);
    // Fallback: a user IR index of 1 or more means a user IR is in use. 0 gives useUser false and
    // index 1.
    return { userIndex >= 1, juce::jmax (1, userIndex) };
}

juce::ValueTree KestrumAmpAudioProcessorEditor::PresetImpl::buildSaveDocument()
{
    auto state = processor->apvts.copyState();
    state.removeProperty (lastTabProperty, nullptr);
    state.removeProperty (shortcutsProperty, nullptr);
    removeChildrenWithId (state, "advancedPanelVisible");
    removeChildrenWithId (state, "pedalsPanelVisible");
    // Existing user-IR children go, so the document ends with at most the one written below.
    for (int i = state.getNumChildren(); --i >= 0;)
        if (state.getChild (i).hasType (AmpCore::userIRStateTag))
            state.removeChild (i, nullptr);

    const auto cab1 = currentCabSelection (1), cab2 = currentCabSelection (2);
    juce::XmlElement holder ("holder");
    // A cabinet that uses no user IR is written with index 0.
    AmpCore::writeUserIRStateElement (holder, AmpCore::userIRStateTag, processor->getUserIRPaths(), cab1.useUser,
                                      cab1.useUser ? cab1.index : 0, cab2.useUser, cab2.useUser ? cab2.index : 0);
    // The holder only collects the written element. If nothing was written, the document has no
    // user-IR child.
    if (auto* element = holder.getFirstChildElement())
        state.appendChild (juce::ValueTree::fromXml (*element), nullptr);
    return state;
}

bool KestrumAmpAudioProcessorEditor::PresetImpl::savePreset (const juce::String& id, bool overwrite)
{
    namespace platform = kestrum::platform;
    using kestrum::presets::describePresetWriteFailure;
    lastSaveError = {};
    const auto file = getFileForPreset (id);
    // A path outside the user folder is refused. A message is set only when the root itself is not
    // a known folder.
    if (! isInsideUserFolder (file))
    {
        if (! kestrum::presets::isKnownFolder (getPresetsRoot()))
            lastSaveError = kestrum::presets::describeUnknownPresetsFolder();
        return false;
    }

    const auto userFolder = file.getParentDirectory();
    if (! platform::isExistingFolder (userFolder))
    {
        // errno is cleared first, so the value read after belongs to this createDirectory call.
        errno = 0;
        const auto made = userFolder.createDirectory().wasOk();
        const auto error = errno;
        if (! made || ! platform::isExistingFolder (userFolder))
        {
            lastSaveError = kestrum::presets::describeFolderNotMade (userFolder, error);
            return false;
        }
    }

    // Saving over a link writes the file it leads to and keeps the link.
    const auto target = writeTargetFor (file, getPresetsRoot());
    const auto folder = target.getParentDirectory();
    // A folder at the target path is refused without a message.
    if (platform::isExistingFolder (target))
        return false;

    // A folder on the way may lead into the shipped presets: what the installer puts back at the
    // next start is not written, or the save would be undone without a word.
    if (const auto real = platform::resolvedEntryPath (target);
        real && kestrum::presets::isPutBackByInstaller (getPresetsRoot(), *real, processor->apvts.state.getType().toString()))
    {
        lastSaveError = kestrum::presets::describeFolderLeadingIntoShippedPresets (userFolder);
        return false;
    }

    // A link that is replaced is no file written into: what it leads to does not matter.
    const auto writtenInto = platform::isExistingFile (target) && ! platform::isSymbolicLink (target);
    // Only an existing regular file that is not a link is checked for write permission.
    if (const auto error = writtenInto ? platform::writeFileError (target) : 0; error != 0)
    {
        // A file on a read-only disk is no read-only file: the whole disk refuses.
        const auto failure = platform::classifyWriteFailure (error, folder);
        lastSaveError = failure == platform::WriteFailure::readOnlyDisk ? describePresetWriteFailure (failure, folder)
                                                                        : kestrum::presets::describeReadOnlyPresetFile (target);
        return false;
    }
    // The folder's permission to create files is checked on every save, whether the target exists
    // or not.
    if (const auto error = platform::createFilesError (folder); error != 0)
    {
        lastSaveError = describePresetWriteFailure (platform::classifyWriteFailure (error, folder), folder);
        return false;
    }
    // Without overwrite, any existing entry, a dangling link included, is refused with
    // lastSaveError left empty.
    if ((platform::existsAtAll (target) || platform::isSymbolicLink (target)) && ! overwrite)
        return false;

    const auto text = processor->createPresetText (buildSaveDocument());
    // Empty preset text is refused without a message.
    if (text.isEmpty())
        return false;
    int error = 0;
    if (! kestrum::presets::writePresetTextFile (target, text, &error))
    {
        // The byte count of the text goes into the classification together with the error code.
        lastSaveError = describePresetWriteFailure (platform::classifyWriteFailure (error, folder, (juce::int64) text.getNumBytesAsUTF8()), folder);
        return false;
    }

    // The baseline moves only after the write succeeded.
    processor->setPresetBaseline (id);
    return true;
}

bool KestrumAmpAudioProcessorEditor::PresetImpl::loadPreset (const juce::String& id)
{
    lastLoadError = {};
    const auto file = getFileForPreset (id);
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
    {
        lastLoadError = "The preset file is missing.";
        return false;
    }

    kestrum::platform::FileReadRefusal refusal;
    // Reads at most maxPresetFileBytes. On failure, refusal says why.
    const auto bytes = kestrum::platform::readWholeRegularFile (file, kestrum::presets::maxPresetFileBytes, refusal);
    if (! bytes)
    {
        lastLoadError = describeReadRefusal (refusal, file);
        return false;
    }

    juce::ValueTree tree;
    if (! processor->parsePresetData (bytes->getData(), (int) bytes->getSize(), tree))
    {
        lastLoadError = "The file is not a preset of this plug-in, or it is damaged.";
        return false;
    }

    // The parsed tree becomes a binary state chunk, so the preset is applied through the same
    // setStateInformation call as any other state.
    const auto xml = tree.createXml();
    if (xml == nullptr)
    {
        lastLoadError = "The preset could not be applied.";
        return false;
    }

    // Captured before the restore replaces the state, so the user's tab and shortcut setting
    // survive a preset load.
    const RememberedProperty lastTab (processor->apvts.state, lastTabProperty);
    const RememberedProperty shortcuts (processor->apvts.state, shortcutsProperty);

    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
    // Only a damaged file grows past what a state holds when it is written again (a value quoted
    // with "'" is written with every '"' in it as six bytes); the restore would refuse it unseen.
    if ((juce::int64) chunk.getSize() > kestrum::presets::maxStateChunkBytes)
    {
        lastLoadError = "The preset could not be applied.";
        return false;
    }
    processor->setStateInformation (chunk.getData(), (int) chunk.getSize());

    // Properties present before are set back, and ones absent before are removed.
    lastTab.putBack (processor->apvts.state);
    shortcuts.putBack (processor->apvts.state);

    // The cabinet selection is restored for both cabinets only after the new state is in place.
    if (restoreCabSelection)
    {
        restoreCabSelection (1);
        restoreCabSelection (2);
    }

    // The callback runs before the baseline and the equaliser flag are set.
    if (onPresetLoaded)
        onPresetLoaded();
    processor->setPresetBaseline (id);
    processor->equaliserDirty = true;
    juce::ignoreUnused (editor);
    return true;
}

bool KestrumAmpAudioProcessorEditor::PresetImpl::deletePreset (const juce::String& id)
{
    // Read-only ids are never deleted.
    if (isReadOnly (id))
        return false;
    const auto file = getFileForPreset (id);
    // A listed link goes itself, whether or not it leads anywhere; what it leads to stays.
    if (! isInsideUserFolder (file) || ! (file.existsAsFile() || kestrum::platform::isSymbolicLink (file)))
        return false;
    // For a link, this removes the link itself.
    return file.deleteFile();
}
