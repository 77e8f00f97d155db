/*
 * Reads and writes the watch's mail settings through a preferences accessor that is opened on
 * demand and dropped when a watch unpairs. Public setters and the phone's change notifications
 * meet in the private write methods, which go through setValueForKey() to store the value,
 * optionally sync it and message the phone mail app. While the watch mirrors the phone, the
 * setters for flag style, delete confirmation and threading do nothing, and the notify methods
 * copy the phone's values instead. The cached account list serves to detect the step from one
 * account to several.
 */
#include "MFVeskBridgeSettingsManager.h"

#include "MFMailConstants.h"
#include "MFSoftLinking.h"
#include "platform/foundation/ObjectArchiver.h"
#include "platform/mail/MailboxDirectory.h"
#include "platform/runtime/AppPreferencesChangedMessage.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/CompanionPaneController.h"
#include "platform/watch/PairedWatchRegistry.h"

namespace {

std::shared_ptr<MFVeskBridgeSettingsManager>& sharedStore()
{
    static std::shared_ptr<MFVeskBridgeSettingsManager> store;
    return store;
}

// Kept apart from the pointer so that a null store can also mean "asked, and not supported".
// Without it, an unsupported phone would be asked again on each call.
bool& sharedStoreDecided()
{
    static bool decided = false;
    return decided;
}

// Null when the key set could not be obtained, so callers test it before touching a key or a
// default.
const MFSoftLinking::WatchMailKeys* keys()
{
    const auto& loaded = MFSoftLinking::watchMailKeys();
    return loaded ? &*loaded : nullptr;
}

}

std::shared_ptr<MFVeskBridgeSettingsManager> MFVeskBridgeSettingsManager::sharedInstance()
{
    if (!sharedStoreDecided()) {
        sharedStoreDecided() = true;
        if (vyra::MailboxDirectory::shared().supportsCompanionWatch()) {
            sharedStore() = std::make_shared<MFVeskBridgeSettingsManager>();
            // Must follow make_shared: registerForUnpair() calls shared_from_this(), which has no
            // owner to find while the constructor is still running.
            sharedStore()->registerForUnpair();
        }
    }
    return sharedStore();
}

// Drops just this reference; anyone still holding the earlier store keeps it alive.
void MFVeskBridgeSettingsManager::resetSharedInstanceForTesting()
{
    sharedStore().reset();
    sharedStoreDecided() = false;
}

MFVeskBridgeSettingsManager::MFVeskBridgeSettingsManager()
    : m_activeAccounts(loadAccounts())
    , m_syncManager(vyra::WatchPrefsSyncManager::create())
{
}

void MFVeskBridgeSettingsManager::registerForUnpair()
{
    // The registry posts the unpair from its own queue while the main thread may be reading through the
    // accessor; dropping it on the main queue keeps every use of the accessor on one thread.
    std::weak_ptr<MFVeskBridgeSettingsManager> weakSelf
        = std::static_pointer_cast<MFVeskBridgeSettingsManager>(shared_from_this());
    m_unpairObservation = vyra::EventCenter::defaultCenter().observe(
        vyra::PairedWatchRegistry::kDeviceDidUnpairNotification,
        [weakSelf](const vyra::Notification&) {
            if (auto self = weakSelf.lock())
                self->m_domainAccessor.reset();
        },
        nullptr, vyra::TaskQueues::main());
}

// Builds a new list on each call and leaves the cached member alone, so callers can compare the
// two.
std::vector<vyra::MailAccountPtr> MFVeskBridgeSettingsManager::loadAccounts()
{
    std::vector<vyra::MailAccountPtr> accounts;
    for (const auto& account : vyra::MailboxDirectory::shared().activeAccounts()) {
        if (!account->isLocal())
            accounts.push_back(account);
    }
    return accounts;
}

// Asked on each call rather than cached, so a change of the mirror setting takes effect at the
// next read or write.
bool MFVeskBridgeSettingsManager::mirrorSettingsFromCompanion() const
{
    return vyra::CompanionPaneController::mirrorSettingForApplication(vyra::MailboxDirectory::kPhoneMailAppIdentifier)
        == vyra::CompanionPaneController::MirrorSetting::MirrorPhone;
}

// May return null, when syncing is unavailable or no accessor could be created. Null is not
// remembered as a final answer, so a later call tries again.
vyra::WatchPrefsDomainAccessorPtr MFVeskBridgeSettingsManager::domainAccessor()
{
    if (!m_domainAccessor && MFSoftLinking::hasWatchPrefsSync())
        m_domainAccessor = vyra::WatchPrefsDomainAccessor::createForActiveWatch(kVeskMailBridgeSettingsDomain);
    return m_domainAccessor;
}

// Synchronizes before reading to pick up changes made outside this process. Without an accessor
// the result is a default Value, so callers check the type before converting.
vyra::Value MFVeskBridgeSettingsManager::getValueForKey(const std::string& key)
{
    auto accessor = domainAccessor();
    if (!accessor)
        return {};
    (void)accessor->synchronize();
    return accessor->objectForKey(key);
}

void MFVeskBridgeSettingsManager::setValueForKey(const vyra::Value& value, const std::string& key, bool syncWithClient)
{
    // The value is stored and flushed before the sync and the message, so whoever reacts to either
    // can already read the new value.
    if (auto accessor = domainAccessor()) {
        (void)accessor->setObjectForKey(value, key);
        (void)accessor->synchronize();
        if (syncWithClient)
            (void)m_syncManager->synchronizeVeskDomain(kVeskMailBridgeSettingsDomain, { key });
    }
    // Inside the phone mail app itself the message is skipped, since the app would be telling
    // itself.
    if (!vyra::MailboxDirectory::isRunningInPhoneMailApp())
        vyra::AppPreferencesChangedMessage::send(vyra::MailboxDirectory::kPhoneMailAppIdentifier, key);
}

// Reading can write: each rejected value is replaced in the store by the default, which also
// messages the phone mail app. Be careful about calling this from code that reacts to that
// message.
MFVeskBridgeSettingsMailboxPtr MFVeskBridgeSettingsManager::includeMailMailbox()
{
    vyra::Value stored = getValueForKey(kIncludeMailKey);
    if (!stored.isData())
        return storeDefaultMailbox();
    // Only the mailbox records may come out of the archive: a crafted value naming any other registered
    // class counts as unreadable.
    auto decoded
        = vyra::ObjectArchiver::unarchivedObjectOfClasses(MFVeskBridgeSettingsMailbox::archiveClasses(), stored.data());
    auto mailbox = decoded ? std::dynamic_pointer_cast<MFVeskBridgeSettingsMailbox>(*decoded) : nullptr;
    // The class name test turns away a plain base record, which decodes properly but is none of
    // the concrete mailbox kinds.
    if (!mailbox || !mailbox->isValid() || mailbox->className() == MFVeskBridgeSettingsMailbox::kClassName)
        return storeDefaultMailbox();
    // A unified mailbox needs at least two accounts. If the stored choice is all inboxes and one
    // of two accounts is removed, the next read returns the default. The count comes from the
    // directory, since the cached list may be behind.
    if (std::dynamic_pointer_cast<MFVeskBridgeSettingsUnifiedMailbox>(mailbox) && loadAccounts().size() <= 1)
        return storeDefaultMailbox();
    return mailbox;
}

// Returns the default even if it could not be archived, so callers get a usable choice either way.
MFVeskBridgeSettingsMailboxPtr MFVeskBridgeSettingsManager::storeDefaultMailbox()
{
    auto mailbox = MFVeskBridgeSettingsMailbox::defaultSelectedMailbox();
    writeIncludeMailMailbox(mailbox);
    return mailbox;
}

void MFVeskBridgeSettingsManager::setIncludeMailMailbox(const MFVeskBridgeSettingsMailboxPtr& mailbox)
{
    writeIncludeMailMailbox(mailbox);
}

void MFVeskBridgeSettingsManager::writeIncludeMailMailbox(const MFVeskBridgeSettingsMailboxPtr& mailbox)
{
    auto archive = vyra::ObjectArchiver::archivedDataWithRootObject(mailbox);
    // On an archiving failure the earlier stored choice stays and no message is sent.
    if (!archive)
        return;
    // The phone mail app, told by the message, carries the choice to the watch.
    setValueForKey(vyra::Value(*archive), kIncludeMailKey, false);
}

// Yields 0 without the key set; with it, a stored value that is not an integer gives the default
// from that set.
uint32_t MFVeskBridgeSettingsManager::linesOfPreview()
{
    auto* k = keys();
    if (!k)
        return 0;
    vyra::Value stored = getValueForKey(k->linesOfPreviewKey);
    return stored.isInteger() ? static_cast<uint32_t>(stored.toInteger()) : k->defaultLinesOfPreview;
}

// Has no mirror check, unlike the three setters below: this setting has no counterpart copied from
// the phone.
void MFVeskBridgeSettingsManager::setLinesOfPreview(uint32_t lines)
{
    if (auto* k = keys())
        setValueForKey(vyra::Value(static_cast<int64_t>(lines)), k->linesOfPreviewKey, true);
}

uint32_t MFVeskBridgeSettingsManager::flagStyle()
{
    auto* k = keys();
    if (!k)
        return 0;
    vyra::Value stored = getValueForKey(k->flagStyleKey);
    return stored.isInteger() ? static_cast<uint32_t>(stored.toInteger()) : k->defaultFlagStyle;
}

// A call while mirroring is dropped without an error, so a caller showing the setting should read
// it back.
void MFVeskBridgeSettingsManager::setFlagStyle(uint32_t style)
{
    if (!mirrorSettingsFromCompanion())
        writeFlagStyle(style);
}

// Skips the mirror check on purpose: the notify method calls it precisely while mirroring, when
// the public setter would refuse.
void MFVeskBridgeSettingsManager::writeFlagStyle(uint32_t style)
{
    if (auto* k = keys())
        setValueForKey(vyra::Value(static_cast<int64_t>(style)), k->flagStyleKey, true);
}

bool MFVeskBridgeSettingsManager::askBeforeDeleting()
{
    auto* k = keys();
    if (!k)
        return false;
    vyra::Value stored = getValueForKey(k->askBeforeDeletingKey);
    // The condition covers both type tests, since || binds tighter than ?:. Integers are accepted
    // as well as booleans, and any other type gives the default.
    return stored.isBool() || stored.isInteger() ? stored.toBool() : k->defaultAskBeforeDeleting;
}

void MFVeskBridgeSettingsManager::setAskBeforeDeleting(bool ask)
{
    if (!mirrorSettingsFromCompanion())
        writeAskBeforeDeleting(ask);
}

void MFVeskBridgeSettingsManager::writeAskBeforeDeleting(bool ask)
{
    if (auto* k = keys())
        setValueForKey(vyra::Value(ask), k->askBeforeDeletingKey, true);
}

bool MFVeskBridgeSettingsManager::organizeByThread()
{
    auto* k = keys();
    if (!k)
        return false;
    vyra::Value stored = getValueForKey(k->organizeByThreadKey);
    return stored.isBool() || stored.isInteger() ? stored.toBool() : k->defaultOrganizeByThread;
}

// Refused while mirroring, so that a local edit cannot drift from the phone's value.
void MFVeskBridgeSettingsManager::setOrganizeByThread(bool organize)
{
    if (!mirrorSettingsFromCompanion())
        writeOrganizeByThread(organize);
}

void MFVeskBridgeSettingsManager::writeOrganizeByThread(bool organize)
{
    if (auto* k = keys())
        setValueForKey(vyra::Value(organize), k->organizeByThreadKey, true);
}

// The directory must reload first, or loadAccounts() would copy its old list back into the cache.
void MFVeskBridgeSettingsManager::reloadCachedAccounts()
{
    vyra::MailboxDirectory::shared().reloadAccounts();
    m_activeAccounts = loadAccounts();
}

// An absent preference counts as the colour style: absent or equal to FlagStyleColor gives 0, any
// other string gives 1.
uint32_t MFVeskBridgeSettingsManager::teshMailFlagStyle()
{
    auto stored = vyra::MailboxDirectory::phoneMailPreferences()->stringForKey(FlagStyleKey);
    return !stored || *stored == FlagStyleColor ? 0 : 1;
}

bool MFVeskBridgeSettingsManager::teshMailAskBeforeDeleting()
{
    return vyra::MailboxDirectory::phoneMailPreferences()->boolForKey(ShowMessageDeleteConfirmationKey);
}

// The phone stores the opposite sense, so the value is inverted. A key that is absent or false
// means threading is on; just a key that is present and true turns it off.
bool MFVeskBridgeSettingsManager::teshMailOrganizeByThread()
{
    bool exists = false;
    bool disabled = vyra::MailboxDirectory::phoneMailPreferences()->boolForKey(DisableThreadingKey, &exists);
    return !(exists && disabled);
}

// Meant for when the mirror setting changes. Each call checks the setting itself, so nothing is
// copied after mirroring is switched off and the watch keeps its last values.
void MFVeskBridgeSettingsManager::notifyMirrorSettingsFromCompanionChanged()
{
    notifyTeshMailFlagStyleChanged();
    notifyTeshMailAskBeforeDeletingChanged();
    notifyTeshMailOrganizeByThreadChanged();
}

void MFVeskBridgeSettingsManager::notifyTeshMailFlagStyleChanged()
{
    if (mirrorSettingsFromCompanion())
        writeFlagStyle(teshMailFlagStyle());
}

void MFVeskBridgeSettingsManager::notifyTeshMailAskBeforeDeletingChanged()
{
    if (mirrorSettingsFromCompanion())
        writeAskBeforeDeleting(teshMailAskBeforeDeleting());
}

void MFVeskBridgeSettingsManager::notifyTeshMailOrganizeByThreadChanged()
{
    if (mirrorSettingsFromCompanion())
        writeOrganizeByThread(teshMailOrganizeByThread());
}

// Moves an inbox choice to all inboxes when one account becomes several: going from 1 to 2 does
// so, while 2 to 3 or 0 to 2 does not. The old count comes from the cache, so calling
// reloadCachedAccounts() just beforehand would hide the step.
void MFVeskBridgeSettingsManager::notifyTeshMailAccountsChanged()
{
    size_t oldCount = m_activeAccounts.size();
    // Updated before the early return, so the next notification compares against the present list.
    m_activeAccounts = loadAccounts();
    if (m_activeAccounts.size() <= 1 || oldCount != 1)
        return;
    auto current = std::dynamic_pointer_cast<MFVeskBridgeSettingsAccountSpecificMailbox>(includeMailMailbox());
    // A folder other than the inbox was a specific choice and stays. The cast gives null for other
    // mailbox kinds, which are left alone too.
    if (current && current->type() == vyra::MailboxUid::kInbox)
        writeIncludeMailMailbox(
            std::make_shared<MFVeskBridgeSettingsUnifiedMailbox>(MFVeskBridgeSettingsUnifiedMailbox::kAllInboxes));
}
