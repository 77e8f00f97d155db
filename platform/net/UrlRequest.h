#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vyra {

class HttpCookieStorage;

enum class UrlRequestCachePolicy {
    UseProtocolCachePolicy,
    // Asks every cache on the way for a fresh answer ("Cache-Control: no-cache").
    ReloadIgnoringLocalCacheData,
};

// HTTP header fields in order; names compare without regard to case.
class HttpHeaderFields {
public:
    // Replaces every field of that name (or adds one).
    void set(const std::string& name, const std::string& value);
    // Adds a value: a field of that name gets ", value" appended.
    void add(const std::string& name, const std::string& value);
    void remove(const std::string& name);
    std::optional<std::string> value(const std::string& name) const;
    const std::vector<std::pair<std::string, std::string>>& all() const { return m_fields; }
    bool empty() const { return m_fields.empty(); }

private:
    std::vector<std::pair<std::string, std::string>> m_fields;
};

// What to load: URL, method, body, header fields, cache policy, time-out and the cookie storage to use.
class UrlRequest {
public:
    static constexpr double kDefaultTimeoutInterval = 60;

    UrlRequest() = default;
    explicit UrlRequest(std::string url,
        UrlRequestCachePolicy cachePolicy = UrlRequestCachePolicy::UseProtocolCachePolicy,
        double timeoutInterval = kDefaultTimeoutInterval);

    const std::string& url() const { return m_url; }
    void setUrl(std::string url) { m_url = std::move(url); }
    // "GET" unless set.
    const std::string& httpMethod() const { return m_method; }
    void setHttpMethod(std::string method) { m_method = std::move(method); }
    const Data& httpBody() const { return m_body; }
    void setHttpBody(Data body) { m_body = std::move(body); }
    UrlRequestCachePolicy cachePolicy() const { return m_cachePolicy; }
    void setCachePolicy(UrlRequestCachePolicy policy) { m_cachePolicy = policy; }
    double timeoutInterval() const { return m_timeout; }
    void setTimeoutInterval(double seconds) { m_timeout = seconds; }

    const HttpHeaderFields& allHttpHeaderFields() const { return m_headers; }
    std::optional<std::string> valueForHttpHeaderField(const std::string& name) const { return m_headers.value(name); }
    void setValueForHttpHeaderField(const std::string& value, const std::string& name) { m_headers.set(name, value); }
    void addValueForHttpHeaderField(const std::string& value, const std::string& name) { m_headers.add(name, value); }

    // The cookies sent and stored for this request; none means the shared storage.
    const std::shared_ptr<HttpCookieStorage>& cookieStorage() const { return m_cookieStorage; }
    void setCookieStorage(std::shared_ptr<HttpCookieStorage> storage) { m_cookieStorage = std::move(storage); }
    bool httpShouldHandleCookies() const { return m_handleCookies; }
    void setHttpShouldHandleCookies(bool value) { m_handleCookies = value; }

private:
    std::string m_url;
    std::string m_method = "GET";
    Data m_body;
    UrlRequestCachePolicy m_cachePolicy = UrlRequestCachePolicy::UseProtocolCachePolicy;
    double m_timeout = kDefaultTimeoutInterval;
    HttpHeaderFields m_headers;
    std::shared_ptr<HttpCookieStorage> m_cookieStorage;
    bool m_handleCookies = true;
};

// The answer's status line and header fields.
struct HttpUrlResponse {
    std::string url;
    long statusCode = 0;
    HttpHeaderFields headerFields;

    bool isSuccess() const { return statusCode >= 200 && statusCode < 300; }
};

}
