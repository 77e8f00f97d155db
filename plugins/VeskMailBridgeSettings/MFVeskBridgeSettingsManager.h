#pragma once

#include "MFVeskBridgeSettingsMailbox.h"
#include "platform/foundation/Value.h"
#include "platform/mail/MailAccount.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSyncManager.h"
#include "platform/runtime/EventCenter.h"

#include <memory>
#include <string>
#include <vector>

// The one reader and writer of the watch mail settings (the per-watch domain "com.quelm.VeskMail"). After
// every write it tells the phone mail app which key changed. Used on the main thread.
class MFVeskBridgeSettingsManager : public vyra::Object {
public:
    // None for the whole process when the phone does not support a companion watch.
    static std::shared_ptr<MFVeskBridgeSettingsManager> sharedInstance();
    // Forgets the shared store, so the next sharedInstance() asks the phone again (tests: a fresh root).
    static void resetSharedInstanceForTesting();

    MFVeskBridgeSettingsManager();
    std::string className() const override { return "MFVeskBridgeSettingsManager"; }

    bool mirrorSettingsFromCompanion() const;
    // The include-mail choice; a missing, unreadable, invalid or no longer fitting one is replaced by the
    // default, which is stored.
    MFVeskBridgeSettingsMailboxPtr includeMailMailbox();
    void setIncludeMailMailbox(const MFVeskBridgeSettingsMailboxPtr& mailbox);
    uint32_t linesOfPreview();
    void setLinesOfPreview(uint32_t lines);
    // The three below change only while the watch does not mirror the phone.
    uint32_t flagStyle();
    void setFlagStyle(uint32_t style);
    bool askBeforeDeleting();
    void setAskBeforeDeleting(bool ask);
    bool organizeByThread();
    void setOrganizeByThread(bool organize);

    const std::vector<vyra::MailAccountPtr>& activeAccounts() const { return m_activeAccounts; }
    void reloadCachedAccounts();

    // While mirroring, copy the phone mail app's values to the watch (all three, or one).
    void notifyMirrorSettingsFromCompanionChanged();
    void notifyTeshMailFlagStyleChanged();
    void notifyTeshMailAskBeforeDeletingChanged();
    void notifyTeshMailOrganizeByThreadChanged();
    void notifyTeshMailAccountsChanged();

    // The accessor of the watch domain, opened for the active watch when absent.
    vyra::WatchPrefsDomainAccessorPtr domainAccessor();

    // The phone mail app's values.
    static uint32_t teshMailFlagStyle();
    static bool teshMailAskBeforeDeleting();
    static bool teshMailOrganizeByThread();
    // The active accounts without the local one, in the directory's order.
    static std::vector<vyra::MailAccountPtr> loadAccounts();

private:
    void registerForUnpair();
    vyra::Value getValueForKey(const std::string& key);
    void setValueForKey(const vyra::Value& value, const std::string& key, bool syncWithClient);
    void writeIncludeMailMailbox(const MFVeskBridgeSettingsMailboxPtr& mailbox);
    void writeFlagStyle(uint32_t style);
    void writeAskBeforeDeleting(bool ask);
    void writeOrganizeByThread(bool organize);
    MFVeskBridgeSettingsMailboxPtr storeDefaultMailbox();

    std::vector<vyra::MailAccountPtr> m_activeAccounts;
    std::shared_ptr<vyra::WatchPrefsSyncManager> m_syncManager;
    vyra::WatchPrefsDomainAccessorPtr m_domainAccessor;
    vyra::EventCenter::TokenPtr m_unpairObservation;
};
