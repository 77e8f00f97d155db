/*
 * Reads and writes a keychain record through one dictionary, m_attributeDictionary, which holds
 * item attributes and query options together. Getters look a key up and check or convert the
 * value, so a missing entry comes back as nullopt, an empty Value, false, 0 or a default. Setters
 * write straight into the dictionary, most of them through setIgnoringNone(). itemAttributes() is
 * the way out to the store: it hands over a copy with the query options taken off, while the
 * options themselves are read through their own getters.
 */
#include "signin/Mobile/Common/Sources/ZRMKeychainItemInfo.h"

#include "platform/security/SecretItemStore.h"

using vyra::SecretItemStore;
using vyra::Value;

std::shared_ptr<ZRMKeychainItemInfo> ZRMKeychainItemInfo::keychainItemInfo()
{
    return std::make_shared<ZRMKeychainItemInfo>();
}

// A null pointer gives a null record rather than an empty one, so callers can tell "no attributes"
// from "attributes with nothing in them". The dictionary is copied, and later changes to the
// caller's one do not reach the record.
std::shared_ptr<ZRMKeychainItemInfo> ZRMKeychainItemInfo::keychainItemInfoWithAttributes(
    const vyra::Dictionary* attributes)
{
    if (!attributes)
        return nullptr;
    return std::make_shared<ZRMKeychainItemInfo>(*attributes);
}

std::shared_ptr<ZRMKeychainItemInfo> ZRMKeychainItemInfo::copy() const
{
    // This makes a plain ZRMKeychainItemInfo, so a subclass has to override copy() to keep its own
    // kind.
    return std::make_shared<ZRMKeychainItemInfo>(m_attributeDictionary);
}

vyra::Dictionary ZRMKeychainItemInfo::itemAttributes() const
{
    // The options are erased from a copy, because the record still needs them: a search reads
    // returnLimit() and the return flags from it.
    auto attributes = m_attributeDictionary;
    for (auto* option :
        { kReturnDataKey, kReturnAttributesKey, kReturnRefKey, kReturnPersistentRefKey, kMatchLimitKey })
        attributes.erase(option);
    return attributes;
}

const char* ZRMKeychainItemInfo::kClassKey()
{
    return SecretItemStore::kClass;
}

// An entry of another type reads as nullopt, just like a missing one, so string() is reached only
// for a real string.
std::optional<std::string> ZRMKeychainItemInfo::text(const char* key) const
{
    auto found = m_attributeDictionary.find(key);
    if (found == m_attributeDictionary.end() || !found->second.isString())
        return std::nullopt;
    return found->second.string();
}

std::optional<vyra::Data> ZRMKeychainItemInfo::bytes(const char* key) const
{
    auto found = m_attributeDictionary.find(key);
    if (found == m_attributeDictionary.end() || !found->second.isData())
        return std::nullopt;
    return found->second.data();
}

// A missing entry counts as false. The value's type is not checked here; toBool() decides what a
// value that is not a bool means.
bool ZRMKeychainItemInfo::flag(const char* key) const
{
    auto found = m_attributeDictionary.find(key);
    return found != m_attributeDictionary.end() && found->second.toBool();
}

uint32_t ZRMKeychainItemInfo::unsignedValue(const char* key) const
{
    auto found = m_attributeDictionary.find(key);
    // A missing entry and a stored 0 both read as 0, so callers cannot tell them apart.
    return found == m_attributeDictionary.end() ? 0 : uint32_t(found->second.toInteger());
}

// With nullopt the entry keeps its earlier value, so this cannot be used to clear an attribute.
void ZRMKeychainItemInfo::setIgnoringNone(const char* key, const std::optional<std::string>& value)
{
    if (value)
        m_attributeDictionary[key] = Value(*value);
}

void ZRMKeychainItemInfo::setIgnoringNone(const char* key, const std::optional<vyra::Data>& value)
{
    if (value)
        m_attributeDictionary[key] = Value(*value);
}

std::optional<std::string> ZRMKeychainItemInfo::accessGroup() const
{
    return text(SecretItemStore::kAccessGroup);
}

void ZRMKeychainItemInfo::setAccessGroup(const std::optional<std::string>& group)
{
    // Unlike the other optional setters, nullopt removes the entry.
    // ZRMKeychainManager::storeItemWithInfo() depends on this to retry without any access group.
    if (!group) {
        m_attributeDictionary.erase(SecretItemStore::kAccessGroup);
        return;
    }
    m_attributeDictionary[SecretItemStore::kAccessGroup] = Value(*group);
}

std::optional<vyra::Date> ZRMKeychainItemInfo::creationDate() const
{
    auto found = m_attributeDictionary.find(kCreationDateKey);
    // The isDate() test has to come first, since the result of ifDate() is dereferenced below
    // without a check.
    if (found == m_attributeDictionary.end() || !found->second.isDate())
        return std::nullopt;
    return *found->second.ifDate();
}

void ZRMKeychainItemInfo::setCreationDate(const std::optional<vyra::Date>& date)
{
    if (date)
        m_attributeDictionary[kCreationDateKey] = Value(*date);
}

std::optional<vyra::Date> ZRMKeychainItemInfo::modificationDate() const
{
    auto found = m_attributeDictionary.find(kModificationDateKey);
    if (found == m_attributeDictionary.end() || !found->second.isDate())
        return std::nullopt;
    return *found->second.ifDate();
}

void ZRMKeychainItemInfo::setModificationDate(const std::optional<vyra::Date>& date)
{
    if (date)
        m_attributeDictionary[kModificationDateKey] = Value(*date);
}

std::optional<std::string> ZRMKeychainItemInfo::label() const
{
    return text(SecretItemStore::kLabel);
}

void ZRMKeychainItemInfo::setLabel(const std::optional<std::string>& value)
{
    setIgnoringNone(SecretItemStore::kLabel, value);
}

std::optional<std::string> ZRMKeychainItemInfo::keyType() const
{
    return text(SecretItemStore::kKeyType);
}

void ZRMKeychainItemInfo::setKeyType(const std::optional<std::string>& value)
{
    setIgnoringNone(SecretItemStore::kKeyType, value);
}

std::optional<vyra::Data> ZRMKeychainItemInfo::applicationTag() const
{
    return bytes(SecretItemStore::kApplicationTag);
}

void ZRMKeychainItemInfo::setApplicationTag(const std::optional<vyra::Data>& tag)
{
    setIgnoringNone(SecretItemStore::kApplicationTag, tag);
}

std::optional<std::string> ZRMKeychainItemInfo::applicationTagString() const
{
    auto tag = applicationTag();
    // Bytes become characters one for one, with no check of the encoding. The length comes from
    // the iterators, so a zero byte inside the tag is kept: 61 00 62 gives a string of three
    // characters.
    return tag ? std::optional<std::string>(std::string(tag->begin(), tag->end())) : std::nullopt;
}

void ZRMKeychainItemInfo::setApplicationTagString(const std::optional<std::string>& tag)
{
    if (tag)
        setApplicationTag(vyra::Data(tag->begin(), tag->end()));
}

std::optional<std::string> ZRMKeychainItemInfo::account() const
{
    return text(SecretItemStore::kAccount);
}

void ZRMKeychainItemInfo::setAccount(const std::optional<std::string>& value)
{
    setIgnoringNone(SecretItemStore::kAccount, value);
}

std::optional<std::string> ZRMKeychainItemInfo::service() const
{
    return text(SecretItemStore::kService);
}

void ZRMKeychainItemInfo::setService(const std::optional<std::string>& value)
{
    setIgnoringNone(SecretItemStore::kService, value);
}

// Returns the raw Value because the entry may be bytes or text; genericString() sorts out the two
// cases.
Value ZRMKeychainItemInfo::generic() const
{
    auto found = m_attributeDictionary.find(SecretItemStore::kGeneric);
    return found == m_attributeDictionary.end() ? Value() : found->second;
}

void ZRMKeychainItemInfo::setGeneric(const std::optional<vyra::Data>& value)
{
    setIgnoringNone(SecretItemStore::kGeneric, value);
}

std::optional<std::string> ZRMKeychainItemInfo::genericString() const
{
    auto value = generic();
    if (value.isString())
        return value.string();
    if (value.isData())
        return std::string(value.data().begin(), value.data().end());
    return std::nullopt;
}

// Text is stored as bytes, never as a string value, so after this call genericString() takes its
// isData() branch.
void ZRMKeychainItemInfo::setGenericString(const std::optional<std::string>& value)
{
    if (value)
        setGeneric(vyra::Data(value->begin(), value->end()));
}

std::optional<vyra::Data> ZRMKeychainItemInfo::valueRef() const
{
    return bytes(SecretItemStore::kValueRef);
}

void ZRMKeychainItemInfo::setValueRef(const std::optional<vyra::Data>& certificate)
{
    setIgnoringNone(SecretItemStore::kValueRef, certificate);
}

std::optional<vyra::Data> ZRMKeychainItemInfo::valueData() const
{
    return bytes(SecretItemStore::kData);
}

void ZRMKeychainItemInfo::setValueData(const std::optional<vyra::Data>& data)
{
    setIgnoringNone(SecretItemStore::kData, data);
}

std::optional<vyra::Data> ZRMKeychainItemInfo::valuePersistentRef() const
{
    return bytes(SecretItemStore::kPersistentRef);
}

void ZRMKeychainItemInfo::setValuePersistentRef(const std::optional<vyra::Data>& reference)
{
    setIgnoringNone(SecretItemStore::kPersistentRef, reference);
}

uint32_t ZRMKeychainItemInfo::returnLimit() const
{
    auto found = m_attributeDictionary.find(kMatchLimitKey);
    // The default of 1 is what makes a search without a set limit return a single record instead
    // of a list.
    if (found == m_attributeDictionary.end())
        return 1;
    // The all-matches limit is kept as text, so it must be recognised before toInteger() is tried
    // on it.
    if (found->second.isString() && found->second.string() == kMatchLimitAll)
        return kReturnLimitAll;
    return uint32_t(found->second.toInteger());
}

void ZRMKeychainItemInfo::setReturnLimit(uint32_t limit)
{
    // A limit of 1000 is stored as the integer 1000, while kReturnLimitAll is stored as the text
    // "all"; returnLimit() reverses both.
    m_attributeDictionary[kMatchLimitKey] = limit == kReturnLimitAll ? Value(kMatchLimitAll) : Value(int64_t(limit));
}
