#pragma once

#include "platform/ui/Color.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

// Libraries the mail plug-in finds at run time rather than links: each is opened once per process on first
// need; a library that cannot be opened writes one line "### Failed to Soft Linked: <path>" to the system log.
class MFSoftLinkedLibrary {
public:
    explicit MFSoftLinkedLibrary(std::string path);
    // Opens the library on the first call; later calls answer the first answer.
    bool open();
    // A symbol of the library by name, looked up in the running program's libraries; none when the library is
    // missing or has no such symbol.
    const void* symbol(const char* name);
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::once_flag m_once;
    bool m_opened = false;
};

namespace MFSoftLinking {

inline constexpr const char* kWatchPrefsSyncPath = "/System/Library/PrivateFrameworks/WatchPrefsSync.framework";
inline constexpr const char* kWatchMailServicePath = "/System/Library/PrivateFrameworks/WatchMailService.framework";
inline constexpr const char* kCompanionPaneKitPath = "/System/Library/PrivateFrameworks/CompanionPaneKit.framework";

// The watch mail app's keys and defaults; none when the library is missing.
struct WatchMailKeys {
    std::string linesOfPreviewKey;
    std::string flagStyleKey;
    std::string askBeforeDeletingKey;
    std::string organizeByThreadKey;
    uint32_t defaultLinesOfPreview = 0;
    uint32_t defaultFlagStyle = 0;
    bool defaultAskBeforeDeleting = false;
    bool defaultOrganizeByThread = false;
};
const std::optional<WatchMailKeys>& watchMailKeys();
// Whether the preference-sync classes are there.
bool hasWatchPrefsSync();
// The companion tint colour (the system orange when the pane kit is missing).
vyra::Color companionTintColor();

}
