#pragma once

#include "platform/foundation/Result.h"

#include <memory>

namespace vyra {

class WatchPrefsSyncManager;

// The watch face's status-bar settings, kept in a domain of the active watch: a change is written and
// pushed at once (that one key).
class WatchFaceSettings {
public:
    static constexpr const char* kDomain = "com.quelm.vesk.faces";
    static constexpr const char* kNotificationsIndicatorKey = "NotificationsIndicatorEnabled";

    static WatchFaceSettings& shared();

    // Whether the status bar shows the dot for unread notifications (on when never set).
    bool notificationsIndicatorEnabled() const;
    Status setNotificationsIndicatorEnabled(bool enabled);

private:
    WatchFaceSettings();
    std::shared_ptr<WatchPrefsSyncManager> m_syncManager;
};

}
