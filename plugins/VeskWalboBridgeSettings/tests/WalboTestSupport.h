/*
 * Puts the simulated watch, the cloud accounts and the process-wide wallet services into a known
 * state before a case and clears them after it. SetUp starts the base fixture first, because the
 * watch and the environment come from it, and TearDown ends it last. Much of the wallet state
 * lives in shared objects that outlive a case, so resetWallet runs at both ends and can be called
 * again between the passes of a loop. The remaining helpers build on that state.
 */
#pragma once

// The wallet tests' fixture: a paired simulated watch that can take a card (connected, the phone's cloud
// account signed in, a passcode, unlocked, wrist detection on), the agent's stand-in reset, and the bundle's
// strings named from the build.
#include "VZWWalboBundle.h"
#include "VZWWalboPaymentSetupDelegate.h"

#include "platform/account/UserAccount.h"
#include "platform/account/UserAccountStore.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/wallet/WalletCardDetailsViewController.h"
#include "platform/wallet/WalletCompanionAgent.h"
#include "platform/wallet/WalletPassService.h"
#include "platform/wallet/WalletWebServiceHelper.h"
#include "platform/watch/RemotePasscodeConnection.h"
#include "plugins/testing/PlugInPaneTest.h"

#include <string>
#include <vector>

namespace walbo::testing {

inline constexpr const char* kPhonePersonID = "person-4711";

class WalboTest : public vyra::testing::PlugInPaneTest {
public:
    void SetUp() override
    {
        PlugInPaneTest::SetUp();
        resetWallet();
        VZWWalboBundle::setBundle(vyra::ResourceBundle::bundleWithHostPath(
            std::string(VYRA_BUILT_BUNDLES_DIR) + "/VeskWalboBridgeSettings.bundle"));
        auto account
            = std::make_shared<vyra::UserAccount>("cloud-1", vyra::UserAccount::kTypeCloud, "user@example.com");
        account->setPersonID(kPhonePersonID);
        vyra::UserAccountStore::shared()->addAccount(account);
        // The phone's ID stands second in the list, so looking at the first entry alone does not
        // find the match.
        watch->systemSettings().setCloudAccountPersonIDs({ "someone-else", kPhonePersonID });
        // The state is read, changed and put back, so the passcode fields not named here keep
        // their values.
        auto passcode = watch->passcodeState();
        passcode.hasPasscode = true;
        passcode.isLocked = false;
        watch->setPasscodeState(passcode);
        vyra::SystemConsoleLog::clearRecentLines();
        environment.runUntilIdle();
    }

    void TearDown() override
    {
        // The shared delegate outlives the case: it lets go of this case's flow and agent.
        auto shared = VZWWalboPaymentSetupDelegate::sharedSetupDelegate();
        shared->setCurrentSetupController(nullptr);
        if (shared->webService())
            shared->webService()->setRegionSupport(vyra::WalletWebService::kRegionUnknown);
        resetWallet();
        vyra::UserAccountStore::shared()->removeAllAccounts();
        PlugInPaneTest::TearDown();
    }

    static void resetWallet()
    {
        vyra::WalletCompanionAgent::shared().resetForTesting();
        vyra::WalletPassService::resetForTesting();
        vyra::WalletWebServiceHelper::resetForTesting();
        vyra::RemotePasscodeConnection::setStateQueriesSilent(false);
    }

    // The shared delegate, connected afresh as a new pane connects it.
    std::shared_ptr<VZWWalboPaymentSetupDelegate> loadedDelegate()
    {
        auto delegate = VZWWalboPaymentSetupDelegate::sharedSetupDelegate();
        delegate->loadWebService();
        return delegate;
    }

    // A failed assertion leaves this helper but not the case that called it.
    void setWatchBool(const char* domain, const char* key, bool value)
    {
        auto accessor = vyra::WatchPrefsDomainAccessor::createForActiveWatch(domain);
        ASSERT_TRUE(accessor->setObjectForKey(vyra::Value(value), key).ok());
        ASSERT_TRUE(accessor->synchronize().ok());
    }

    void addCards(int count)
    {
        // Names start at "Card 1", and the first card alone gets true as its second argument. A
        // count of 0 adds nothing and still runs the environment until idle.
        for (int i = 1; i <= count; ++i)
            ASSERT_TRUE(vyra::WalletCompanionAgent::shared().addCard("Card " + std::to_string(i), i == 1));
        environment.runUntilIdle();
    }

    static int countOf(const std::vector<std::string>& lines, const std::string& text)
    {
        int count = 0;
        // Whole lines are compared, and a match adds 1 through the conversion from bool.
        for (const auto& line : lines)
            count += line == text;
        return count;
    }
};

}
