/*
 * Answers whether optional system libraries are present and reads constants from them by symbol
 * name. Each library is a function-local static whose first check decides for the rest of the
 * process. The values derived from it are kept the same way, so a library that appears later is
 * not noticed.
 */
#include "MFSoftLinking.h"

#include "platform/runtime/SystemConsoleLog.h"
#include "platform/system/RuntimeFramework.h"
#include "platform/ui/CompanionPalette.h"

#include <dlfcn.h>

MFSoftLinkedLibrary::MFSoftLinkedLibrary(std::string path)
    : m_path(std::move(path))
{
}

bool MFSoftLinkedLibrary::open()
{
    // call_once lets concurrent first callers wait for the same check and keeps the log line to
    // one per object.
    std::call_once(m_once, [this] {
        m_opened = vyra::RuntimeFramework::isPresent(m_path);
        if (!m_opened)
            vyra::SystemConsoleLog::log(
                vyra::LogLevel::Error, "VeskMailBridgeSettings", "### Failed to Soft Linked: " + m_path);
    });
    return m_opened;
}

const void* MFSoftLinkedLibrary::symbol(const char* name)
{
    if (!open())
        return nullptr;
    // RTLD_DEFAULT searches the libraries already loaded in the process, not this path alone; the
    // object keeps no handle.
    return dlsym(RTLD_DEFAULT, name);
}

namespace MFSoftLinking {

namespace {

MFSoftLinkedLibrary& watchMailService()
{
    static MFSoftLinkedLibrary library(kWatchMailServicePath);
    return library;
}

// The symbol is the address of a variable, so the value is read through it. T must be the
// variable's exact type: for a text key that is `const char*`, and the address points to a
// pointer, not to characters.
template <typename T> std::optional<T> constant(MFSoftLinkedLibrary& library, const char* name)
{
    auto address = static_cast<const T*>(library.symbol(name));
    if (!address)
        return std::nullopt;
    return *address;
}

}

const std::optional<WatchMailKeys>& watchMailKeys()
{
    static const std::optional<WatchMailKeys> keys = []() -> std::optional<WatchMailKeys> {
        auto& library = watchMailService();
        auto lines = constant<const char*>(library, "WatchMailServiceLinesOfPreviewKey");
        auto flag = constant<const char*>(library, "WatchMailServiceFlagStyleKey");
        auto ask = constant<const char*>(library, "WatchMailServiceAskBeforeDeletingKey");
        auto organize = constant<const char*>(library, "WatchMailServiceOrganizeByThreadKey");
        auto defaultLines = constant<uint32_t>(library, "WatchMailServiceDefaultLinesOfPreview");
        auto defaultFlag = constant<uint32_t>(library, "WatchMailServiceDefaultFlagStyle");
        auto defaultAsk = constant<bool>(library, "WatchMailServiceDefaultAskBeforeDeleting");
        auto defaultOrganize = constant<bool>(library, "WatchMailServiceDefaultOrganizeByThread");
        // All or nothing: one absent symbol gives no keys at all, so callers never meet a
        // half-filled struct.
        if (!lines || !flag || !ask || !organize || !defaultLines || !defaultFlag || !defaultAsk || !defaultOrganize)
            return std::nullopt;
        return WatchMailKeys { *lines, *flag, *ask, *organize, *defaultLines, *defaultFlag, *defaultAsk,
            *defaultOrganize };
    }();
    return keys;
}

bool hasWatchPrefsSync()
{
    static MFSoftLinkedLibrary library(kWatchPrefsSyncPath);
    return library.open();
}

vyra::Color companionTintColor()
{
    static MFSoftLinkedLibrary library(kCompanionPaneKitPath);
    static const vyra::Color tint
        = library.open() ? vyra::CompanionPalette::tintColor() : vyra::Color::rgb255(255, 149, 0);
    return tint;
}

}
