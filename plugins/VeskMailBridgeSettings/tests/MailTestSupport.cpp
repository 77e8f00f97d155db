/*
 * Sets up the process-wide mail state that the settings tests share and gives them short ways to
 * fill and inspect it. The constructor points the singletons at the test's bundle and pairing
 * before a test body runs; the destructor lets queued work finish, then drops the settings manager
 * and the pairing provider. The value helpers go straight to the preference store, so a test can
 * check what the settings manager wrote without asking the manager.
 */
#include "MailTestSupport.h"

#include "MFMailHelpers.h"
#include "MFMailPlugInBundle.h"
#include "platform/alerts/AlertSettingsGateway.h"
#include "platform/mail/PhoneMailAppStandIn.h"
#include "platform/mail/WatchMailService.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/runtime/AppPreferencesChangedMessage.h"
#include "platform/system/InstalledAppDirectory.h"
#include "platform/ui/CompanionPaneController.h"
#include "platform/ui/SettingsPreferences.h"

namespace mailtest {

MailTest::MailTest()
{
    MFMailPlugInBundle::setBundle(vyra::ResourceBundle::bundleWithHostPath(VYRA_MAIL_BUNDLE_DIR));
    // The lambda reads m_pairingID at each call, so switchWatch takes effect without installing a
    // new provider. It holds a bare `this`, which is why the destructor has to remove it.
    vyra::WatchPrefsSync::setActiveWatchProvider([this] {
        return vyra::WatchPairing { m_pairingID, kStorePathPrefix + m_pairingID };
    });
    MFVeskBridgeSettingsManager::resetSharedInstanceForTesting();
    resetMailPreferenceCachesForTesting();
    vyra::MailboxDirectory::shared().reloadAccounts();
    (void)vyra::AlertSettingsGateway::shared().loadSections();
    // Cleared last, so pushes and messages set off by the setup are not counted by a test.
    clearLogs();
}

MailTest::~MailTest()
{
    vyra::PhoneMailAppStandIn::uninstall();
    // Queued work runs while the manager and the pairing provider are still in place; the lines
    // below take both away.
    environment.runUntilIdle();
    MFVeskBridgeSettingsManager::resetSharedInstanceForTesting();
    vyra::WatchPrefsSync::setActiveWatchProvider(nullptr);
    clearLogs();
}

void MailTest::clearLogs()
{
    vyra::WatchPrefsSync::clearPushLog();
    vyra::AppPreferencesChangedMessage::clearSentMessages();
    vyra::InstalledAppDirectory::clearOpenedURLs();
}

void MailTest::addAccount(const std::string& identifier, const std::string& name)
{
    // A failed ASSERT leaves this helper, not the calling test: the inbox is then not added, but
    // the test body goes on.
    auto added = vyra::MailboxDirectory::shared().addAccount(identifier, name, false, true);
    ASSERT_TRUE(added.ok()) << added.error().domain << " " << added.error().code << " " << added.error().description();
    addMailbox(identifier, "Inbox", vyra::MailboxUid::kInbox);
}

void MailTest::addMailbox(const std::string& account, const std::string& path, int64_t kind)
{
    ASSERT_TRUE(vyra::MailboxDirectory::shared().addMailbox(account, path, kind).ok()) << path;
}

std::shared_ptr<MFVeskBridgeSettingsManager> MailTest::store()
{
    return MFVeskBridgeSettingsManager::sharedInstance();
}

vyra::Value MailTest::storedValue(const std::string& key)
{
    // Opened anew at each call, so after switchWatch the read goes to the new pairing's path.
    return vyra::WatchPrefsDomainAccessor::create(
        vyra::WatchMailService::kDomain, m_pairingID, kStorePathPrefix + m_pairingID)
        ->objectForKey(key);
}

void MailTest::storeValue(const vyra::Value& value, const std::string& key)
{
    auto accessor = vyra::WatchPrefsDomainAccessor::create(
        vyra::WatchMailService::kDomain, m_pairingID, kStorePathPrefix + m_pairingID);
    ASSERT_TRUE(accessor->setObjectForKey(value, key).ok());
    ASSERT_TRUE(accessor->synchronize().ok());
}

std::vector<std::set<std::string>> MailTest::pushedKeySets() const
{
    std::vector<std::set<std::string>> sets;
    for (const auto& push : vyra::WatchPrefsSync::pushLog())
        sets.push_back(push.keys);
    return sets;
}

void MailTest::setCustomMode(bool custom)
{
    vyra::SettingsPreferences::write(vyra::CompanionPaneController::kPaneKitDomain,
        std::string(vyra::MailboxDirectory::kPhoneMailAppIdentifier) + ".mirror",
        vyra::Value(custom ? "custom" : "mirror"));
}

}
