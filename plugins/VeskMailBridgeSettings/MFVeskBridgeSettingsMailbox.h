#pragma once

#include "platform/foundation/ArchivableObject.h"
#include "platform/ui/Image.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MFVeskBridgeSettingsMailbox;
using MFVeskBridgeSettingsMailboxPtr = std::shared_ptr<MFVeskBridgeSettingsMailbox>;

// A mailbox the watch's mail app can show: the include-mail choice and the rows of its pickers. Records are
// values; the include-mail archive holds one of the three subclasses as its root.
class MFVeskBridgeSettingsMailbox : public vyra::ArchivableObject {
public:
    static constexpr const char* kClassName = "MFVeskBridgeSettingsMailbox";
    // Keys of the archived records (the watch's mail app reads the same).
    static const char* const kTessarcKeyType;
    static const char* const kTessarcKeyAccount;
    static const char* const kTessarcKeyURL;

    std::string className() const override { return kClassName; }
    virtual std::optional<std::string> displayName() const { return std::nullopt; }
    virtual vyra::ImagePtr icon() const { return nullptr; }
    virtual uint32_t level() const { return 0; }
    virtual bool isValid() const { return true; }
    // The other record exists and is of this record's class (or a subclass of it).
    virtual bool isEqual(const MFVeskBridgeSettingsMailboxPtr& other) const;
    void encodeWithCoder(vyra::KeyedEncoder&) const override { }
    static bool supportsSecureCoding() { return true; }

    // The phone's only account's inbox, all inboxes with several accounts, none without an account.
    static MFVeskBridgeSettingsMailboxPtr defaultSelectedMailbox();
    // The four record classes, the only ones the include-mail archive may name.
    static const std::vector<std::string>& archiveClasses();
};

// The mailbox that gathers every account's inbox.
class MFVeskBridgeSettingsUnifiedMailbox : public MFVeskBridgeSettingsMailbox {
public:
    static constexpr const char* kClassName = "MFVeskBridgeSettingsUnifiedMailbox";
    static constexpr int32_t kAllInboxes = 7;

    explicit MFVeskBridgeSettingsUnifiedMailbox(int32_t type)
        : m_type(type)
    {
    }
    std::string className() const override { return kClassName; }
    int32_t type() const { return m_type; }
    std::optional<std::string> displayName() const override;
    vyra::ImagePtr icon() const override;
    bool isEqual(const MFVeskBridgeSettingsMailboxPtr& other) const override;
    void encodeWithCoder(vyra::KeyedEncoder&) const override;

private:
    int32_t m_type;
};

// One of the smart mailboxes that every account shares.
class MFVeskBridgeSettingsSharedMailbox : public MFVeskBridgeSettingsMailbox {
public:
    static constexpr const char* kClassName = "MFVeskBridgeSettingsSharedMailbox";
    enum Type : uint32_t { kVIP = 1, kFlagged = 2, kUnread = 3, kToOrCC = 4, kImportantThreads = 6, kToday = 7 };

    explicit MFVeskBridgeSettingsSharedMailbox(uint32_t type)
        : m_type(type)
    {
    }
    std::string className() const override { return kClassName; }
    uint32_t type() const { return m_type; }
    std::optional<std::string> displayName() const override;
    vyra::ImagePtr icon() const override;
    bool isEqual(const MFVeskBridgeSettingsMailboxPtr& other) const override;
    void encodeWithCoder(vyra::KeyedEncoder&) const override;

private:
    uint32_t m_type;
};

namespace vyra {
class MailboxUid;
}

// One mailbox of one account, named by the account's unique identifier and the mailbox URL; the mailbox itself
// is looked up when first needed and kept until invalidateCachedData().
class MFVeskBridgeSettingsAccountSpecificMailbox : public MFVeskBridgeSettingsMailbox {
public:
    static constexpr const char* kClassName = "MFVeskBridgeSettingsAccountSpecificMailbox";

    MFVeskBridgeSettingsAccountSpecificMailbox(std::string accountUniqueIdentifier, std::string mailboxURL);
    // A record of a mailbox of the directory (none gives an empty record that never resolves).
    static std::shared_ptr<MFVeskBridgeSettingsAccountSpecificMailbox> createWithMailboxUid(
        const std::shared_ptr<vyra::MailboxUid>& mailbox);

    std::string className() const override { return kClassName; }
    const std::string& accountUniqueIdentifier() const { return m_accountUniqueIdentifier; }
    const std::string& mailboxURL() const { return m_mailboxURL; }
    void invalidateCachedData() { m_mailboxUid.reset(); }
    // The kind of the resolved mailbox (0 when it does not resolve).
    int64_t type() const;
    std::shared_ptr<vyra::MailboxUid> mailboxUid() const;

    std::optional<std::string> displayName() const override;
    vyra::ImagePtr icon() const override;
    uint32_t level() const override;
    bool isValid() const override { return mailboxUid() != nullptr; }
    bool isEqual(const MFVeskBridgeSettingsMailboxPtr& other) const override;
    void encodeWithCoder(vyra::KeyedEncoder&) const override;

private:
    std::string m_accountUniqueIdentifier;
    std::string m_mailboxURL;
    mutable std::shared_ptr<vyra::MailboxUid> m_mailboxUid;
};
