/*
 * Supplies sample updates and downloads, a paired simulated watch, and two ways to put the pane on
 * screen. With showInSettings() the pane works against the paired watch by itself, while
 * showIdle() leaves it without a manager and the test calls its callbacks directly. Helpers and
 * tests share the host, pane, navigation controller and watch through fixture members, and a
 * helper replaces the pane of an earlier call. The passcode key bag and the internal-install flag
 * are process-wide, so the fixture resets them between tests.
 */
#pragma once

// The software update pane on a window, with a host and helpers to drive its manager callbacks by hand.

#include "SetupScreenTestSupport.h"

#include "companion/setup/update/BRVSoftwareUpdateController.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/system/PasscodeKeyBag.h"
#include "platform/ui/NavigationController.h"
#include "platform/watch/PairingSupportKit.h"
#include "platform/watch/SimulatedWatchCenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vyra::testing {

// Tests compare with this lookup instead of literal wording, so a changed translation does not
// break them.
inline std::string text(const std::string& key)
{
    return ResourceBundle::mainBundle()->localizedStringForKey(key, "", "Software Update");
}

inline Data bytes(const std::string& s)
{
    return Data(s.begin(), s.end());
}

// The build is what tells updates apart in these tests: makeUpdate("13S300") has the same name and
// version as the default but counts as another update. With license false there is no agreement,
// so an install goes ahead without the terms screen.
inline WatchUpdateDescriptor makeUpdate(std::string build = "13S200", bool license = true)
{
    WatchUpdateDescriptor update;
    update.humanReadableName = "Watch OS 2.1";
    update.publisher = "Vyra";
    update.downloadSize = 1'500'000'000;
    update.productVersion = "2.1";
    update.productBuildVersion = std::move(build);
    update.documentation.releaseNotesSummary = "<p>Fixes and <b>improvements</b>.</p>";
    update.documentation.releaseNotes = bytes("<h1>2.1</h1><p>Better battery life &amp; faster apps.</p>");
    if (license)
        update.documentation.licenseAgreement = bytes("<p>You agree to the terms.</p>");
    return update;
}

// Keeps the order of the rows, so comparing the result also checks their order.
inline std::vector<std::string> rowIDs(BRVSoftwareUpdateController& pane)
{
    std::vector<std::string> ids;
    for (auto& row : pane.cachedSpecifiers())
        ids.push_back(row->identifier());
    return ids;
}

// The rows for an update with release notes; without notes the DETAILED_RELEASE_NOTES_LINK row is
// absent.
inline const std::vector<std::string> kRowsWithNotes { "TITLE_GROUP", "title", "DETAILED_RELEASE_NOTES_LINK",
    "INSTALL_BUTTON_GROUP", "INSTALL_BUTTON" };

class SoftwareUpdatePaneTest : public vyra::testing::SetupScreenTest {
protected:
    void SetUp() override
    {
        SetupScreenTest::SetUp();
        PasscodeKeyBag::shared().setPasscode({});
        host = std::make_shared<vyra::testing::TestSetupFlowHost>();
        host->channel = SetupChannelController::create();
    }

    void TearDown() override
    {
        // The pane and its navigation controller are released before the base fixture is torn
        // down.
        pane.reset();
        navigation.reset();
        PairingSupportKit::setInternalInstallForTesting(false);
        PasscodeKeyBag::shared().setPasscode({});
        SetupScreenTest::TearDown();
    }

    // Needs the host made in SetUp(). The ASSERT macros return from this helper only, so it has to
    // be void.
    void pairWatch()
    {
        auto added = SimulatedWatchCenter::shared().addWatch(SimulatedWatchIdentity {});
        ASSERT_TRUE(added.ok());
        watch = *added;
        host->device = vyra::testing::pairWatchByMagicCode(env, watch);
        ASSERT_TRUE(host->device);
        // The sync is finished and queued work drained here, so a test starts with nothing left
        // over from pairing.
        watch->completeInitialSync();
        env.runUntilIdle();
    }

    // The pane as the settings host shows it: pushed in a navigation controller.
    void showInSettings()
    {
        pane = std::make_shared<BRVSoftwareUpdateController>(host);
        navigation = NavigationController::createWithRootViewController(std::make_shared<ViewController>());
        root->presentViewController(navigation, false);
        navigation->pushViewController(pane, false);
        ui->settle();
    }

    // A pane on screen that never talks to the service (it waits for compatibility state 2), for driving its
    // callbacks by hand.
    void showIdle()
    {
        pane = std::make_shared<BRVSoftwareUpdateController>(host);
        // Has to come before the pane is shown: the flag is what makes it wait for the
        // compatibility state instead of making a manager at once.
        pane->setInSetupFlow(true);
        navigation = NavigationController::createWithRootViewController(pane);
        root->presentViewController(navigation, false);
        ui->settle();
        ASSERT_FALSE(pane->kvdManager());
    }

    // The default portion of 0.25 is exact in binary, which suits comparing it with the progress
    // the cell shows.
    WatchUpdateDownload downloadOf(const WatchUpdateDescriptor& update, WatchUpdateDownloadPhase phase,
        double remaining = 60, float portion = 0.25f)
    {
        WatchUpdateDownload download { update, {} };
        download.progress.phase = phase;
        download.progress.estimatedTimeRemaining = remaining;
        download.progress.portionComplete = portion;
        return download;
    }

    std::shared_ptr<vyra::testing::TestSetupFlowHost> host;
    std::shared_ptr<NavigationController> navigation;
    std::shared_ptr<BRVSoftwareUpdateController> pane;
    SimulatedWatchPtr watch;
};

}
