/*
 * Stores cookies in memory, decides which of them a URL gets and converts them from and to header
 * text. Set-Cookie lines go through parseSetCookie, which takes the default domain and path from
 * the answering URL, and then to setCookie. cookiesForUrl later filters by host, path and scheme,
 * and its result can be passed to requestHeaderFieldsWithCookies. One mutex guards the list, while
 * parsing and formatting are static and do not touch it.
 */
#include "platform/net/HttpCookieStorage.h"

#include "platform/net/Url.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

namespace vyra {

namespace {

std::string trimmed(std::string_view text)
{
    size_t start = 0, end = text.size();
    // The cast keeps bytes above 127 from reaching isspace as negative values, which it does not
    // accept.
    while (start < end && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return std::string(text.substr(start, end - start));
}

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool domainMatches(const std::string& host, const std::string& domain)
{
    if (host == domain)
        return true;
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

bool pathMatches(const std::string& requestPath, const std::string& cookiePath)
{
    if (requestPath == cookiePath)
        return true;
    if (!requestPath.starts_with(cookiePath))
        return false;
    // The request path is longer than the cookie path here, so the index is in range. Cookie path
    // /docs takes /docs/a, but /docsets has s at index 5 and is refused.
    return cookiePath.ends_with('/') || requestPath[cookiePath.size()] == '/';
}

// The directory of the request path: the default path of a cookie set without one.
std::string defaultPath(const std::string& path)
{
    // /a/b/c gives /a/b, while /a has its last slash at 0 and gives the root.
    auto slash = path.rfind('/');
    if (path.empty() || path[0] != '/' || slash == 0 || slash == std::string::npos)
        return "/";
    return path.substr(0, slash);
}

}

std::shared_ptr<HttpCookieStorage> HttpCookieStorage::shared()
{
    static auto storage = std::make_shared<HttpCookieStorage>();
    return storage;
}

std::vector<HttpCookie> HttpCookieStorage::cookies() const
{
    std::lock_guard lock(m_mutex);
    return m_cookies;
}

std::vector<HttpCookie> HttpCookieStorage::cookiesForUrl(const std::string& text) const
{
    auto url = Url::parse(text);
    if (!url)
        return {};
    std::lock_guard lock(m_mutex);
    std::vector<HttpCookie> result;
    for (auto& cookie : m_cookies) {
        bool hostOk = cookie.hostOnly ? url->host == cookie.domain : domainMatches(url->host, cookie.domain);
        // An empty URL path counts as the root, so a cookie for / still matches.
        if (!hostOk || !pathMatches(url->path.empty() ? "/" : url->path, cookie.path))
            continue;
        if (cookie.secure && !url->isHttps())
            continue;
        result.push_back(cookie);
    }
    return result;
}

namespace {

bool sameCookie(const HttpCookie& a, const HttpCookie& b)
{
    // Value and flags are left out, so a cookie with a new value replaces the old one instead of
    // standing beside it.
    return a.name == b.name && a.domain == b.domain && a.path == b.path;
}

}

void HttpCookieStorage::setCookie(HttpCookie cookie)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_cookies, [&](const HttpCookie& existing) { return sameCookie(existing, cookie); });
    // A replaced cookie moves to the end, which also changes its place in the Cookie field.
    m_cookies.push_back(std::move(cookie));
}

void HttpCookieStorage::deleteCookie(const HttpCookie& cookie)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_cookies, [&](const HttpCookie& existing) { return sameCookie(existing, cookie); });
}

std::optional<HttpCookie> HttpCookieStorage::parseSetCookie(const std::string& text, const std::string& urlText)
{
    auto url = Url::parse(urlText);
    if (!url)
        return std::nullopt;
    std::vector<std::string> parts;
    size_t start = 0;
    // With <=, even an empty text yields one part, so parts[0] below always exists.
    while (start <= text.size()) {
        auto semicolon = text.find(';', start);
        parts.push_back(text.substr(start, semicolon == std::string::npos ? std::string::npos : semicolon - start));
        if (semicolon == std::string::npos)
            break;
        start = semicolon + 1;
    }
    // Splits at the first equals sign, so a=b=c gives the name a and the value b=c.
    auto equals = parts[0].find('=');
    if (equals == std::string::npos)
        return std::nullopt;
    HttpCookie cookie;
    cookie.name = trimmed(std::string_view(parts[0]).substr(0, equals));
    cookie.value = trimmed(std::string_view(parts[0]).substr(equals + 1));
    if (cookie.name.empty())
        return std::nullopt;
    cookie.domain = url->host;
    cookie.path = defaultPath(url->path);
    for (size_t i = 1; i < parts.size(); ++i) {
        auto attribute = parts[i];
        auto at = attribute.find('=');
        // Without an equals sign, at is npos and substr takes the whole attribute, as for Secure.
        auto name = lowered(trimmed(std::string_view(attribute).substr(0, at)));
        auto value = at == std::string::npos ? std::string() : trimmed(std::string_view(attribute).substr(at + 1));
        if (name == "domain" && !value.empty()) {
            auto domain = lowered(value[0] == '.' ? value.substr(1) : value);
            // A site may set cookies for itself and its parent domains, never for another site.
            if (!domainMatches(url->host, domain))
                return std::nullopt;
            cookie.domain = domain;
            // Naming a domain opens the cookie to subdomains, even when it names the host itself.
            cookie.hostOnly = false;
        } else if (name == "path" && !value.empty() && value[0] == '/') {
            cookie.path = value;
        } else if (name == "secure") {
            cookie.secure = true;
        } else if (name == "httponly") {
            cookie.httpOnly = true;
        }
    }
    return cookie;
}

void HttpCookieStorage::setCookiesFromSetCookieLines(const std::vector<std::string>& lines, const std::string& url)
{
    for (auto& line : lines) {
        // setCookie takes the mutex itself; holding it here would deadlock, as it is not
        // recursive. A refused line does not stop the others.
        if (auto cookie = parseSetCookie(line, url))
            setCookie(std::move(*cookie));
    }
}

void HttpCookieStorage::deleteAllCookies()
{
    std::lock_guard lock(m_mutex);
    m_cookies.clear();
}

HttpHeaderFields HttpCookieStorage::requestHeaderFieldsWithCookies(const std::vector<HttpCookie>& cookies)
{
    HttpHeaderFields fields;
    std::string value;
    for (auto& cookie : cookies)
        value += (value.empty() ? "" : "; ") + cookie.name + "=" + cookie.value;
    if (!value.empty())
        fields.set("Cookie", value);
    return fields;
}

}
