#pragma once

// Lookups into the generated table of embedded files. The generated getNamedResource copes with a
// null name, but the generated getNamedResourceOriginalFilename does not; everything here is
// null-safe and the rest of the code goes through it.
namespace kestrum::resources
{
// Data and size of the resource with that resource name (e.g. "TOLVEN_I_wav"); null and size 0
// for a null, empty or unknown name.
const char* getNamedResource (const char* resourceName, int& dataSizeInBytes) noexcept;

// The source file name of that resource ("TOLVEN I.wav"); null for a null or unknown name.
const char* getNamedResourceOriginalFilename (const char* resourceName) noexcept;

// The table, in table order.
int getNumResources() noexcept;
const char* getResourceNameAt (int index) noexcept;      // null when out of range
const char* getOriginalFilenameAt (int index) noexcept;  // null when out of range
} // namespace kestrum::resources
