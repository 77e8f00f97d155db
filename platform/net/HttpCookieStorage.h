#pragma once

#include "platform/net/UrlRequest.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vyra {

struct HttpCookie {
    std::string name;
    std::string value;
    // Lower case, without a leading dot; a host-only cookie matches its host alone.
    std::string domain;
    bool hostOnly = true;
    std::string path = "/";
    bool secure = false;
    bool httpOnly = false;

    friend bool operator==(const HttpCookie&, const HttpCookie&) = default;
};

// Cookies kept in memory: set from answers' "Set-Cookie" fields and sent with requests to matching URLs.
// Thread-safe. The shared storage is the process's; a page may make a private one that dies with it.
class HttpCookieStorage {
public:
    static std::shared_ptr<HttpCookieStorage> shared();
    static std::shared_ptr<HttpCookieStorage> create() { return std::make_shared<HttpCookieStorage>(); }

    std::vector<HttpCookie> cookies() const;
    // The cookies a request to `url` carries.
    std::vector<HttpCookie> cookiesForUrl(const std::string& url) const;
    // A cookie with the same name, domain and path is replaced.
    void setCookie(HttpCookie cookie);
    // The "Set-Cookie" lines of an answer from `url`; a cookie for another site than the answer's is refused.
    void setCookiesFromSetCookieLines(const std::vector<std::string>& lines, const std::string& url);
    // Parses one "Set-Cookie" value as sent by `url`; none when malformed or not the site's to set.
    static std::optional<HttpCookie> parseSetCookie(const std::string& text, const std::string& url);
    // Removes the cookie with that name, domain and path.
    void deleteCookie(const HttpCookie& cookie);
    void deleteAllCookies();

    // The "Cookie" request field for the cookies (empty when there are none).
    static HttpHeaderFields requestHeaderFieldsWithCookies(const std::vector<HttpCookie>& cookies);

private:
    mutable std::mutex m_mutex;
    std::vector<HttpCookie> m_cookies;
};

}
