/*
 * Gives typed access to a dictionary that serves both as an item to store and as a search query.
 * The protected helpers turn a missing entry into nullopt, false or 0, so the getters built on
 * them need no check of their own. Setters that take an optional leave the entry alone on nullopt,
 * apart from setAccessGroup(), which erases it. Setters for flags and numbers always write. Query
 * options lie beside the attributes until itemAttributes() separates them for a call to the store.
 */
#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// A typed record of secret item store attributes and query options, kept in one dictionary keyed by the store's
// names (and the option names below).
class ZRMKeychainItemInfo {
public:
    // Entries that are not attributes of the store's own.
    static constexpr const char* kCreationDateKey = "creationDate";
    // This entry and the ones down to kPermanentKey are not removed by itemAttributes(), so they
    // are passed to the store with the rest when set.
    static constexpr const char* kModificationDateKey = "modificationDate";
    static constexpr const char* kDescriptionKey = "description";
    static constexpr const char* kCommentKey = "comment";
    static constexpr const char* kCreatorKey = "creator";
    static constexpr const char* kTypeKey = "type";
    static constexpr const char* kInvisibleKey = "invisible";
    static constexpr const char* kNegativeKey = "negative";
    static constexpr const char* kPermanentKey = "permanent";
    // Query options, never stored with an item.
    static constexpr const char* kReturnDataKey = "returnData";
    static constexpr const char* kReturnAttributesKey = "returnAttributes";
    static constexpr const char* kReturnRefKey = "returnRef";
    static constexpr const char* kReturnPersistentRefKey = "returnPersistentRef";
    // Holds either an integer or the text kMatchLimitAll, and readers must handle both forms as
    // returnLimit() does.
    static constexpr const char* kMatchLimitKey = "matchLimit";
    static constexpr const char* kMatchLimitAll = "all";
    // What returnLimit() reads for the all-matches limit.
    static constexpr uint32_t kReturnLimitAll = 0xFFFFFFFFu;

    ZRMKeychainItemInfo() = default;
    // The dictionary is taken by value and moved in, so passing a temporary costs no copy, and an
    // lvalue stays untouched.
    explicit ZRMKeychainItemInfo(vyra::Dictionary attributes)
        : m_attributeDictionary(std::move(attributes))
    {
    }
    // Virtual because the class can be a base: copy() is virtual too and hands out subclasses
    // through a base pointer.
    virtual ~ZRMKeychainItemInfo() = default;

    static std::shared_ptr<ZRMKeychainItemInfo> keychainItemInfo();
    static std::shared_ptr<ZRMKeychainItemInfo> keychainItemInfoWithAttributes(const vyra::Dictionary* attributes);
    // A new record of the same kind over a copy of the dictionary.
    virtual std::shared_ptr<ZRMKeychainItemInfo> copy() const;

    // The reference shows the live dictionary, query options included, and is valid only as long
    // as the record.
    const vyra::Dictionary& attributes() const { return m_attributeDictionary; }
    // Writing through this reference bypasses the typed setters. A value of the wrong type is
    // accepted here, but text() and bytes() will then report the entry as missing.
    vyra::Dictionary& attributeDictionary() { return m_attributeDictionary; }
    // Replaces the whole state, so limits and return flags set earlier are lost unless the new
    // dictionary carries them.
    void setAttributeDictionary(vyra::Dictionary attributes) { m_attributeDictionary = std::move(attributes); }
    // The entries that describe items, without the query options.
    vyra::Dictionary itemAttributes() const;

    std::optional<std::string> classCode() const { return text(kClassKey()); }
    void setClassCode(const std::optional<std::string>& value) { setIgnoringNone(kClassKey(), value); }
    std::optional<std::string> accessGroup() const;
    void setAccessGroup(const std::optional<std::string>& group);
    std::optional<vyra::Date> creationDate() const;
    void setCreationDate(const std::optional<vyra::Date>& date);
    std::optional<vyra::Date> modificationDate() const;
    void setModificationDate(const std::optional<vyra::Date>& date);
    std::optional<std::string> description() const { return text(kDescriptionKey); }
    void setDescription(const std::optional<std::string>& value) { setIgnoringNone(kDescriptionKey, value); }
    std::optional<std::string> comment() const { return text(kCommentKey); }
    void setComment(const std::optional<std::string>& value) { setIgnoringNone(kCommentKey, value); }
    uint32_t creator() const { return unsignedValue(kCreatorKey); }
    // Widening to int64_t keeps large values positive: 0xFFFFFFFF is stored as 4294967295, and the
    // cast in unsignedValue() brings back the same 32 bits.
    void setCreator(uint32_t value) { m_attributeDictionary[kCreatorKey] = vyra::Value(int64_t(value)); }
    uint32_t type() const { return unsignedValue(kTypeKey); }
    void setType(uint32_t value) { m_attributeDictionary[kTypeKey] = vyra::Value(int64_t(value)); }
    std::optional<std::string> label() const;
    void setLabel(const std::optional<std::string>& value);
    bool isInvisible() const { return flag(kInvisibleKey); }
    // False is written as an entry, not erased. The getter reads false in both cases, but a
    // written false stays in itemAttributes() and goes to the store, while an unset flag does not.
    void setIsInvisible(bool value) { m_attributeDictionary[kInvisibleKey] = vyra::Value(value); }
    bool isNegative() const { return flag(kNegativeKey); }
    void setIsNegative(bool value) { m_attributeDictionary[kNegativeKey] = vyra::Value(value); }
    bool isPermanent() const { return flag(kPermanentKey); }
    void setIsPermanent(bool value) { m_attributeDictionary[kPermanentKey] = vyra::Value(value); }
    std::optional<std::string> keyType() const;
    void setKeyType(const std::optional<std::string>& value);
    std::optional<vyra::Data> applicationTag() const;
    void setApplicationTag(const std::optional<vyra::Data>& tag);
    std::optional<std::string> applicationTagString() const;
    void setApplicationTagString(const std::optional<std::string>& tag);
    std::optional<std::string> account() const;
    void setAccount(const std::optional<std::string>& value);
    std::optional<std::string> service() const;
    void setService(const std::optional<std::string>& value);
    // Bytes, or a text that others stored.
    vyra::Value generic() const;
    void setGeneric(const std::optional<vyra::Data>& value);
    std::optional<std::string> genericString() const;
    void setGenericString(const std::optional<std::string>& value);
    // A certificate item's certificate (DER).
    std::optional<vyra::Data> valueRef() const;
    void setValueRef(const std::optional<vyra::Data>& certificate);
    std::optional<vyra::Data> valueData() const;
    void setValueData(const std::optional<vyra::Data>& data);
    std::optional<vyra::Data> valuePersistentRef() const;
    void setValuePersistentRef(const std::optional<vyra::Data>& reference);
    bool returnData() const { return flag(kReturnDataKey); }
    // These return flags steer a search only: searchItemWithInfo() copies them into the store's
    // ReturnOptions, and itemAttributes() drops them.
    void setReturnData(bool value) { m_attributeDictionary[kReturnDataKey] = vyra::Value(value); }
    bool returnAttributes() const { return flag(kReturnAttributesKey); }
    // Setting false has no effect on ZRMKeychainManager::searchItemWithInfo(), which turns this
    // flag on before it reads the options.
    void setReturnAttributes(bool value) { m_attributeDictionary[kReturnAttributesKey] = vyra::Value(value); }
    bool returnRef() const { return flag(kReturnRefKey); }
    void setReturnRef(bool value) { m_attributeDictionary[kReturnRefKey] = vyra::Value(value); }
    bool returnPersistentRef() const { return flag(kReturnPersistentRefKey); }
    void setReturnPersistentRef(bool value) { m_attributeDictionary[kReturnPersistentRefKey] = vyra::Value(value); }
    // 1 when missing; kReturnLimitAll for all matches.
    uint32_t returnLimit() const;
    void setReturnLimit(uint32_t limit);

protected:
    // A function defined in the .cpp file, so that this header does not have to include the secret
    // item store's header.
    static const char* kClassKey();
    std::optional<std::string> text(const char* key) const;
    std::optional<vyra::Data> bytes(const char* key) const;
    bool flag(const char* key) const;
    uint32_t unsignedValue(const char* key) const;
    // The two overloads differ only in the optional's type, so the argument has to be a typed
    // optional; a bare std::nullopt would be ambiguous.
    void setIgnoringNone(const char* key, const std::optional<std::string>& value);
    void setIgnoringNone(const char* key, const std::optional<vyra::Data>& value);

    // The record's whole state. Nothing is cached beside it, so copying this dictionary copies the
    // record in full.
    vyra::Dictionary m_attributeDictionary;
};
