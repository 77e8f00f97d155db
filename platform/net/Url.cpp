/*
 * Splits and resolves URLs with libcurl's URL API and returns them as plain values. parse and
 * resolve each load a handle of their own, and fromHandle reads the parts back, lower-casing
 * scheme and host so that callers can compare them directly.
 */
#include "platform/net/Url.h"

#include <algorithm>
#include <cctype>
#include <curl/curl.h>
#include <memory>

namespace vyra {

namespace {

struct UrlHandleDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

std::string part(CURLU* handle, CURLUPart which, unsigned flags = 0)
{
    // libcurl allocates the text, so it is copied and given back with curl_free. A missing part
    // comes back as an empty string.
    char* text = nullptr;
    if (curl_url_get(handle, which, &text, flags) != CURLUE_OK || !text)
        return {};
    std::string result(text);
    curl_free(text);
    return result;
}

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::optional<Url> fromHandle(CURLU* handle)
{
    Url url;
    url.scheme = lowered(part(handle, CURLUPART_SCHEME));
    url.host = lowered(part(handle, CURLUPART_HOST));
    // Only file URLs stand without a host.
    if (url.scheme.empty() || (url.host.empty() && url.scheme != "file"))
        return std::nullopt;
    // The flag fills in the scheme's default, so an https URL without a port gives 443; 0 means
    // that no port is known.
    auto port = part(handle, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    url.port = port.empty() ? 0 : std::atoi(port.c_str());
    url.path = part(handle, CURLUPART_PATH);
    url.query = part(handle, CURLUPART_QUERY);
    url.absoluteString = part(handle, CURLUPART_URL);
    return url;
}

}

std::optional<Url> Url::parse(const std::string& text)
{
    UrlHandle handle(curl_url());
    if (!handle || text.empty())
        return std::nullopt;
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    return fromHandle(handle.get());
}

// With a base path of /a/b, the reference c gives /a/c.
std::optional<Url> Url::resolve(const std::string& reference, const std::string& base)
{
    UrlHandle handle(curl_url());
    if (!handle)
        return std::nullopt;
    // Without a usable base, the reference has to be absolute to parse.
    if (curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK)
        return parse(reference);
    // Setting a URL on a handle that holds one resolves it as a reference against that one.
    if (curl_url_set(handle.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    return fromHandle(handle.get());
}

}
