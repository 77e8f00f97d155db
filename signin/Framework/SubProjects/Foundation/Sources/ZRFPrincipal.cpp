/*
 * Keeps a user name and a realm under one recursive lock and derives from them a joined text,
 * which stays cached until either part changes. All changes after construction go through the two
 * part setters: they turn empty text into none and drop the cache. The text setter splits its
 * input and hands the pieces to them, and the factories and the decoder fill a fresh object the
 * same way.
 */
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFPrincipal.h"

#include <functional>

namespace {

std::optional<std::string> nonEmpty(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return std::nullopt;
    return text;
}

}

ZRFPrincipal::ZRFPrincipal(const ZRFPrincipal& other)
{
    // Only the source needs locking, as no other thread can see the object under construction. The
    // cached text is not copied; the copy builds its own when first asked.
    std::lock_guard lock(other.m_lock);
    m_userName = other.m_userName;
    m_realm = other.m_realm;
}

std::shared_ptr<ZRFPrincipal> ZRFPrincipal::principalWithUserNameRealm(
    const std::optional<std::string>& userName, const std::optional<std::string>& realm)
{
    auto principal = std::make_shared<ZRFPrincipal>();
    principal->setUserName(userName);
    principal->setRealm(realm);
    return principal;
}

std::shared_ptr<ZRFPrincipal> ZRFPrincipal::principalWithPrincipalString(const std::optional<std::string>& text)
{
    auto principal = std::make_shared<ZRFPrincipal>();
    principal->setPrincipalString(text);
    return principal;
}

std::string ZRFPrincipal::escapedUserName(const std::string& userName)
{
    std::string text = userName;
    // Once "@" is replaced, the escaped name cannot be mistaken for the separator that
    // principalString puts before the realm. The realm itself is joined unescaped.
    for (char& c : text) {
        if (c == ' ')
            c = '#';
        else if (c == '@')
            c = '%';
    }
    return text;
}

std::string ZRFPrincipal::unescapedUserName(const std::string& text)
{
    std::string name = text;
    for (char& c : name) {
        if (c == '#')
            c = ' ';
        else if (c == '%')
            c = '@';
    }
    return name;
}

std::optional<std::string> ZRFPrincipal::userName() const
{
    std::lock_guard lock(m_lock);
    return m_userName;
}

void ZRFPrincipal::setUserName(const std::optional<std::string>& userName)
{
    // The lock has to be recursive: setPrincipalString already holds it when it calls this, and
    // releaseCaches takes it again below.
    std::lock_guard lock(m_lock);
    auto value = nonEmpty(userName);
    // Compared after normalising, so setting "" on a principal without a name is no change and
    // keeps the cache.
    if (value == m_userName)
        return;
    m_userName = value;
    releaseCaches();
}

std::optional<std::string> ZRFPrincipal::realm() const
{
    std::lock_guard lock(m_lock);
    return m_realm;
}

void ZRFPrincipal::setRealm(const std::optional<std::string>& realm)
{
    std::lock_guard lock(m_lock);
    auto value = nonEmpty(realm);
    if (value == m_realm)
        return;
    m_realm = value;
    releaseCaches();
}

void ZRFPrincipal::releaseCaches()
{
    std::lock_guard lock(m_lock);
    m_principalString.reset();
}

std::optional<std::string> ZRFPrincipal::principalString() const
{
    std::lock_guard lock(m_lock);
    // Built on first request and kept: the name "a b" in realm "EX" gives "a#b@EX". With a part
    // missing the cache stays empty and none is returned.
    if (!m_principalString && m_userName && m_realm)
        m_principalString = escapedUserName(*m_userName) + "@" + *m_realm;
    return m_principalString;
}

void ZRFPrincipal::setPrincipalString(const std::optional<std::string>& text)
{
    std::lock_guard lock(m_lock);
    if (!text) {
        setUserName(std::nullopt);
        setRealm(std::nullopt);
        return;
    }
    // This is more than a shortcut. A principal named "a#b" already has the text "a#b@EX";
    // splitting that text again would unescape the name to "a b" and change the user.
    if (*text == principalString())
        return;
    auto at = text->find('@');
    // Both parts are checked before either is set, so a refused text such as "a@b@EX" leaves the
    // old name and realm whole.
    if (at == std::string::npos || text->find('@', at + 1) != std::string::npos)
        return;
    // Only the name is unescaped. An empty side counts as none: "@EX" clears the name and sets the
    // realm.
    setUserName(unescapedUserName(text->substr(0, at)));
    setRealm(text->substr(at + 1));
}

std::string ZRFPrincipal::description() const
{
    std::lock_guard lock(m_lock);
    if (auto text = principalString())
        return *text;
    // Reached only when a part is missing; the name "a b" without a realm reads "a#b@<NULL>".
    return (m_userName ? escapedUserName(*m_userName) : "<NULL>") + "@" + (m_realm ? *m_realm : "<NULL>");
}

bool ZRFPrincipal::isEqual(const ZRFPrincipal* other) const
{
    // Identity comes first, so even an incomplete principal equals itself.
    if (other == this)
        return true;
    if (!other)
        return false;
    // The accessors lock and release one at a time, so the two objects' locks are never held
    // together and two threads comparing the same pair in opposite order cannot deadlock.
    auto name = userName();
    auto realmName = realm();
    // Like the principal text, a principal without both parts equals no other.
    if (!name || !realmName)
        return false;
    return name == other->userName() && realmName == other->realm();
}

size_t ZRFPrincipal::hash() const
{
    std::lock_guard lock(m_lock);
    // Uses the same two fields as isEqual, so equal principals hash alike. A missing part hashes
    // as empty text.
    size_t seed = std::hash<std::string>()(m_userName.value_or(""));
    return seed ^ (std::hash<std::string>()(m_realm.value_or("")) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

std::shared_ptr<ZRFPrincipal> ZRFPrincipal::copy() const
{
    return std::make_shared<ZRFPrincipal>(*this);
}

vyra::Dictionary ZRFPrincipal::encodeWithCoder() const
{
    std::lock_guard lock(m_lock);
    vyra::Dictionary archive;
    if (m_userName)
        archive[kArchiveNameKey] = vyra::Value(*m_userName);
    if (m_realm)
        archive[kArchiveRealmKey] = vyra::Value(*m_realm);
    return archive;
}

std::shared_ptr<ZRFPrincipal> ZRFPrincipal::initWithCoder(const vyra::Dictionary& archive)
{
    // A missing key and a value that is not a string both count as an absent part, so decoding
    // always yields a principal, perhaps an incomplete one.
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto found = archive.find(key);
        if (found == archive.end() || !found->second.isString())
            return std::nullopt;
        return found->second.string();
    };
    return principalWithUserNameRealm(text(kArchiveNameKey), text(kArchiveRealmKey));
}
