/*
 * Finds the data container of the running extension by taking the identifier from the main
 * bundle's info dictionary and looking up its path in the installed app directory.
 */
#include "platform/system/SandboxContainer.h"

#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/ExtensionRuntime.h"
#include "platform/system/InstalledAppDirectory.h"

#include <cstring>

namespace vyra {

bool SandboxContainer::containerPathForCurrentProcess(char* buffer, size_t size)
{
    auto bundle = ResourceBundle::mainBundle();
    if (!bundle || !buffer)
        return false;
    const auto& info = bundle->infoDictionary();
    auto identifier = info.find(ExtensionRuntime::kDataContainerKey);
    if (identifier == info.end() || !identifier->second.isString())
        return false;
    auto path = InstalledAppDirectory::dataContainerPath(identifier->second.string());
    // The terminator needs a byte too, so a 10-character path takes a size of at least 11.
    if (!path || path->size() + 1 > size)
        return false;
    std::memcpy(buffer, path->c_str(), path->size() + 1);
    return true;
}

}
