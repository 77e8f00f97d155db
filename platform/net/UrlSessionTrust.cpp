#include "platform/net/UrlSessionTrust.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/net/UrlSession.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <sys/stat.h>

namespace vyra {

namespace {

constexpr const char* kSystemCertificateBundle = "/etc/ssl/certs/ca-certificates.crt";

std::string systemCertificates()
{
    static const std::string bundle = [] {
        std::ifstream file(kSystemCertificateBundle, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }();
    return bundle;
}

// What tells a folder's listing changed: its identity and the time its entries last changed (a file written
// atomically into it, or removed, moves that time).
struct FolderStamp {
    std::string path;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    int64_t changedSeconds = 0;
    int64_t changedNanoseconds = 0;

    static FolderStamp of(const std::filesystem::path& folder)
    {
        FolderStamp stamp;
        stamp.path = folder.string();
        struct stat status { };
        if (::stat(folder.c_str(), &status) != 0)
            return stamp;
        stamp.exists = true;
        stamp.device = status.st_dev;
        stamp.inode = status.st_ino;
        stamp.changedSeconds = status.st_mtim.tv_sec;
        stamp.changedNanoseconds = status.st_mtim.tv_nsec;
        return stamp;
    }
    bool operator==(const FolderStamp&) const = default;
};

// The PEM files of the platform's anchors folder, joined.
std::string readAnchors(const std::filesystem::path& folder)
{
    std::string pems;
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".pem")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (auto& file : files) {
        if (auto bytes = FileUtilities::readFile(file))
            pems += "\n" + std::string(bytes->begin(), bytes->end());
    }
    return pems;
}

struct TrustState {
    std::mutex mutex;
    std::vector<std::string> pems;
    // "host::address:port" entries for libcurl's connect-to list.
    std::vector<std::string> overrides;
    std::optional<FolderStamp> anchorsStamp;
    std::string anchors;
    // The joined bundle; made again when the added certificates or the anchors change.
    std::shared_ptr<const std::string> bundle;
    bool bundleCurrent = false;

    static TrustState& shared()
    {
        static TrustState state;
        return state;
    }
};

std::string overrideEntry(const std::string& host, const std::string& address, int port)
{
    return host + "::" + address + ":" + std::to_string(port);
}

void removeOne(std::vector<std::string>& entries, const std::string& entry)
{
    auto found = std::find(entries.begin(), entries.end(), entry);
    if (found != entries.end())
        entries.erase(found);
}

}

std::shared_ptr<const std::string> UrlSessionTrust::certificateBundle()
{
    auto& state = TrustState::shared();
    auto stamp = FolderStamp::of(ContainerPaths::resolve(UrlSession::kAnchorsFolder));
    std::lock_guard lock(state.mutex);
    if (state.anchorsStamp != stamp) {
        state.anchors = stamp.exists ? readAnchors(stamp.path) : std::string();
        state.anchorsStamp = stamp;
        state.bundleCurrent = false;
    }
    if (state.bundleCurrent)
        return state.bundle;
    state.bundleCurrent = true;
    state.bundle = nullptr;
    if (state.pems.empty() && state.anchors.empty())
        return nullptr;
    std::string bundle = systemCertificates() + state.anchors;
    for (auto& pem : state.pems)
        bundle += "\n" + pem;
    state.bundle = std::make_shared<const std::string>(std::move(bundle));
    return state.bundle;
}

std::vector<std::string> UrlSessionTrust::connectToEntries()
{
    auto& state = TrustState::shared();
    std::lock_guard lock(state.mutex);
    return state.overrides;
}

void UrlSessionTrust::addCertificatePem(const std::string& pem)
{
    auto& state = TrustState::shared();
    std::lock_guard lock(state.mutex);
    state.pems.push_back(pem);
    state.bundleCurrent = false;
}

void UrlSessionTrust::removeCertificatePem(const std::string& pem)
{
    auto& state = TrustState::shared();
    std::lock_guard lock(state.mutex);
    removeOne(state.pems, pem);
    state.bundleCurrent = false;
}

void UrlSessionTrust::removeAllCertificates()
{
    auto& state = TrustState::shared();
    std::lock_guard lock(state.mutex);
    state.pems.clear();
    state.bundleCurrent = false;
}

void UrlSessionTrust::addResolveOverride(const std::string& host, const std::string& address, int port)
{
    auto& state = TrustState::shared();
    std::lock_guard lock(state.mutex);
    state.overrides.push_back(overrideEntry(host, address, port));
}

void UrlSessionTrust::removeResolveOverride(const std::string& host, const std::string& address, int port)
{
    auto& state = TrustState::shared();
    std::lock_guard lock(state.mutex);
    removeOne(state.overrides, overrideEntry(host, address, port));
}

void UrlSessionTrust::removeAllResolveOverrides()
{
    auto& state = TrustState::shared();
    std::lock_guard lock(state.mutex);
    state.overrides.clear();
}

void UrlSession::addTrustedCertificatePem(const std::string& pem)
{
    UrlSessionTrust::addCertificatePem(pem);
}

void UrlSession::removeTrustedCertificatePem(const std::string& pem)
{
    UrlSessionTrust::removeCertificatePem(pem);
}

void UrlSession::removeAllTrustedCertificates()
{
    UrlSessionTrust::removeAllCertificates();
}

void UrlSession::addResolveOverride(const std::string& host, const std::string& address, int port)
{
    UrlSessionTrust::addResolveOverride(host, address, port);
}

void UrlSession::removeResolveOverride(const std::string& host, const std::string& address, int port)
{
    UrlSessionTrust::removeResolveOverride(host, address, port);
}

void UrlSession::removeAllResolveOverrides()
{
    UrlSessionTrust::removeAllResolveOverrides();
}

}
