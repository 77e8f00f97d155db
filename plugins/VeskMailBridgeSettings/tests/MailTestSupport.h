#pragma once

#include "MFVeskBridgeSettingsManager.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/Value.h"
#include "platform/mail/MailboxDirectory.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/TaskEnvironment.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace mailtest {

inline constexpr const char* kStorePathPrefix = "/var/user/Library/PairedDeviceRegistry/";

// A fresh root with the mail bundle's texts, an active watch pairing, empty push and message logs and a fresh
// settings store.
class MailTest : public ::testing::Test {
protected:
    MailTest();
    ~MailTest() override;

    // An account with an inbox; more mailboxes by path.
    void addAccount(const std::string& identifier, const std::string& name);
    void addMailbox(const std::string& account, const std::string& path, int64_t kind);
    std::shared_ptr<MFVeskBridgeSettingsManager> store();
    // The phone's copy of the watch mail domain, for the active pairing.
    vyra::Value storedValue(const std::string& key);
    void storeValue(const vyra::Value& value, const std::string& key);
    // The key sets of the recorded pushes, in order.
    std::vector<std::set<std::string>> pushedKeySets() const;
    void clearLogs();
    void setCustomMode(bool custom);
    // Switches the active watch to another pairing.
    void switchWatch(std::string pairingID) { m_pairingID = std::move(pairingID); }
    const std::string& pairingID() const { return m_pairingID; }

    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;

private:
    std::string m_pairingID = "MAIL-TEST-PAIRING";
};

}
