/*
 * Forwards each lookup to the generated table of embedded files, with null-name and index checks
 * added in front.
 */
#include "EmbeddedResources.h"

#include <BinaryData.h>

namespace kestrum::resources
{
const char* getNamedResource (const char* resourceName, int& dataSizeInBytes) noexcept
{
    // Zeroed first, so every early return leaves the caller a size of 0 rather than what it passed
    // in.
    dataSizeInBytes = 0;
    if (resourceName == nullptr || *resourceName == 0)
        return nullptr;
    return BinaryData::getNamedResource (resourceName, dataSizeInBytes);
}

const char* getNamedResourceOriginalFilename (const char* resourceName) noexcept
{
    if (resourceName == nullptr)
        return nullptr;
    return BinaryData::getNamedResourceOriginalFilename (resourceName);
}

int getNumResources() noexcept { return BinaryData::namedResourceListSize; }

const char* getResourceNameAt (int index) noexcept
{
    // Both ends are checked against the table size, so a negative or too-large index gives null.
    return (index >= 0 && index < BinaryData::namedResourceListSize) ? BinaryData::namedResourceList[index] : nullptr;
}

const char* getOriginalFilenameAt (int index) noexcept
{
    return (index >= 0 && index < BinaryData::namedResourceListSize) ? BinaryData::originalFilenames[index] : nullptr;
}
} // namespace kestrum::resources
