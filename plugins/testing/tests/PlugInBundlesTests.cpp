// The settings plug-in bundles together, installed as the build installs them: where each one lies and what
// its principal class is, the root list showing each scanned bundle once beside the fixed rows without loading
// any library, every row opening its own pane, and settings mode 1 leaving out the app rows of exactly the
// mail, wallet, photos, messages and phone panes.
#include "SettingsBundleTestSupport.h"
#include "SettingsHostTestSupport.h"

#include "platform/foundation/ResourceBundle.h"
#include "platform/mail/MailboxDirectory.h"
#include "platform/runtime/ChatLocalization.h"
#include "platform/ui/CompanionPaneController.h"
#include "platform/ui/EditableListController.h"
#include "platform/ui/SettingsBundleLoader.h"
#include "plugins/testing/InstalledPlugIns.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vyra;

namespace {

// This folder lies inside the one below, so a prefix test against kFixed matches scanned bundles
// as well. Telling the two groups apart takes a comparison of the whole folder text.
constexpr const char* kScanned = "/System/Library/VeskPreferenceBundles/Applications/";
constexpr const char* kFixed = "/System/Library/VeskPreferenceBundles/";

// Decides which controller class rowsInMode expects the principal to be. Only AppPane bundles give
// rows to compare between settings modes.
enum class Kind {
    AppPane, // (a): a pane of the companion pane kit
    PlainList, // (b): a list that builds its own rows
    EditableList, // (b): the editable list
};

// One expected bundle. The texts are checked against the installed bundle's info dictionary and
// the root list, so a change to a bundle's identity or its host row has to be repeated here.
struct PlugIn {
    const char* name;
    const char* identifier;
    const char* principalClass;
    Kind kind;
    const char* folder; // kScanned, or kFixed for a bundle opened from a fixed row of the host
    const char* rowTitle;
    bool noAppRowsInNotificationsMode; // kind (a) only
    const char* displayName = nullptr; // the bundle's own, when the host titles its row otherwise
};

// The order carries meaning: SetUp installs in this order, and the tests pair entry i with
// installedPaths[i]. The wallet entry alone gives a display name, because its row reads "Wallet &
// Payments" while the bundle calls itself "Wallet".
const PlugIn kPlugIns[] = {
    { "VeskMailBridgeSettings", "com.quelm.VeskMailBridgeSettings", "MFVeskBridgeSettingsListController", Kind::AppPane,
        kScanned, "Mail", true },
    { "VeskWalboBridgeSettings", "com.quelm.Walbo", "VZWWalboBridgeSettingsController", Kind::AppPane, kScanned,
        "Wallet & Payments", true, "Wallet" },
    { "Orlimbe", "com.quelm.Orlimbe.axbundle", "AccessibilityBridgeSettingsController", Kind::PlainList, kFixed,
        "Accessibility", false },
    { "QJSettings", "com.quelm.QJSettings", "QJSettingsController", Kind::AppPane, kScanned, "Touch Friends", false },
    { "VeskPhotosBridgeSettings", "com.quelm.teshslideshow", "VPTOBridgeSettingsController", Kind::AppPane, kScanned,
        "Photos", true },
    { "KelvoranSettings", "com.quelm.KelvoranSettings", "KVSPasscodeSettingsListController", Kind::PlainList, kFixed,
        "Passcode", false },
    { "Wistoria", "com.quelm.Wistoria", "HPRFWistoriaController", Kind::PlainList, kFixed, "Health", false },
    { "VeskMusicBridgeSettings", "com.quelm.VeskMusicBridgeSettings", "VMBridgeSettingsController", Kind::AppPane,
        kScanned, "Music", false },
    { "VeskClockBridgeSettings", "com.quelm.teshtimer", "VCBSMainMenuViewController", Kind::AppPane, kScanned, "Clock",
        false },
    { "VeskContactsSettings", "com.quelm.VeskContactsSettings", "VCABSettingsController", Kind::AppPane, kScanned,
        "Contacts", false },
    { "Tallisk", "com.quelm.Tallisk", "QYBSSettingsAppController", Kind::AppPane, kScanned, "Messages", true },
    { "Ferrowind", "com.quelm.Ferrowind", "StocksZVSettingsController", Kind::PlainList, kScanned, "Stocks", false },
    { "VeskCalendarBridgeSettings", "com.quelm.VeskCalendarBridgeSettings", "VCALSettingsController", Kind::AppPane,
        kScanned, "Calendar", false },
    { "Pennivale", "com.quelm.Pennivale", "PNVGlanceController", Kind::EditableList, kFixed, "Glances", false },
    { "Solvane", "com.quelm.solvane", "WeatherCompanionBridgeSettingsController", Kind::PlainList, kScanned, "Weather",
        false },
    { "Brannock", "com.quelm.Brannock", "VPHBSSettingsAppController", Kind::AppPane, kScanned, "Phone", true },
    { "Gillmoor", "com.quelm.Gillmoor", "HPRFGillmoorController", Kind::AppPane, kScanned, "Activity", false },
    { "VeskMapsBridgeSettings", "com.quelm.VeskMapsBridgeSettings", "VeskMapsSettingsController", Kind::AppPane,
        kScanned, "Maps", false },
};

// A bundle's library carries the bundle's own name, so Tallisk.bundle holds Tallisk.so. The path
// has to be that of the installed copy, as that is the one the root list opens.
std::filesystem::path libraryOf(const std::filesystem::path& bundle, const PlugIn& plugIn)
{
    return bundle / (std::string(plugIn.name) + ".so");
}

// Every test starts with all bundles of the table installed and a watch paired, so a test body
// only has to look at the result.
class PlugInBundlesTest : public vyra::testing::SettingsHostTest {
protected:
    void SetUp() override
    {
        SettingsHostTest::SetUp();
        pairWatch();
        for (const auto& plugIn : kPlugIns) {
            // A fatal failure here ends SetUp, and the test framework then skips the test body. No
            // test therefore indexes an installedPaths shorter than the table.
            auto installed = vyra::testing::installPlugIn(VYRA_INSTALLED_BUNDLES_DIR, plugIn.name);
            ASSERT_TRUE(installed) << plugIn.name;
            installedPaths.push_back(*installed);
        }
        // This bundle is no entry of the table, so its path is not kept: adding it to
        // installedPaths would break the pairing by index.
        ASSERT_TRUE(vyra::testing::installPlugIn(VYRA_INSTALLED_BUNDLES_DIR, "VyraChat"));
        // The mail pane shows its set-up rows until the phone has a mail account.
        ASSERT_TRUE(MailboxDirectory::shared().addAccount("acct-1", "Work", false, true).ok());
    }

    // The rows (cell kind and title) a fresh principal of the bundle shows in a settings mode; nothing for a
    // plain list.
    std::optional<std::vector<std::string>> rowsInMode(size_t index, int64_t mode)
    {
        // The index serves both the table and installedPaths. An empty result means either a
        // failed expectation or a principal that is no companion pane, so callers look at the kind
        // before they use it.
        const auto& plugIn = kPlugIns[index];
        auto bundle = ResourceBundle::bundleWithHostPath(installedPaths[index]);
        EXPECT_TRUE(bundle);
        if (!bundle)
            return std::nullopt;
        // Each call makes a new controller, so a mode set by an earlier call cannot carry over
        // into this one.
        auto page = SettingsBundleLoader::principalControllerForBundle(*bundle);
        EXPECT_TRUE(page.ok());
        if (!page.ok())
            return std::nullopt;
        // Comparing the cast with the kind checks both directions: an editable list must be
        // declared as one, and no other entry may turn out to be one.
        EXPECT_EQ(std::dynamic_pointer_cast<EditableListController>(page.value()) != nullptr,
            plugIn.kind == Kind::EditableList);
        auto pane = std::dynamic_pointer_cast<CompanionPaneController>(page.value());
        EXPECT_EQ(pane != nullptr, plugIn.kind == Kind::AppPane);
        if (!pane) {
            // Plain and editable lists both end here. They have no settings mode, but must still
            // be list controllers to serve as a page.
            EXPECT_TRUE(std::dynamic_pointer_cast<ListController>(page.value()));
            return std::nullopt;
        }
        // The mode is set before the pane is shown, so its first appearance is already in that
        // mode.
        pane->setSettingsMode(mode);
        showPage(pane);
        environment.advance(2);
        std::vector<std::string> rows;
        // The cell type is part of the text, so a row that keeps its title but changes its type
        // counts as a different row. A row of type 4 named "Sound" becomes "4 Sound".
        for (const auto& row : pane->specifiers())
            rows.push_back(std::to_string(int(row->cellType())) + " " + row->name());
        return rows;
    }

    // Runs parallel to kPlugIns: entry i is the host path of the installed copy of kPlugIns[i].
    std::vector<std::filesystem::path> installedPaths;
};

// The installed path comes from the build's record and the expected one from the table, so this
// catches a bundle that the build puts in the wrong folder.
TEST_F(PlugInBundlesTest, EachBundleLiesWhereItsRowFindsItWithItsIdentityAndPrincipalClass)
{
    for (size_t i = 0; i < std::size(kPlugIns); ++i) {
        const auto& plugIn = kPlugIns[i];
        SCOPED_TRACE(plugIn.name);
        EXPECT_EQ(installedPaths[i], ContainerPaths::resolve(std::string(plugIn.folder) + plugIn.name + ".bundle"));
        auto bundle = ResourceBundle::bundleWithHostPath(installedPaths[i]);
        ASSERT_TRUE(bundle);
        EXPECT_EQ(bundle->bundleIdentifier(), plugIn.identifier);
        Value info(bundle->infoDictionary());
        EXPECT_EQ(info[ResourceBundle::kPrincipalClassKey].toString(), plugIn.principalClass);
        // Without a display name of its own, a bundle must carry the same title as its row.
        EXPECT_EQ(info[ResourceBundle::kDisplayNameKey].toString(),
            plugIn.displayName ? plugIn.displayName : plugIn.rowTitle);
        // How a bundle's own code finds its resources (the messages and phone framework bundles, the
        // accessibility strings): by identifier, wherever it is installed.
        auto found = ResourceBundle::bundleWithIdentifier(plugIn.identifier);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->bundlePath(), installedPaths[i]);
    }
}

// The other tests walk the table only and would never notice a bundle missing from it. This one
// starts from the build's records instead, so a newly installed plug-in fails here until it gets
// an entry.
TEST_F(PlugInBundlesTest, TheTableNamesEveryInstalledPlugIn)
{
    std::vector<std::string> installed;
    for (const auto& entry : std::filesystem::directory_iterator(VYRA_INSTALLED_BUNDLES_DIR)) {
        // The helper adds the extension itself, so it is given the stem: "Tallisk.bundle-install"
        // is passed as "Tallisk". A file that yields no complete record is passed over.
        auto record = vyra::testing::plugInInstallRecord(entry.path().parent_path(), entry.path().stem().string());
        // The plug-in folders, not the layout editor's (which the root list opens from its own path).
        if (record && record->devicePath.starts_with(kFixed)
            && record->devicePath.find("/Customization/") == std::string::npos)
            installed.push_back(entry.path().stem().string());
    }
    std::vector<std::string> named;
    for (const auto& plugIn : kPlugIns)
        named.push_back(plugIn.name);
    // Directory iteration has no fixed order, so both lists are sorted before the comparison.
    // Comparing whole lists also catches a name entered twice in the table.
    std::sort(installed.begin(), installed.end());
    std::sort(named.begin(), named.end());
    EXPECT_EQ(installed, named);
}

// A bundle of the fixed folder must have its title in the list but no plug-in row identifier,
// since the host supplies that row itself.
TEST_F(PlugInBundlesTest, TheRootListShowsEachScannedBundleOnceBesideTheFixedRowsAndLoadsNoLibrary)
{
    showRootList();
    auto titles = rowTitles();
    auto identifiers = pluginRowIdentifiers();
    for (size_t i = 0; i < std::size(kPlugIns); ++i) {
        const auto& plugIn = kPlugIns[i];
        SCOPED_TRACE(plugIn.name);
        EXPECT_EQ(std::count(titles.begin(), titles.end(), plugIn.rowTitle), 1);
        // The conversion to std::string makes this compare the characters; two plain char pointers
        // would be compared by address.
        bool scanned = std::string(plugIn.folder) == kScanned;
        EXPECT_EQ(std::count(identifiers.begin(), identifiers.end(), plugIn.identifier), scanned ? 1 : 0);
        EXPECT_FALSE(vyra::testing::isLibraryMapped(libraryOf(installedPaths[i], plugIn)))
            << "no library loads before its row opens";
    }
    // The loop proves that each expected row is there once; the total proves that there are no
    // others. With 4 of the 18 entries in the fixed folder, 14 identifiers are expected.
    EXPECT_EQ(identifiers.size(),
        size_t(std::count_if(std::begin(kPlugIns), std::end(kPlugIns),
            [](const PlugIn& plugIn) { return std::string(plugIn.folder) == kScanned; })));
}

// All rows are opened from one root list in turn, so each round has to leave the navigation stack
// as it found it.
TEST_F(PlugInBundlesTest, EveryRowOpensItsOwnPaneAndLoadsItsLibrary)
{
    showRootList();
    for (size_t i = 0; i < std::size(kPlugIns); ++i) {
        const auto& plugIn = kPlugIns[i];
        SCOPED_TRACE(plugIn.name);
        (void)driver->scroll(-10000);
        ASSERT_TRUE(driver->scrollTo(plugIn.rowTitle).ok()) << driver->screenText();
        ASSERT_TRUE(driver->tap(plugIn.rowTitle).ok());
        driver->settle(2);
        auto page = topPage();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->className(), plugIn.principalClass);
        EXPECT_TRUE(vyra::testing::isLibraryMapped(libraryOf(installedPaths[i], plugIn)));
        // The cast picks out the panes that have a mode at all. One opened from its own row must
        // come up as the full page.
        if (auto pane = std::dynamic_pointer_cast<CompanionPaneController>(page)) {
            EXPECT_EQ(pane->settingsMode(), CompanionPaneController::kFullPage);
        }
        // Back to the root list before the next round, which looks for its row title on the
        // screen; the settle lets the change finish first.
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

// Each bundle is shown twice, once per mode, and the two row lists are compared. The flag in the
// table says whether they must differ.
TEST_F(PlugInBundlesTest, NotificationsModeLeavesOutTheAppRowsOfMailWalletPhotosMessagesAndPhoneOnly)
{
    for (size_t i = 0; i < std::size(kPlugIns); ++i) {
        const auto& plugIn = kPlugIns[i];
        SCOPED_TRACE(plugIn.name);
        // Called for lists as well, although they give no rows, because the helper also checks the
        // principal's class against the kind.
        auto full = rowsInMode(i, CompanionPaneController::kFullPage);
        auto notificationsOnly = rowsInMode(i, CompanionPaneController::kNotificationsOnly);
        if (plugIn.kind != Kind::AppPane)
            continue;
        ASSERT_TRUE(full && notificationsOnly);
        if (!plugIn.noAppRowsInNotificationsMode) {
            EXPECT_EQ(*notificationsOnly, *full) << "the pane keeps its rows";
            continue;
        }
        // Fewer rows, each of them also on the full page, means that the mode only removes rows. A
        // full page of A, B, C may become A, C, but not A, D.
        EXPECT_LT(notificationsOnly->size(), full->size()) << "the app rows are left out";
        for (const auto& row : *notificationsOnly)
            EXPECT_NE(std::find(full->begin(), full->end(), row), full->end()) << row << " shows on the full page too";
    }
}
}
