/*
 * Keeps header fields as an ordered list in which set() and add() leave at most one field per
 * name, so value() can stop at its first match.
 */
#include "platform/net/UrlRequest.h"

#include <algorithm>
#include <strings.h>

namespace vyra {

namespace {

bool sameName(const std::string& a, const std::string& b)
{
    // strcasecmp stops at a NUL byte; comparing sizes first keeps names that differ only after one
    // apart.
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

}

void HttpHeaderFields::set(const std::string& name, const std::string& value)
{
    // The field moves to the end of the order: setting A in [A, B] gives [B, A].
    remove(name);
    m_fields.emplace_back(name, value);
}

void HttpHeaderFields::add(const std::string& name, const std::string& value)
{
    for (auto& [fieldName, fieldValue] : m_fields) {
        if (sameName(fieldName, name)) {
            // The first spelling of the name stays.
            fieldValue += ", " + value;
            return;
        }
    }
    m_fields.emplace_back(name, value);
}

void HttpHeaderFields::remove(const std::string& name)
{
    std::erase_if(m_fields, [&](auto& field) { return sameName(field.first, name); });
}

std::optional<std::string> HttpHeaderFields::value(const std::string& name) const
{
    for (auto& [fieldName, fieldValue] : m_fields) {
        if (sameName(fieldName, name))
            return fieldValue;
    }
    return std::nullopt;
}

UrlRequest::UrlRequest(std::string url, UrlRequestCachePolicy cachePolicy, double timeoutInterval)
    : m_url(std::move(url))
    , m_cachePolicy(cachePolicy)
    , m_timeout(timeoutInterval)
{
}

}
