#pragma once

#include "platform/foundation/Value.h"
#include "platform/runtime/Guarded.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

// What a simulated watch answers to the system-settings channel: its usage figures, its about info, its legal
// documents, its locales info, its cloud accounts, and failures injected for the next request of a kind.
// Thread-safe.
class SimulatedWatchSystemSettings {
public:
    enum class RequestKind { Usage, Purge, AboutInfo, Rename, Erase, LegalDocuments, LocalesInfo, CloudAccountInfo };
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

    // Keyed as the channel's legal-documents, locales-info and cloud-account replies.
    Dictionary legalDocuments() const;
    void setLegalDocument(const std::string& key, std::optional<std::string> markup);
    Dictionary localesInfo() const;
    void setLocalesInfo(Dictionary);
    // One value of the locales info (a list of strings, or the default calendars as a dictionary).
    void setLocalesInfoValue(const std::string& key, Value);
    Dictionary cloudAccountInfo() const;
    // The watch's cloud accounts, one per person ID, in order.
    void setCloudAccountPersonIDs(const std::vector<std::string>& personIDs);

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
    static Dictionary defaultLegalDocuments();
    // A few languages and regions, the Gregorian, Buddhist and Japanese calendars, and the usual regional
    // defaults (one of them a calendar the watch lacks).
    static Dictionary defaultLocalesInfo();

private:
    struct State {
        Dictionary usage = defaultUsage();
        Dictionary aboutInfo = defaultAboutInfo();
        Dictionary legalDocuments = defaultLegalDocuments();
        Dictionary localesInfo = defaultLocalesInfo();
        Dictionary cloudAccountInfo { { "accounts", Array {} } };
        std::vector<std::string> purged;
        std::vector<std::pair<RequestKind, Injected>> injected;
    };
    Guarded<State> m_state;
};

}
