#pragma once

#include <filesystem>
#include <string>

namespace vyra::testing {

// The test bundles built beside these tests.
std::filesystem::path builtTestBundle(const std::string& name);
// Copies a built test bundle into a device folder of the current root; answers the host path of the copy.
std::filesystem::path installTestBundle(const std::string& name, const std::string& deviceFolder);
// Writes a bundle folder whose library is no library at all.
std::filesystem::path installBrokenBundle(const std::string& name, const std::string& deviceFolder,
    const std::string& identifier, const std::string& displayName);
// Whether the dynamic linker holds the library (without loading it).
bool isLibraryMapped(const std::filesystem::path& library);

}
