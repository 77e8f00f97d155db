#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vyra {

// What URL loading trusts and where it connects, beside the system's own: the certificates tests add, the
// platform's anchors folder, and the host overrides tests point at their local servers. UrlSession's static
// trust methods keep their state here; the engine reads it when it configures a transfer. The anchors folder
// is read once, and again when it changes; the joined bundle is made again only when something it holds did.
class UrlSessionTrust {
public:
    // The certificates to verify against in PEM form (the system's, the anchors folder's, the added ones), or
    // null when nothing was added and the system's own bundle is enough. A transfer keeps it while it runs.
    static std::shared_ptr<const std::string> certificateBundle();
    // libcurl's connect-to entries ("host::address:port"): the in-process overrides, then the resolve file's.
    static std::vector<std::string> connectToEntries();

    struct ResolveFileEntries {
        std::vector<std::string> entries;
        // "LINE: why", one for each line that is neither an entry, blank nor a comment ("#").
        std::vector<std::string> badLines;
    };
    // The lines of a resolve file (UrlSession::kResolveFile) as connect-to entries.
    static ResolveFileEntries parseResolveFile(std::string_view text);

    static void addCertificatePem(const std::string& pem);
    static void removeCertificatePem(const std::string& pem);
    static void removeAllCertificates();
    static void addResolveOverride(const std::string& host, const std::string& address, int port);
    static void removeResolveOverride(const std::string& host, const std::string& address, int port);
    static void removeAllResolveOverrides();
};

}
