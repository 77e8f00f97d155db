#include "platform/net/UrlSessionTrust.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/net/UrlSession.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace vyra {

namespace {

constexpr const char* kSystemCertificateBundle = "/etc/ssl/certs/ca-certificates.crt";

std::mutex& trustMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string>& trustedPems()
{
    static std::vector<std::string> pems;
    return pems;
}

// "host::address:port" entries for libcurl's connect-to list.
std::vector<std::string>& resolveOverrides()
{
    static std::vector<std::string> entries;
    return entries;
}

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

// The PEM files of the platform's anchors folder under the root, joined.
std::string platformAnchors()
{
    std::string pems;
    std::error_code error;
    auto folder = ContainerPaths::resolve(UrlSession::kAnchorsFolder);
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

}

std::string UrlSessionTrust::certificateBundle()
{
    std::lock_guard lock(trustMutex());
    auto anchors = platformAnchors();
    if (trustedPems().empty() && anchors.empty())
        return {};
    std::string bundle = systemCertificates() + anchors;
    for (auto& pem : trustedPems())
        bundle += "\n" + pem;
    return bundle;
}

std::vector<std::string> UrlSessionTrust::connectToEntries()
{
    std::lock_guard lock(trustMutex());
    return resolveOverrides();
}

void UrlSessionTrust::addCertificatePem(const std::string& pem)
{
    std::lock_guard lock(trustMutex());
    trustedPems().push_back(pem);
}

void UrlSessionTrust::removeAllCertificates()
{
    std::lock_guard lock(trustMutex());
    trustedPems().clear();
}

void UrlSessionTrust::addResolveOverride(const std::string& host, const std::string& address, int port)
{
    std::lock_guard lock(trustMutex());
    resolveOverrides().push_back(host + "::" + address + ":" + std::to_string(port));
}

void UrlSessionTrust::removeAllResolveOverrides()
{
    std::lock_guard lock(trustMutex());
    resolveOverrides().clear();
}

void UrlSession::addTrustedCertificatePem(const std::string& pem)
{
    UrlSessionTrust::addCertificatePem(pem);
}

void UrlSession::removeAllTrustedCertificates()
{
    UrlSessionTrust::removeAllCertificates();
}

void UrlSession::addResolveOverride(const std::string& host, const std::string& address, int port)
{
    UrlSessionTrust::addResolveOverride(host, address, port);
}

void UrlSession::removeAllResolveOverrides()
{
    UrlSessionTrust::removeAllResolveOverrides();
}

}
