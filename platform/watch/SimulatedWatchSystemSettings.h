#pragma once

#include "platform/foundation/Value.h"
#include "platform/runtime/Guarded.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

// What a simulated watch answers to the system-settings channel: its usage figures, its about info, and
// failures injected for the next request of a kind. Thread-safe.
class SimulatedWatchSystemSettings {
public:
    enum class RequestKind { Usage, Purge, AboutInfo, Rename, Erase };
    static const char* nameForKind(RequestKind);
    static std::optional<RequestKind> kindForName(std::string_view);

    // The usage reply, keyed as the channel's reply keys (WatchSystemSettings).
    Dictionary usage() const;
    void setUsage(Dictionary);
    // Sets one figure of the usage reply.
    void setUsageValue(const std::string& key, Value);
    Dictionary aboutInfo() const;
    void setAboutInfo(Dictionary);
    void setAboutInfoValue(const std::string& key, Value);

    // Removes the bundle with this identifier from the usage reply; false when there is none.
    bool purgeBundle(const std::string& bundleIdentifier);
    std::vector<std::string> purgedBundles() const;

    // The next request of the kind fails with the code, or (silent) is never answered.
    void failNextRequest(RequestKind, int64_t code);
    void silenceNextRequest(RequestKind);
    struct Injected {
        bool silent = false;
        int64_t code = 0;
    };
    std::optional<Injected> takeInjected(RequestKind);

    // A plausible watch: storage, a few apps and bundles, media sizes, trusted battery figures, counts.
    static Dictionary defaultUsage();
    static Dictionary defaultAboutInfo();

private:
    struct State {
        Dictionary usage = defaultUsage();
        Dictionary aboutInfo = defaultAboutInfo();
        std::vector<std::string> purged;
        std::vector<std::pair<RequestKind, Injected>> injected;
    };
    Guarded<State> m_state;
};

}
