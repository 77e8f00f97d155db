/*
 * Builds what a transfer needs to verify and reach its server: a joined PEM bundle and a list of
 * connect-to entries. Both draw on one process-wide state behind a mutex and on files under the
 * container's paths. Changing the added certificates just marks the bundle stale, and the next
 * request for it joins the parts again; the anchors folder is compared by its stamp at each
 * request. The resolve file is parsed on each call instead, and its bad lines are logged while the
 * good ones still count.
 */
#include "platform/net/UrlSessionTrust.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/net/UrlSession.h"
#include "platform/runtime/SystemConsoleLog.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <charconv>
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
    // Read once per process, on first use; later changes to the file are not seen, and a file that
    // cannot be opened gives an empty string.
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
        // A folder that stat cannot reach keeps exists false and zeros elsewhere, so two stamps of
        // the same missing folder are equal and cause no new read.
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
    // With the error code passed, a folder that cannot be opened gives an empty range instead of
    // an exception.
    for (auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".pem")
            files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting gives the same joined text for the same files.
    std::sort(files.begin(), files.end());
    for (auto& file : files) {
        // The leading newline keeps a file's first line apart from the previous text when that
        // lacks a final newline. Unreadable files are left out.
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
    // Empty until the first request for the bundle, which therefore differs from any stamp and
    // reads the folder.
    std::optional<FolderStamp> anchorsStamp;
    std::string anchors;
    // The joined bundle; made again when the added certificates or the anchors change.
    std::shared_ptr<const std::string> bundle;
    // Also true when the current answer is a null bundle.
    bool bundleCurrent = false;

    static TrustState& shared()
    {
        static TrustState state;
        return state;
    }
};

// A name as the resolve file may hold it: letters, digits, "-" and "." (not first), nothing else, so no entry can
// carry libcurl's own separators.
bool isHostName(std::string_view host)
{
    // 253 characters is the longest a DNS name can be in text form.
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-')
        return false;
    return std::all_of(host.begin(), host.end(),
        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'; });
}

std::optional<std::string> resolveFileEntry(std::string_view line, std::string& why)
{
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    std::vector<std::string_view> fields;
    for (size_t at = 0; at < line.size();) {
        while (at < line.size() && isBlank(line[at]))
            ++at;
        size_t end = at;
        while (end < line.size() && !isBlank(line[end]))
            ++end;
        if (end > at)
            fields.push_back(line.substr(at, end - at));
        at = end;
    }
    if (fields.size() != 2) {
        why = "not \"HOST ADDRESS:PORT\"";
        return std::nullopt;
    }
    if (!isHostName(fields[0])) {
        why = "not a host name";
        return std::nullopt;
    }
    // Splitting at the last colon turns "[::1]:80" into the address "[::1]", which the
    // digits-and-dots test refuses.
    auto colon = fields[1].rfind(':');
    std::string address(fields[1].substr(0, colon == std::string_view::npos ? fields[1].size() : colon));
    // Digits and dots only: inet_pton reads up to the first NUL, and what follows would ride along.
    bool dotted = std::all_of(
        address.begin(), address.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; });
    in_addr parsed {};
    // A missing colon must be refused here, before the port text is taken from the position after
    // it.
    if (colon == std::string_view::npos || !dotted || ::inet_pton(AF_INET, address.c_str(), &parsed) != 1) {
        why = "not an IPv4 address with a port";
        return std::nullopt;
    }
    auto portText = fields[1].substr(colon + 1);
    int port = 0;
    // from_chars stops at the first character that is no digit, so "80x" parses as 80 and is
    // caught because end falls short of the text's end. "00080" passes and is written back as 80.
    auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || portText.size() > 5 || error != std::errc() || end != portText.data() + portText.size()
        || port < 1 || port > 65535) {
        why = "not a port";
        return std::nullopt;
    }
    return std::string(fields[0]) + "::" + address + ":" + std::to_string(port);
}

// Adding and removing both build their text here, so a removal matches exactly what was added. The
// port between the two colons is left empty, which libcurl takes as any port; an empty host
// likewise matches any host.
std::string overrideEntry(const std::string& host, const std::string& address, int port)
{
    return host + "::" + address + ":" + std::to_string(port);
}

// Erases the first match alone: an entry added twice needs two removals, and an absent one changes
// nothing.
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
    // Taken before the folder is read, so a change during the read moves the folder's time past
    // the stored stamp and a later call reads again.
    auto stamp = FolderStamp::of(ContainerPaths::resolve(UrlSession::kAnchorsFolder));
    std::lock_guard lock(state.mutex);
    if (state.anchorsStamp != stamp) {
        state.anchors = stamp.exists ? readAnchors(stamp.path) : std::string();
        state.anchorsStamp = stamp;
        state.bundleCurrent = false;
    }
    if (state.bundleCurrent)
        return state.bundle;
    // Set before the empty case returns, so "nothing added" is remembered like a real bundle.
    state.bundleCurrent = true;
    state.bundle = nullptr;
    if (state.pems.empty() && state.anchors.empty())
        return nullptr;
    std::string bundle = systemCertificates() + state.anchors;
    for (auto& pem : state.pems)
        bundle += "\n" + pem;
    // A new string replaces the old one instead of being edited in place, so holders of the
    // earlier pointer keep their text unchanged.
    state.bundle = std::make_shared<const std::string>(std::move(bundle));
    return state.bundle;
}

std::vector<std::string> UrlSessionTrust::connectToEntries()
{
    std::vector<std::string> entries;
    {
        // The lock covers just the copy; reading and parsing the file happen without it.
        auto& state = TrustState::shared();
        std::lock_guard lock(state.mutex);
        entries = state.overrides;
    }
    // Read at each transfer: servers of other processes come and go.
    auto path = ContainerPaths::resolve(UrlSession::kResolveFile);
    std::error_code error;
    // No resolve file is an ordinary case and is not logged, unlike one that exists but cannot be
    // read.
    if (!std::filesystem::exists(path, error))
        return entries;
    auto text = FileUtilities::readTextFile(path);
    if (!text) {
        SystemConsoleLog::log(
            LogLevel::Error, "UrlSession", "cannot read " + path.string() + ": " + text.error().description());
        return entries;
    }
    auto parsed = parseResolveFile(*text);
    for (auto& bad : parsed.badLines)
        SystemConsoleLog::log(LogLevel::Error, "UrlSession", path.string() + ":" + bad);
    entries.insert(entries.end(), parsed.entries.begin(), parsed.entries.end());
    return entries;
}

UrlSessionTrust::ResolveFileEntries UrlSessionTrust::parseResolveFile(std::string_view text)
{
    ResolveFileEntries result;
    size_t number = 0;
    // Text ending in a newline gives one last empty line, skipped as blank: for "a\n" the passes
    // start at 0 and 2, then at becomes 3 and the loop ends.
    for (size_t at = 0; at <= text.size();) {
        auto end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        auto line = text.substr(at, end - at);
        at = end + 1;
        // Counted before blank and comment lines are skipped, so the number matches the line in
        // the file.
        ++number;
        auto first = line.find_first_not_of(" \t\r");
        // "#" opens a comment only as the first non-blank character; after an entry it counts as a
        // further field and makes the line bad.
        if (first == std::string_view::npos || line[first] == '#')
            continue;
        std::string why;
        // A bad line is quoted up to 200 characters, which bounds the size of its message.
        if (auto entry = resolveFileEntry(line, why))
            result.entries.push_back(std::move(*entry));
        else
            result.badLines.push_back(
                std::to_string(number) + ": " + why + ": \"" + std::string(line.substr(0, 200)) + "\"");
    }
    return result;
}

void UrlSessionTrust::addCertificatePem(const std::string& pem)
{
    auto& state = TrustState::shared();
    std::lock_guard lock(state.mutex);
    state.pems.push_back(pem);
    state.bundleCurrent = false;
}

// Matches by the exact PEM text. The bundle is marked stale even when nothing matched, which costs
// one more join.
void UrlSessionTrust::removeCertificatePem(const std::string& pem)
{
    auto& state = TrustState::shared();
    std::lock_guard lock(state.mutex);
    removeOne(state.pems, pem);
    state.bundleCurrent = false;
}

// Certificates from the anchors folder stay; without those, the next bundle is null.
void UrlSessionTrust::removeAllCertificates()
{
    auto& state = TrustState::shared();
    std::lock_guard lock(state.mutex);
    state.pems.clear();
    state.bundleCurrent = false;
}

// There is no stale flag to set, since connectToEntries() copies this list at each call.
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

// Entries from the resolve file are not held here and still apply.
void UrlSessionTrust::removeAllResolveOverrides()
{
    auto& state = TrustState::shared();
    std::lock_guard lock(state.mutex);
    state.overrides.clear();
}

// This and the UrlSession methods below keep nothing themselves; locking and state stay in
// UrlSessionTrust.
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
