#include "FactoryPresetInstaller.h"

#include "PresetLocations.h"
#include "platform/BoundedFileRead.h"
#include "platform/PlatformFiles.h"
#include "platform/VerifiedFileWrite.h"
#include "common/EmbeddedResources.h"
#include "common/SafeXmlParsing.h"

#include <algorithm>
#include <optional>
#include <string>

namespace kestrum::presets
{
namespace
{
const char* const authorFileNames[] = {
    "QV Bethel Riff.orv", "QV Bethel.orv", "QV Cristaline Clean.orv", "QV Crunch.orv",
    "QV Hands.orv", "QV HiGain Amb Vib.orv", "QV HiGain.orv", "QV Open chords.orv",
    "QV Solo 1.orv", "QV Solo 2.orv", "QV Solo 80s.orv",
};

// The manifest is ours and small; anything larger than this is not a manifest we wrote.
constexpr juce::int64 maxManifestBytes = 1 << 20;

bool naturalLess (const juce::String& a, const juce::String& b)
{
    return a.compareNatural (b, false) < 0;
}

bool isShippedPack (const juce::String& pack)
{
    return pack.equalsIgnoreCase (factoryPackName) || pack.equalsIgnoreCase (authorPackName);
}

const EmbeddedResourceFile* findBySourceName (const EmbeddedResourceTable& files, const juce::String& name)
{
    for (auto& f : files)
        if (f.sourceFileName.equalsIgnoreCase (name))
            return &f;
    return nullptr;
}

// An entry's file among the shipped ones: by its source path, else by its bare name.
const EmbeddedResourceFile* findShippedFile (const EmbeddedResourceTable& files, const FactoryPresetEntry& entry)
{
    if (const auto* file = findBySourceName (files, entry.relativePath))
        return file;
    return findBySourceName (files, entry.name);
}

const EmbeddedResourceFile* findResourceData (const EmbeddedResourceTable& table, const juce::String& resourceName)
{
    for (auto& f : table)
        if (f.resourceName == resourceName && f.data != nullptr && f.size > 0)
            return &f;
    for (auto& f : table)
        if (f.sourceFileName.equalsIgnoreCase (resourceName) && f.data != nullptr && f.size > 0)
            return &f;
    return nullptr;
}

bool folderIsWritableOrCreated (const juce::File& folder)
{
    if (platform::isExistingFolder (folder))
        return folder.hasWriteAccess();
    return ensureDirectory (folder) && folder.hasWriteAccess();
}

bool fileHoldsExactly (const juce::File& file, const void* data, int size)
{
    const auto onDisk = platform::regularFileSize (file);
    if (! onDisk || *onDisk != size)
        return false;
    const auto bytes = platform::readWholeRegularFile (file, size);
    return bytes && bytes->getSize() == (size_t) size && std::memcmp (bytes->getData(), data, (size_t) size) == 0;
}

// A manifest or item path: normalised, and not naming a user preset, a parent or a drive.
std::optional<juce::String> validShippedPath (const juce::String& text)
{
    auto path = normaliseShippedPath (text);
    if (path.isEmpty() || ! path.containsChar ('/') || path.endsWithChar ('/') || path.contains ("..")
        || path.containsChar (':') || path.startsWithIgnoreCase (juce::String (userPackName) + "/"))
        return std::nullopt;
    return path;
}

// A manifest line the installer may delete by: exactly "<pack>/<file name>" as the installer
// writes it, with nothing to normalise, into one of the given pack folders. The file system
// would collapse "./" or "x/.." where a string check sees an ordinary name.
bool isCanonicalShippedFilePath (const juce::String& line, const juce::StringArray& packs)
{
    if (line != normaliseShippedPath (line) || line.containsAnyOf ("\\:"))
        return false;
    const auto parts = juce::StringArray::fromTokens (line, "/", "");
    if (parts.size() != 2 || ! packs.contains (parts[0]))
        return false;
    const auto& name = parts[1];
    return name.isNotEmpty() && name != "." && name != ".." && name == name.trim();
}

// True when entry lies below root with no symbolic link on the way down (entry itself
// included) and, with every link resolved, still below root. Deleting or moving anything that
// fails this could reach a file outside the presets or one the user linked in.
bool liesPlainlyInside (const juce::File& root, const juce::File& entry)
{
    if (! entry.isAChildOf (root))
        return false;
    for (auto step = entry; step != root; step = step.getParentDirectory())
        if (platform::isSymbolicLink (step) || step == step.getParentDirectory())
            return false;

    const auto realRoot = platform::resolvedPath (root);
    const auto realEntry = platform::resolvedPath (entry);
    return realRoot && realEntry && juce::File (*realEntry).isAChildOf (juce::File (*realRoot));
}

// A file holds a shipped preset's bytes only when it is one: a user's file of the same name
// is never moved or deleted.
bool holdsShippedBytes (const juce::File& file, const EmbeddedResourceFile* shipped)
{
    return shipped != nullptr && shipped->data != nullptr && shipped->size > 0
           && fileHoldsExactly (file, shipped->data, shipped->size);
}
} // namespace

EmbeddedResourceTable getEmbeddedResourceTable()
{
    EmbeddedResourceTable table;
    for (int i = 0; i < resources::getNumResources(); ++i)
    {
        EmbeddedResourceFile f;
        f.resourceName = juce::String::fromUTF8 (resources::getResourceNameAt (i));
        if (auto* original = resources::getOriginalFilenameAt (i))
            f.sourceFileName = juce::String::fromUTF8 (original);
        f.data = resources::getNamedResource (f.resourceName.toRawUTF8(), f.size);
        table.push_back (f);
    }
    return table;
}

EmbeddedResourceTable listEmbeddedFilesWithSuffix (const juce::String& suffix, const EmbeddedResourceTable& table)
{
    EmbeddedResourceTable result;
    for (const auto& f : table)
        if (f.sourceFileName.endsWithIgnoreCase (suffix) && f.data != nullptr && f.size > 0)
            result.push_back (f);

    std::stable_sort (result.begin(), result.end(), [] (const EmbeddedResourceFile& a, const EmbeddedResourceFile& b)
    { return naturalLess (a.sourceFileName, b.sourceFileName); });
    return result;
}

bool xmlDataHasRootTag (const void* data, int size, const juce::String& tag)
{
    if (data == nullptr || size <= 0)
        return false;
    const auto xml = state::parseBinaryOrTextXml (data, size, true);
    return xml != nullptr && xml->getTagName().equalsIgnoreCase (tag);
}

juce::String getFactoryPresetPack (const juce::String& sourceFileName)
{
    const auto name = sourceFileName.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false).trim();
    for (auto* author : authorFileNames)
        if (name.equalsIgnoreCase (author))
            return authorPackName;
    return factoryPackName;
}

juce::String normalisePackName (const juce::String& text)
{
    auto pack = text.replaceCharacter ('\\', '/').trim();
    while (pack.startsWithChar ('/'))
        pack = pack.substring (1).trimStart();
    while (pack.endsWithChar ('/'))
        pack = pack.dropLastCharacters (1).trimEnd();
    if (pack.containsChar ('/'))
        pack = pack.upToFirstOccurrenceOf ("/", false, false).trim();
    return pack;
}

juce::String normaliseShippedPath (const juce::String& text)
{
    // One pass over the bytes: a manifest line may hold a megabyte of slashes. A slash byte is
    // never part of a longer UTF-8 sequence, so dropping some keeps the rest whole.
    const auto trimmed = text.trim().replaceCharacter ('\\', '/');
    const auto* bytes = trimmed.toRawUTF8();
    std::string path;
    path.reserve (trimmed.getNumBytesAsUTF8());
    for (; *bytes != 0; ++bytes)
        if (*bytes != '/' || (! path.empty() && path.back() != '/'))
            path += *bytes;
    return juce::String::fromUTF8 (path.data(), (int) path.size());
}

std::vector<FactoryPresetEntry> buildFactoryPresetList (const juce::String& stateType, const EmbeddedResourceTable& table)
{
    std::vector<FactoryPresetEntry> entries;
    for (const auto& f : listEmbeddedFilesWithSuffix (presetFileExtension, table))
    {
        if (! xmlDataHasRootTag (f.data, f.size, stateType))
            continue;

        FactoryPresetEntry e;
        e.relativePath = f.sourceFileName.replaceCharacter ('\\', '/');
        e.name = e.relativePath.fromLastOccurrenceOf ("/", false, false).trim();
        if (e.name.isEmpty())
            continue;

        const auto slash = e.relativePath.lastIndexOfChar ('/');
        e.pack = normalisePackName (slash >= 1 ? e.relativePath.substring (0, slash) : juce::String());
        if (e.pack.isEmpty())
            e.pack = normalisePackName (getFactoryPresetPack (e.name));
        if (e.pack.isEmpty())
            e.pack = factoryPackName;
        entries.push_back (e);
    }

    std::stable_sort (entries.begin(), entries.end(), [] (const FactoryPresetEntry& a, const FactoryPresetEntry& b)
    {
        const auto byPack = a.pack.compareNatural (b.pack, false);
        return byPack != 0 ? byPack < 0 : naturalLess (a.name, b.name);
    });

    std::vector<FactoryPresetEntry> unique;
    for (auto& e : entries)
        if (unique.empty() || ! unique.back().pack.equalsIgnoreCase (e.pack) || ! unique.back().name.equalsIgnoreCase (e.name))
            unique.push_back (e);
    return unique;
}

bool ensureDirectory (const juce::File& folder)
{
    if (! isKnownFolder (folder))
        return false;
    if (platform::isExistingFolder (folder))
        return true;
    if (platform::existsAtAll (folder))
        return false;
    return folder.createDirectory().wasOk() && platform::isExistingFolder (folder);
}

bool writeShippedFileIfNeeded (const juce::File& file, const void* data, int size, bool overwrite)
{
    if (! overwrite && platform::isExistingFile (file))
        return true;
    if (data == nullptr || size < 1)
        return false;
    return platform::replaceFileVerified (file, data, (size_t) size);
}

bool relocatePresetFile (const juce::File& source, const juce::File& destination)
{
    if (! platform::existsAtAll (source))
        return true;
    if (! platform::isExistingFile (source))
        return false;

    if (platform::isExistingFile (destination))
        return source.deleteFile();

    if (! ensureDirectory (destination.getParentDirectory()))
        return false;
    if (platform::existsAtAll (destination))
        return false; // a folder or something else is in the way

    if (std::rename (source.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) == 0)
        return true;
    return source.copyFileTo (destination) && source.deleteFile();
}

void relocateMisplacedFactoryPresets (const juce::File& root, const std::vector<FactoryPresetEntry>& list,
                                      const EmbeddedResourceTable& table)
{
    if (! ensureDirectory (root))
        return;

    const auto files = listEmbeddedFilesWithSuffix (presetFileExtension, table);
    for (const auto& entry : list)
    {
        if (entry.name.isEmpty() || entry.pack.isEmpty())
            continue;

        const auto* shipped = findShippedFile (files, entry);

        const auto packFolder = childOf (root, entry.pack);
        const auto destination = childOf (packFolder, entry.name);
        if (! destination.isAChildOf (root) || ! ensureDirectory (packFolder) || ! liesPlainlyInside (root, packFolder))
            continue;

        // Only the root itself and the shipped pack folders are ours to tidy up.
        juce::Array<juce::File> candidates;
        candidates.add (childOf (root, entry.name));
        for (auto* pack : { factoryPackName, authorPackName })
            if (! entry.pack.equalsIgnoreCase (pack))
                candidates.add (childOf (childOf (root, pack), entry.name));

        for (const auto& candidate : candidates)
        {
            if (! platform::isExistingFile (candidate) || ! liesPlainlyInside (root, candidate)
                || ! holdsShippedBytes (candidate, shipped))
                continue;
            if (! relocatePresetFile (candidate, destination))
                break;
        }
    }
}

juce::StringArray shippedPresetPathsInManifest (const juce::MemoryBlock& bytes, const juce::StringArray& packs)
{
    const auto text = bytes.toString();
    if (! state::isWellFormedUTF8 (text))
        return {};

    juce::StringArray lines;
    lines.addLines (text);

    juce::StringArray paths;
    for (const auto& line : lines)
    {
        const auto path = validShippedPath (line);
        if (path && path->endsWithIgnoreCase (presetFileExtension) && isCanonicalShippedFilePath (line, packs))
            paths.add (*path);
    }
    return paths;
}

ShippedInstallResult installShippedFiles (const juce::File& folder, const std::vector<ShippedFileItem>& items,
                                          const EmbeddedResourceTable& table)
{
    ShippedInstallResult result;
    if (! isKnownFolder (folder) || ! folderIsWritableOrCreated (folder))
    {
        result.writeFailures = 1;
        return result;
    }
    result.itemsChecked = true;

    // A linked manifest could be anyone's list: only the installer's own file is trusted to delete.
    const auto manifest = childOf (folder, shippedManifestFileName);
    const auto previous = platform::isSymbolicLink (manifest) ? std::nullopt : platform::readWholeRegularFile (manifest, maxManifestBytes);

    juce::StringArray current;
    juce::StringArray packs { factoryPackName, authorPackName };
    for (const auto& item : items)
    {
        const auto path = validShippedPath (item.relativePath);
        if (! path)
        {
            ++result.writeFailures;
            continue;
        }
        current.addIfNotAlreadyThere (*path);
        packs.addIfNotAlreadyThere (path->upToFirstOccurrenceOf ("/", false, false));

        const auto* data = findResourceData (table, item.resourceName);
        if (data == nullptr)
        {
            ++result.missingResources;
            continue;
        }

        const auto target = childOf (folder, *path);
        if (! target.isAChildOf (folder))
        {
            ++result.writeFailures;
            continue;
        }

        // A linked pack folder is the user's own, wherever it leads: nothing is written there.
        const auto packFolder = target.getParentDirectory();
        const bool linked = (platform::existsAtAll (packFolder) || platform::isSymbolicLink (packFolder))
                            && ! liesPlainlyInside (folder, packFolder);
        if (! linked && fileHoldsExactly (target, data->data, data->size))
            continue;

        int error = 0;
        const bool written = ! linked && folderIsWritableOrCreated (packFolder)
                             && platform::replaceFileVerified (target, data->data, (size_t) data->size, &error)
                             && fileHoldsExactly (target, data->data, data->size);
        if (! written)
        {
            if (result.writeError == 0)
                result.writeError = error;
            ++result.writeFailures;
            result.failedPaths.addIfNotAlreadyThere (*path);
        }
    }

    if (result.missingResources != 0 || result.writeFailures != 0)
        return result;

    for (const auto& path : previous ? shippedPresetPathsInManifest (*previous, packs) : juce::StringArray())
    {
        if (current.contains (path))
            continue;

        const auto target = childOf (folder, path);
        if (platform::isExistingFile (target) && liesPlainlyInside (folder, target) && ! target.deleteFile())
            ++result.deleteFailures;
    }

    if (result.deleteFailures != 0)
        return result;

    std::stable_sort (current.begin(), current.end(), naturalLess);
    juce::String text;
    for (const auto& line : current)
        text << line << "\n";

    const auto utf8 = text.toStdString();
    result.manifestWritten = writeFileVerified (manifest, utf8.data(), (int) utf8.size());
    if (! result.manifestWritten)
        result.writeFailures = 1;
    return result;
}

namespace
{
// The real path of what the installer writes at that name below root; none where a link stands,
// which the installer leaves alone, or where nothing is.
std::optional<juce::File> realPlaceWritten (const juce::File& root, const juce::String& name)
{
    const auto place = childOf (root, name);
    if (platform::isSymbolicLink (place))
        return std::nullopt;
    if (const auto real = platform::resolvedPath (place))
        return juce::File (*real);
    return std::nullopt;
}
} // namespace

bool isRewrittenByInstaller (const juce::File& root, const juce::File& realFile)
{
    for (const auto* name : { factoryPackName, authorPackName, shippedManifestFileName })
        if (const auto real = realPlaceWritten (root, name))
            if (realFile == *real || realFile.isAChildOf (*real))
                return true;
    return false;
}

bool isPutBackByInstaller (const juce::File& root, const juce::File& realFile, const juce::String& stateType,
                           const EmbeddedResourceTable& table)
{
    if (const auto manifest = realPlaceWritten (root, shippedManifestFileName); manifest && realFile == *manifest)
        return true;

    // Only a file right inside a shipped pack folder can be one; the list is built only then.
    const auto folder = realFile.getParentDirectory();
    for (const juce::String pack : { factoryPackName, authorPackName })
    {
        if (const auto real = realPlaceWritten (root, pack); ! real || folder != *real)
            continue;
        // A name in another case is that preset too: the preset bar takes the two for one and
        // deletes the old spelling after the save, and a file system that ignores case writes
        // over it.
        for (const auto& entry : buildFactoryPresetList (stateType, table))
            if (entry.pack == pack && realFile.getFileName().equalsIgnoreCase (entry.name))
                return true;
    }
    return false;
}

bool writeFileVerified (const juce::File& file, const void* data, int size)
{
    if (data == nullptr || size <= 0 || ! isKnownFolder (file))
        return false;
    if (! folderIsWritableOrCreated (file.getParentDirectory()))
        return false;
    return platform::replaceFileVerified (file, data, (size_t) size);
}

FactoryInstallReport installShippedPresets (const juce::File& root, const juce::String& stateType,
                                            const std::vector<FactoryPresetEntry>& list, const EmbeddedResourceTable& table)
{
    FactoryInstallReport report;
    if (! ensureDirectory (root))
        return report;
    report.rootMade = true;

    const auto files = listEmbeddedFilesWithSuffix (presetFileExtension, table);
    relocateMisplacedFactoryPresets (root, list, table);

    bool complete = true;
    std::vector<ShippedFileItem> items;
    for (const auto& entry : list)
    {
        if (entry.name.isEmpty() || entry.pack.isEmpty())
            continue;

        const auto* file = findShippedFile (files, entry);
        if (file == nullptr || ! xmlDataHasRootTag (file->data, file->size, stateType))
            continue;

        items.push_back ({ file->resourceName, entry.pack + "/" + entry.name });

        const auto packFolder = childOf (root, entry.pack);
        const auto target = childOf (packFolder, entry.name);
        if (! target.isAChildOf (root))
            continue;
        if (platform::isSymbolicLink (packFolder))
        {
            report.linkedPackFolders.addIfNotAlreadyThere (packFolder);
            complete = false;
            continue;
        }
        if (! ensureDirectory (packFolder) || ! liesPlainlyInside (root, packFolder)
            || ! writeShippedFileIfNeeded (target, file->data, file->size, isShippedPack (entry.pack)))
            complete = false;
    }

    const auto result = installShippedFiles (root, items, table);
    report.presetCount = (int) items.size();
    report.failedPaths = result.failedPaths;
    report.writeError = result.writeError;
    // What counts is what is on the disk now: a file rewritten in vain (on a disk turned read-only,
    // say) that still holds the shipped bytes is in place.
    report.complete = (result.itemsChecked ? result.failedPaths.isEmpty() : complete) && result.missingResources == 0;
    return report;
}
} // namespace kestrum::presets
