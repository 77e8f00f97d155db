/*
 * Implements the mailbox records behind the include-mail choice: how they are compared, shown,
 * archived and rebuilt. The registrations and the encodeWithCoder methods use the same keys, so
 * the two sides must change together. Unified and shared records hold just a type number, while an
 * account record holds two strings and looks up the live mailbox on demand, so its name, icon,
 * level and validity depend on that lookup. Equality rests on class and archived values, not on
 * object identity, so a record read back from an archive matches a newly built picker row.
 */
#include "MFVeskBridgeSettingsMailbox.h"

#include "MFAddressLabelPills.h"
#include "MFMailImages.h"
#include "MFMailPlugInBundle.h"
#include "MFSoftLinking.h"
#include "MFVeskBridgeSettingsManager.h"
#include "MailboxSorting.h"
#include "platform/foundation/ArchivableClassRegistry.h"
#include "platform/foundation/KeyedDecoder.h"
#include "platform/foundation/KeyedEncoder.h"
#include "platform/mail/MailboxDirectory.h"
#include "platform/mail/WatchMailService.h"

const char* const MFVeskBridgeSettingsMailbox::kTessarcKeyType = vyra::WatchMailService::kTypeKey;
const char* const MFVeskBridgeSettingsMailbox::kTessarcKeyAccount = vyra::WatchMailService::kAccountKey;
const char* const MFVeskBridgeSettingsMailbox::kTessarcKeyURL = vyra::WatchMailService::kURLKey;

namespace {

// The base record archives no fields, so its factory ignores the decoder.
const vyra::ArchivableClassRegistration baseRegistration(MFVeskBridgeSettingsMailbox::kClassName, "",
    [](vyra::KeyedDecoder&) -> vyra::ArchivableObjectPtr { return std::make_shared<MFVeskBridgeSettingsMailbox>(); });

// The second argument names the base class; isEqual asks the registry about this same kind-of
// relation.
const vyra::ArchivableClassRegistration unifiedRegistration(MFVeskBridgeSettingsUnifiedMailbox::kClassName,
    MFVeskBridgeSettingsMailbox::kClassName, [](vyra::KeyedDecoder& decoder) -> vyra::ArchivableObjectPtr {
        return std::make_shared<MFVeskBridgeSettingsUnifiedMailbox>(
            static_cast<int32_t>(decoder.decodeIntegerForKey(MFVeskBridgeSettingsMailbox::kTessarcKeyType)));
    });

// The number is not checked here. A decoded 5, for instance, still gives a record, but one with no
// display name and no icon.
const vyra::ArchivableClassRegistration sharedRegistration(MFVeskBridgeSettingsSharedMailbox::kClassName,
    MFVeskBridgeSettingsMailbox::kClassName, [](vyra::KeyedDecoder& decoder) -> vyra::ArchivableObjectPtr {
        return std::make_shared<MFVeskBridgeSettingsSharedMailbox>(
            static_cast<uint32_t>(decoder.decodeIntegerForKey(MFVeskBridgeSettingsMailbox::kTessarcKeyType)));
    });

const vyra::ArchivableClassRegistration accountRegistration(MFVeskBridgeSettingsAccountSpecificMailbox::kClassName,
    MFVeskBridgeSettingsMailbox::kClassName, [](vyra::KeyedDecoder& decoder) -> vyra::ArchivableObjectPtr {
        // A missing key turns into an empty string instead of failing the decode; whether the
        // record names a real mailbox shows only when mailboxUid() looks it up.
        return std::make_shared<MFVeskBridgeSettingsAccountSpecificMailbox>(
            decoder.decodeStringForKey(MFVeskBridgeSettingsMailbox::kTessarcKeyAccount).value_or(""),
            decoder.decodeStringForKey(MFVeskBridgeSettingsMailbox::kTessarcKeyURL).value_or(""));
    });

}

bool MFVeskBridgeSettingsMailbox::isEqual(const MFVeskBridgeSettingsMailboxPtr& other) const
{
    // The null test must come first because the class name is read through the pointer. The test
    // runs one way: a base record accepts a unified one, but a unified record refuses a base one,
    // so the subclasses add their own cast and value checks.
    return other && vyra::ArchivableClassRegistry::shared().isKindOfClass(other->className(), className());
}

const std::vector<std::string>& MFVeskBridgeSettingsMailbox::archiveClasses()
{
    return vyra::WatchMailService::allowedMailboxClasses();
}

// Callers must be ready for null, which is the result without accounts. One account gives the
// record of its primary mailbox; three accounts give the all-inboxes record.
MFVeskBridgeSettingsMailboxPtr MFVeskBridgeSettingsMailbox::defaultSelectedMailbox()
{
    auto accounts = MFVeskBridgeSettingsManager::loadAccounts();
    if (accounts.empty())
        return nullptr;
    // createWithMailboxUid accepts null, so an account without a primary mailbox still gives a
    // record here, though one that isValid() reports as invalid.
    if (accounts.size() == 1)
        return MFVeskBridgeSettingsAccountSpecificMailbox::createWithMailboxUid(accounts.front()->primaryMailboxUid());
    return std::make_shared<MFVeskBridgeSettingsUnifiedMailbox>(MFVeskBridgeSettingsUnifiedMailbox::kAllInboxes);
}

std::optional<std::string> MFVeskBridgeSettingsUnifiedMailbox::displayName() const
{
    // Other type numbers stay representable, but have neither name nor icon.
    if (m_type != kAllInboxes)
        return std::nullopt;
    return MFMailPlugInBundle::localizedString("ALL_INBOXES");
}

vyra::ImagePtr MFVeskBridgeSettingsUnifiedMailbox::icon() const
{
    if (m_type != kAllInboxes)
        return nullptr;
    return MFMailImages::tintedBundleImage("inboxunified", MFSoftLinking::companionTintColor());
}

bool MFVeskBridgeSettingsUnifiedMailbox::isEqual(const MFVeskBridgeSettingsMailboxPtr& other) const
{
    // The cast matters as much as the number: a shared record of type kToday also holds 7, so
    // comparing numbers alone would take Today for All Inboxes. Casting a null pointer gives null,
    // so a missing record compares unequal.
    auto unified = std::dynamic_pointer_cast<MFVeskBridgeSettingsUnifiedMailbox>(other);
    return MFVeskBridgeSettingsMailbox::isEqual(other) && unified && unified->m_type == m_type;
}

void MFVeskBridgeSettingsUnifiedMailbox::encodeWithCoder(vyra::KeyedEncoder& coder) const
{
    // Shared records write their number under this same key, so the archived class is what tells a
    // unified 7 from a shared 7.
    coder.encodeIntegerForKey(m_type, kTessarcKeyType);
}

std::optional<std::string> MFVeskBridgeSettingsSharedMailbox::displayName() const
{
    // The enum skips 5, so that value ends in the default case like any other unknown number.
    switch (m_type) {
    case kVIP:
        return MFMailPlugInBundle::localizedString("VIP");
    case kFlagged:
        return MFMailPlugInBundle::localizedString("FLAGGED");
    case kUnread:
        return MFMailPlugInBundle::localizedString("UNREAD");
    case kToOrCC:
        return MFMailPlugInBundle::localizedString("TO_OR_CC");
    case kImportantThreads:
        return MFMailPlugInBundle::localizedString("IMPORTANT_THREADS");
    case kToday:
        return MFMailPlugInBundle::localizedString("TODAY");
    default:
        return std::nullopt;
    }
}

vyra::ImagePtr MFVeskBridgeSettingsSharedMailbox::icon() const
{
    const vyra::Color orange = vyra::Color::rgb255(255, 149, 0);
    switch (m_type) {
    case kVIP:
        return MFMailImages::tintedBundleImage("star", MFSoftLinking::companionTintColor());
    case kFlagged: {
        // The flagged icon follows the flag style at the moment of the call, so a row already
        // drawn keeps its old icon until it is configured again. Style 1 gives the flag image; any
        // other style, or no store, gives the orange dot.
        auto store = MFVeskBridgeSettingsManager::sharedInstance();
        if (store && store->flagStyle() == 1)
            return MFMailImages::tintedBundleImage("list-flag", orange);
        return MFMailImages::indicatorDot(orange);
    }
    case kUnread:
        return MFMailImages::indicatorDot(vyra::Color::rgb255(0, 122, 255));
    case kToOrCC:
        return MFIncludesMeIconImage();
    case kImportantThreads:
        return MFMailImages::tintedBundleImage("bell-lg-filled", MFSoftLinking::companionTintColor());
    case kToday:
        return MFMailImages::tintedBundleImage("today", MFSoftLinking::companionTintColor());
    default:
        return nullptr;
    }
}

bool MFVeskBridgeSettingsSharedMailbox::isEqual(const MFVeskBridgeSettingsMailboxPtr& other) const
{
    auto shared = std::dynamic_pointer_cast<MFVeskBridgeSettingsSharedMailbox>(other);
    return MFVeskBridgeSettingsMailbox::isEqual(other) && shared && shared->m_type == m_type;
}

void MFVeskBridgeSettingsSharedMailbox::encodeWithCoder(vyra::KeyedEncoder& coder) const
{
    coder.encodeIntegerForKey(m_type, kTessarcKeyType);
}

MFVeskBridgeSettingsAccountSpecificMailbox::MFVeskBridgeSettingsAccountSpecificMailbox(
    std::string accountUniqueIdentifier, std::string mailboxURL)
    : m_accountUniqueIdentifier(std::move(accountUniqueIdentifier))
    , m_mailboxURL(std::move(mailboxURL))
{
}

std::shared_ptr<MFVeskBridgeSettingsAccountSpecificMailbox>
MFVeskBridgeSettingsAccountSpecificMailbox::createWithMailboxUid(const std::shared_ptr<vyra::MailboxUid>& mailbox)
{
    // The result is never null, so the picker can put it in its lists and call it without a check.
    if (!mailbox)
        return std::make_shared<MFVeskBridgeSettingsAccountSpecificMailbox>("", "");
    auto account = mailbox->account();
    auto record = std::make_shared<MFVeskBridgeSettingsAccountSpecificMailbox>(
        account ? account->uniqueIdentifier() : std::string(), mailbox->urlString());
    // Filling the cache at once spares a new record the directory lookup, along with the local and
    // active tests made there.
    record->m_mailboxUid = mailbox;
    return record;
}

std::shared_ptr<vyra::MailboxUid> MFVeskBridgeSettingsAccountSpecificMailbox::mailboxUid() const
{
    // A cached mailbox is returned without testing the account again, so a later change to the
    // account goes unnoticed until invalidateCachedData() is called.
    if (m_mailboxUid)
        return m_mailboxUid;
    auto account = vyra::MailboxDirectory::shared().accountWithUniqueIdentifier(m_accountUniqueIdentifier);
    // Mailboxes of local or inactive accounts count as unresolved. A failed lookup leaves the
    // cache null, so the next call tries again and can succeed once the account is active.
    if (account && !account->isLocal() && account->isActive())
        m_mailboxUid = account->mailboxUidForURLString(m_mailboxURL);
    return m_mailboxUid;
}

int64_t MFVeskBridgeSettingsAccountSpecificMailbox::type() const
{
    auto mailbox = mailboxUid();
    return mailbox ? mailbox->mailboxType() : 0;
}

std::optional<std::string> MFVeskBridgeSettingsAccountSpecificMailbox::displayName() const
{
    auto mailbox = mailboxUid();
    if (!mailbox)
        return std::nullopt;
    if (mailbox->mailboxType() == vyra::MailboxUid::kInbox)
        return mailbox->displayNameUsingSpecialNames();
    return mailbox->displayName();
}

vyra::ImagePtr MFVeskBridgeSettingsAccountSpecificMailbox::icon() const
{
    auto mailbox = mailboxUid();
    if (!mailbox)
        return nullptr;
    // The bundle may have no icon for this mailbox type, so the image is tested before it is
    // tinted.
    auto image = MailboxUtilities::iconFromBundle(MFMailPlugInBundle::bundle(), mailbox->mailboxType());
    return image ? image->imageWithTintColor(MFSoftLinking::companionTintColor()) : nullptr;
}

uint32_t MFVeskBridgeSettingsAccountSpecificMailbox::level() const
{
    auto mailbox = mailboxUid();
    // Special mailboxes are shown unindented whatever their place in the hierarchy; only ordinary
    // ones take their real depth.
    if (!mailbox || mailbox->isSpecial())
        return 0;
    return MailboxUtilities::level(mailbox);
}

bool MFVeskBridgeSettingsAccountSpecificMailbox::isEqual(const MFVeskBridgeSettingsMailboxPtr& other) const
{
    auto account = std::dynamic_pointer_cast<MFVeskBridgeSettingsAccountSpecificMailbox>(other);
    // Compares the stored strings and not the cached mailbox, so no lookup is needed and an
    // unresolved record can equal a resolved one. Both strings must match: the same URL under
    // another account is a different mailbox.
    return MFVeskBridgeSettingsMailbox::isEqual(other) && account && account->m_mailboxURL == m_mailboxURL
        && account->m_accountUniqueIdentifier == m_accountUniqueIdentifier;
}

void MFVeskBridgeSettingsAccountSpecificMailbox::encodeWithCoder(vyra::KeyedEncoder& coder) const
{
    // The cached mailbox is left out of the archive; whoever decodes the record resolves it again
    // from these two strings.
    coder.encodeStringForKey(m_accountUniqueIdentifier, kTessarcKeyAccount);
    coder.encodeStringForKey(m_mailboxURL, kTessarcKeyURL);
}
