/*
 * Tests the root settings list: which rows it builds from the bundle folder and the add-on apps,
 * how it titles and sorts them among the fixed rows, and what a tap on them opens. Tests usually
 * put bundles and preferences in place first and call showRootList() afterwards, because showing
 * the list is what scans the folder. They then read the list's specifiers or tap through the
 * driver. A bundle that cannot be opened must give an alert, a log line and an unchanged top page.
 * Log and wallet agent are shared by the process, so tests clear or reset them.
 */
#include "SettingsHostTestSupport.h"

#include "companion/settings/BRVSettingsIcons.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/Label.h"
#include "platform/ui/ListController.h"
#include "platform/ui/SettingsBundleLoader.h"
#include "platform/wallet/WalletCompanionAgent.h"
#include "platform/watch/WatchAddOnInstaller.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace vyra;

namespace {

constexpr const char* kApplications = SettingsBundleLoader::kWatchApplicationsBundlePath;
// Lies beside the scanned applications folder, so the layout editor placed here gets no plug-in
// row.
constexpr const char* kLayoutFolder = "/System/Library/VeskPreferenceBundles/Customization/";

class SettingsRootListTest : public vyra::testing::SettingsHostTest {
protected:
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A missing row
    // is recorded as a failure and the test goes on with index 0.
    size_t indexOf(const std::string& identifier)
    {
        auto index = list->indexOfSpecifierID(identifier);
        EXPECT_TRUE(index) << identifier;
        return index.value_or(0);
    }
    // Reads the text from the app's own table, so expected titles and messages follow the table
    // instead of being repeated here.
    std::string localizable(const std::string& key)
    {
        return ResourceBundle::mainBundle()->localizedStringForKey(key, {}, "Localizable");
    }
};

TEST_F(SettingsRootListTest, OneRowPerBundleSortedByTitleAfterTheFixedRows)
{
    auto alpha = vyra::testing::installTestBundle("TestAlphaSettings", kApplications);
    vyra::testing::installTestBundle("TestBetaSettings", kApplications);
    // Beside them: debug symbols of a bundle, an entry whose name is all extension, and a hidden file.
    auto folder = ContainerPaths::resolve(kApplications);
    // Neither name has the extension of a bundle: std::filesystem sees ".dSYM" in the first, and
    // reads ".bundle" as a stem without an extension.
    std::filesystem::create_directories(folder / "TestAlphaSettings.bundle.dSYM");
    std::filesystem::create_directories(folder / ".bundle");
    showRootList();

    EXPECT_EQ(pluginRowIdentifiers(),
        (std::vector<std::string> { "com.quelm.TestAlphaSettings", "com.quelm.TestBetaSettings" }));
    // Case-insensitive: "alpha Test" before "Beta Test" before "Reminders".
    size_t general = indexOf("GENERAL_LINK");
    size_t first = indexOf("com.quelm.TestAlphaSettings");
    size_t second = indexOf("com.quelm.TestBetaSettings");
    size_t reminders = indexOf("com.quelm.reminders");
    // The fixed reminders row is sorted together with the plug-in rows, while the general row
    // stays above the sorted part.
    EXPECT_LT(general, first);
    EXPECT_LT(first, second);
    EXPECT_LT(second, reminders);
    // Nothing sorts before "alpha Test" here, so the row just above it is the start of the sorted
    // part.
    EXPECT_TRUE(list->specifierAtIndex(first - 1)->isGroup()) << "an empty group starts the sorted rows";
    auto row = list->specifierAtIndex(first);
    EXPECT_EQ(row->name(), "alpha Test");
    EXPECT_EQ(row->cellType(), CellType::Link);
    EXPECT_EQ(row->stringProperty(SpecifierKey::kBundle), "TestAlphaSettings");
    EXPECT_TRUE(row->property(SpecifierKey::kIsController).toBool());
    EXPECT_TRUE(row->property(SpecifierKey::kHasIcon).toBool());
    // Listing reads the bundles' info only.
    EXPECT_FALSE(vyra::testing::isLibraryMapped(alpha / "TestAlphaSettings.so"));
}

TEST_F(SettingsRootListTest, LinkedFolderAndLinkedBundlesListAsTheirTargets)
{
    namespace fs = std::filesystem;
    // The plug-in folder is a link to the real one; one entry links to a bundle staged elsewhere, one to nothing.
    auto beta = vyra::testing::installTestBundle("TestBetaSettings", "/Library/RealPlugIns/");
    auto alpha = vyra::testing::installTestBundle("TestAlphaSettings", "/Library/Staged/");
    fs::path folder = ContainerPaths::resolve(kApplications);
    // A device path that ends in a slash resolves to a path without a file name. Its parent is
    // then the same folder without the slash, which is the form needed to put a link in its place.
    if (!folder.has_filename())
        folder = folder.parent_path();
    // A link cannot be created where something already stands, so the folder is removed and only
    // its parent made sure of.
    fs::remove_all(folder);
    fs::create_directories(folder.parent_path());
    fs::create_directory_symlink(beta.parent_path(), folder);
    // The folder is already a link at this point, so both entries are really created beside the
    // beta bundle in the linked folder.
    fs::create_directory_symlink(alpha, folder / "Linked.bundle");
    fs::create_directory_symlink(folder / "Missing.bundle.target", folder / "Gone.bundle");
    showRootList();

    EXPECT_EQ(pluginRowIdentifiers(),
        (std::vector<std::string> { "com.quelm.TestAlphaSettings", "com.quelm.TestBetaSettings" }));
    // The row keeps the name of the entry, not of its target, because opening the row builds the
    // path from this name.
    EXPECT_EQ(list->specifierForID("com.quelm.TestAlphaSettings")->stringProperty(SpecifierKey::kBundle), "Linked");
    // One bundle object per real folder, whichever path found it.
    struct Case {
        const char* identifier;
        fs::path target;
    };
    for (const Case& c :
        { Case { "com.quelm.TestAlphaSettings", alpha }, Case { "com.quelm.TestBetaSettings", beta } }) {
        SCOPED_TRACE(c.identifier);
        auto bundle = ResourceBundle::bundleWithIdentifier(c.identifier);
        ASSERT_NE(bundle, nullptr);
        // The bundle reports the real folder with all links resolved, although the scan reached it
        // through a link.
        EXPECT_EQ(bundle->bundlePath(), fs::canonical(c.target));
        // Compares the pointers: asking by host path must give the very object that the identifier
        // finds.
        EXPECT_EQ(bundle, ResourceBundle::bundleWithHostPath(c.target));
    }
}

TEST_F(SettingsRootListTest, EntriesOfOneBundleIdentifierGetOneRow)
{
    namespace fs = std::filesystem;
    // A link to an installed bundle and a second copy of it beside the bundle itself.
    auto alpha = vyra::testing::installTestBundle("TestAlphaSettings", kApplications);
    // Two kinds of duplicate: the link is another path to the same folder, while the copy is a
    // folder of its own with the same identifier.
    fs::create_directory_symlink(alpha, alpha.parent_path() / "AlphaLink.bundle");
    fs::copy(alpha, alpha.parent_path() / "ZAlphaCopy.bundle", fs::copy_options::recursive);
    vyra::testing::installTestBundle("TestBetaSettings", kApplications);
    showRootList();

    EXPECT_EQ(pluginRowIdentifiers(),
        (std::vector<std::string> { "com.quelm.TestAlphaSettings", "com.quelm.TestBetaSettings" }));
    // Counted by title over all rows as well, so a duplicate that lacks the plug-in property would
    // also be noticed.
    auto rows = list->loadedSpecifiers();
    EXPECT_EQ(
        std::count_if(rows.begin(), rows.end(), [](const SpecifierPtr& row) { return row->name() == "alpha Test"; }),
        1);
    // The first entry by name is the one kept.
    EXPECT_EQ(list->specifierForID("com.quelm.TestAlphaSettings")->stringProperty(SpecifierKey::kBundle), "AlphaLink");
}

// Bundles that belong to fixed rows must be passed over when they also lie in the scanned folder.
// Broken bundles are enough for this, since listing reads only their info.
TEST_F(SettingsRootListTest, BundlesOfFixedRowsInTheScannedFolderGetNoSecondRow)
{
    struct Case {
        const char* name;
        const char* identifier;
    };
    // The identifier is given separately because it does not always follow the folder name, as the
    // first entry shows.
    const Case fixed[] = {
        { "Orlimbe", "com.quelm.Orlimbe.axbundle" },
        { "KelvoranSettings", "com.quelm.KelvoranSettings" },
        { "Wistoria", "com.quelm.Wistoria" },
        { "Pennivale", "com.quelm.Pennivale" },
    };
    for (const auto& c : fixed)
        vyra::testing::installBrokenBundle(c.name, kApplications, c.identifier, c.name);
    // A bundle with no fixed row; its row proves that the scan ran and left out only the others.
    vyra::testing::installBrokenBundle(
        "VeskMapsBridgeSettings", kApplications, "com.quelm.VeskMapsBridgeSettings", "Maps");
    showRootList();
    EXPECT_EQ(pluginRowIdentifiers(), std::vector<std::string> { "com.quelm.VeskMapsBridgeSettings" });
    for (const auto& c : fixed) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list->specifierForID(c.identifier), nullptr);
    }
    // Their own fixed rows are still there, once each.
    for (const char* id : { "PASSCODE_ID", "HEALTH_SETTINGS_ID", "GLANCES_ID" }) {
        SCOPED_TRACE(id);
        auto rows = list->loadedSpecifiers();
        EXPECT_EQ(
            std::count_if(rows.begin(), rows.end(), [&](const SpecifierPtr& row) { return row->identifier() == id; }),
            1);
    }
}

TEST_F(SettingsRootListTest, TitlesSortByTheLocalesCollationIgnoringCase)
{
    // Compared byte by byte the titles would run Apricot, banana, zebra, Éclair, because the
    // accented letter starts with a byte above all ASCII letters. Collation puts it between banana
    // and zebra.
    const std::pair<const char*, const char*> bundles[] = {
        { "Zed", "zebra" },
        { "Eclair", "Éclair" },
        { "Apricot", "Apricot" },
        { "Banana", "banana" },
    };
    for (const auto& [name, title] : bundles)
        vyra::testing::installBrokenBundle(name, kApplications, std::string("com.example.") + name, title);
    showRootList();
    EXPECT_EQ(pluginRowIdentifiers(),
        (std::vector<std::string> {
            "com.example.Apricot", "com.example.Banana", "com.example.Eclair", "com.example.Zed" }));
    // Among the fixed rows too: the accented title sits by its letter, not after every plain one.
    EXPECT_LT(indexOf("com.example.Eclair"), indexOf("com.quelm.reminders"));
    // Together with the line above this places the fixed row between the E and Z titles, so fixed
    // and scanned rows go through one sort.
    EXPECT_LT(indexOf("com.quelm.reminders"), indexOf("com.example.Zed"));
}

TEST_F(SettingsRootListTest, ABundleWithoutDisplayNameIsTitledFromTheSettingsTable)
{
    // Neither bundle brings a title. The first one's folder name has a text in the settings table;
    // the second has none there and shows the folder name itself. The identifiers do not resemble
    // the names, so the match must come from the folder name.
    vyra::testing::installBrokenBundle("VeskWalboBridgeSettings", kApplications, "com.quelm.Other", "");
    vyra::testing::installBrokenBundle("NoSuchKeyBundle", kApplications, "com.quelm.Other2", "");
    showRootList();
    EXPECT_EQ(list->specifierForID("com.quelm.Other")->name(), "Wallet & Payments");
    EXPECT_EQ(list->specifierForID("com.quelm.Other2")->name(), "NoSuchKeyBundle");
}

// Lines the settings host wrote to the system log since the last clear.
std::vector<std::string> settingsLogLines()
{
    std::vector<std::string> lines;
    for (auto& line : SystemConsoleLog::recentLines()) {
        // The space before and the colon after the subsystem match its place in a log line, so a
        // message that only mentions the name elsewhere is not picked up.
        if (line.find(std::string(" ") + BRVPreferencesListController::kLogSubsystem + ": ") != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}

// True when one line contains the text; without lines the answer is false, so it also shows that
// something was logged.
bool anyLineHas(const std::vector<std::string>& lines, const std::string& text)
{
    return std::any_of(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

TEST_F(SettingsRootListTest, EntriesWithoutAnIdentifierOrReadableInfoAreEachOneRow)
{
    namespace fs = std::filesystem;
    auto folder = ContainerPaths::resolve(kApplications);
    // Two entries without an identifier must not be taken for duplicates of one another, so both
    // are expected as rows.
    vyra::testing::installBrokenBundle("FirstNameless", kApplications, "", "First Nameless");
    vyra::testing::installBrokenBundle("SecondNameless", kApplications, "", "Second Nameless");
    fs::create_directories(folder / "NoInfo.bundle");
    fs::create_directories(folder / "BadInfo.bundle");
    // The XML breaks off in the middle, so the info file exists but cannot be parsed. This differs
    // from the folder above, which has none.
    std::ofstream(folder / "BadInfo.bundle" / ResourceBundle::kInfoFileName) << "<plist><dict><key>";
    std::ofstream(folder / "Loose.bundle") << "a file where a bundle folder belongs";
    vyra::testing::installTestBundle("TestBetaSettings", kApplications);
    // The scan itself writes the lines checked below, so the log is cleared just before the list
    // is shown.
    SystemConsoleLog::clearRecentLines();
    showRootList();

    // One row per bundle folder, titled by its display name or else by its entry's name.
    auto rows = list->loadedSpecifiers();
    for (const char* title : { "First Nameless", "Second Nameless", "NoInfo", "BadInfo", "Beta Test" }) {
        SCOPED_TRACE(title);
        EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                      [&](const SpecifierPtr& row) {
                          return row->name() == title && row->property(SpecifierKey::kIsController).toBool();
                      }),
            1);
    }
    // The two nameless bundles, the two without usable info and the beta bundle make five; the
    // loose file adds none.
    EXPECT_EQ(pluginRowIdentifiers().size(), 5u);
    EXPECT_FALSE(list->specifierForID("Loose"));
    // What could not be read is named in the host's own log.
    auto lines = settingsLogLines();
    for (const char* entry : { "NoInfo.bundle", "BadInfo.bundle", "Loose.bundle" }) {
        SCOPED_TRACE(entry);
        EXPECT_TRUE(anyLineHas(lines, entry));
    }

    // Opening one fails like any bundle that cannot be loaded.
    ASSERT_TRUE(driver->scrollTo("NoInfo").ok());
    ASSERT_TRUE(driver->tap("NoInfo").ok());
    driver->settle();
    auto alert = driver->currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), localizable("PLUGIN_LOAD_FAILED_TITLE"));
    EXPECT_EQ(topPage(), list);
}

TEST_F(SettingsRootListTest, APlugInWhoseListFileIsBrokenShowsTheLoadFailureAlert)
{
    auto beta = vyra::testing::installTestBundle("TestBetaSettings", kApplications);
    auto listFile = beta / "Beta.plist";
    ASSERT_TRUE(std::filesystem::exists(listFile));
    // The sound contents are kept so that the file can be restored at the end and the same row
    // tried again.
    auto original = FileUtilities::readFile(listFile);
    ASSERT_TRUE(original.ok());
    std::string sound(original->begin(), original->end());
    showRootList();

    // One way of spoiling the list file, with the words the log must give as the reason.
    struct Case {
        const char* name;
        const char* contents;
        const char* reason;
    };
    const Case cases[] = {
        { "malformed", "<plist version=\"1.0\"><dict><key>items</key><array>", "" },
        { "items a string", "<plist version=\"1.0\"><dict><key>items</key><string>rows</string></dict></plist>",
            "items are no array" },
        { "no dictionary", "<plist version=\"1.0\"><array/></plist>", "no dictionary" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list stays on screen while the file changes beneath it. Each tap must therefore read
        // the file anew, even though the library stays loaded after the first one.
        std::ofstream(listFile, std::ios::trunc) << c.contents;
        // Otherwise lines from the case before could satisfy the checks of this one.
        SystemConsoleLog::clearRecentLines();
        ASSERT_TRUE(driver->scrollTo("Beta Test").ok());
        ASSERT_TRUE(driver->tap("Beta Test").ok());
        driver->settle();
        auto alert = driver->currentAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), localizable("PLUGIN_LOAD_FAILED_TITLE"));
        EXPECT_EQ(topPage(), list) << "no empty pane is shown";
        auto lines = settingsLogLines();
        // Path and reason are looked for separately and may stand in different lines.
        EXPECT_TRUE(anyLineHas(lines, listFile.string())) << ::testing::PrintToString(lines);
        EXPECT_TRUE(anyLineHas(lines, c.reason)) << ::testing::PrintToString(lines);
        // The alert is closed so that the next round taps the list again and does not find this
        // round's alert.
        ASSERT_TRUE(driver->chooseAlertAction(localizable("OK")).ok());
        driver->settle();
    }

    // Mended, the same row opens its pane.
    std::ofstream(listFile, std::ios::trunc) << sound;
    // Needs no scrolling, as the loop has already brought the row into view.
    ASSERT_TRUE(driver->tap("Beta Test").ok());
    driver->settle();
    EXPECT_FALSE(driver->currentAlert());
    EXPECT_EQ(topPage()->className(), "TSTBetaSettingsController");
}

TEST_F(SettingsRootListTest, BundleFailuresAreLoggedUnderTheSettingsHost)
{
    vyra::testing::installBrokenBundle("Broken", kApplications, "com.quelm.Broken", "Broken Settings");
    showRootList();
    // Cleared after the list is shown, so only lines written while opening the row are examined.
    SystemConsoleLog::clearRecentLines();
    ASSERT_TRUE(driver->scrollTo("Broken Settings").ok());
    ASSERT_TRUE(driver->tap("Broken Settings").ok());
    driver->settle();
    ASSERT_TRUE(driver->currentAlert());
    EXPECT_TRUE(anyLineHas(settingsLogLines(), "Could not open the settings bundle \"Broken\""));
    // Goes through all recent lines, not only those of the settings host, so that none written
    // under the other name goes unnoticed.
    for (auto& line : SystemConsoleLog::recentLines()) {
        SCOPED_TRACE(line);
        EXPECT_EQ(line.find("pairing:"), std::string::npos);
    }
}

TEST_F(SettingsRootListTest, TappingARowLoadsItsLibraryOnceAndShowsItsPrincipalPane)
{
    vyra::testing::installTestBundle("TestAlphaSettings", kApplications);
    showRootList();
    int loads = 0;
    // Registered after the list is shown; the count therefore covers the two openings, and only
    // the first of them may load the library.
    auto token = EventCenter::defaultCenter().observe("TSTAlphaSettingsLoaded", [&](const Notification&) { ++loads; });

    ASSERT_TRUE(driver->tap("alpha Test").ok());
    driver->settle();
    ASSERT_EQ(topPage()->className(), "TSTAlphaSettingsController");
    EXPECT_EQ(topPage()->title(), "Alpha Pane");
    EXPECT_TRUE(driver->isShowing("Alpha Row")) << driver->screenText();
    // Holding the first page keeps it alive after it is popped. Its address cannot be reused, so
    // the comparison of pointers below is reliable.
    auto first = topPage();

    // Going back without animation makes the list the top page again for the second tap.
    navigation->popViewControllerAnimated(false);
    driver->settle();
    ASSERT_TRUE(driver->tap("alpha Test").ok());
    driver->settle();
    token->remove();
    EXPECT_EQ(topPage()->className(), "TSTAlphaSettingsController");
    EXPECT_NE(topPage(), first) << "each opening makes a new page";
    EXPECT_EQ(loads, 1);
}

// A page that a bundle's list file names reads its own list file and strings from that bundle, not the app's.
TEST_F(SettingsRootListTest, ABundlesSubPageReadsItsRowsAndTextsFromTheBundle)
{
    vyra::testing::installTestBundle("TestBetaSettings", kApplications);
    showRootList();
    ASSERT_TRUE(driver->tap("Beta Test").ok());
    driver->settle();
    ASSERT_EQ(topPage()->className(), "TSTBetaSettingsController");
    // Kept to compare its resource folder with that of the page opened from it.
    auto pane = std::dynamic_pointer_cast<ListController>(topPage());
    ASSERT_NE(pane, nullptr);

    ASSERT_TRUE(driver->tap("Beta Details").ok());
    driver->settle();
    ASSERT_EQ(topPage()->className(), "TSTBetaDetailController");
    auto detail = std::dynamic_pointer_cast<ListController>(topPage());
    ASSERT_NE(detail, nullptr);
    // The sub-page must take over the bundle folder of the page it was opened from; its title and
    // row below are found only there.
    EXPECT_EQ(detail->bundleResourcePath(), pane->bundleResourcePath());
    EXPECT_EQ(detail->title(), "Beta Detail");
    EXPECT_TRUE(driver->isShowing("Beta Detail Row")) << driver->screenText();
}

TEST_F(SettingsRootListTest, ABundleWhoseLibraryFailsToLoadShowsAnErrorAndTheHostRuns)
{
    vyra::testing::installBrokenBundle("Broken", kApplications, "com.quelm.Broken", "Broken Settings");
    // A working bundle beside the broken one shows at the end that the failure did not harm the
    // list.
    vyra::testing::installTestBundle("TestBetaSettings", kApplications);
    showRootList();

    // The plug-in rows follow the list file's rows, below the first screen.
    ASSERT_TRUE(driver->scrollTo("Broken Settings").ok());
    ASSERT_TRUE(driver->tap("Broken Settings").ok());
    driver->settle();
    auto alert = driver->currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), localizable("PLUGIN_LOAD_FAILED_TITLE"));
    EXPECT_EQ(topPage(), list);
    ASSERT_TRUE(driver->chooseAlertAction(localizable("OK")).ok());
    driver->settle();

    ASSERT_TRUE(driver->scrollTo("Beta Test").ok());
    ASSERT_TRUE(driver->tap("Beta Test").ok());
    driver->settle();
    EXPECT_EQ(topPage()->className(), "TSTBetaSettingsController");
}

// Bundles the host cannot open: an alert names the row, no page is shown and the list stays usable.
TEST_F(SettingsRootListTest, ABundleWithoutEntryPointOrWithAPrincipalClassThatIsNoPageShowsTheAlert)
{
    struct Case {
        const char* bundle;
        const char* title;
    };
    const Case cases[] = {
        { "TestNoEntrySettings", "No Entry Test" },
        { "TestNotAPageSettings", "Not A Page Test" },
    };
    for (const auto& c : cases)
        vyra::testing::installTestBundle(c.bundle, kApplications);
    vyra::testing::installTestBundle("TestBetaSettings", kApplications);
    showRootList();
    // Builds the expected message by putting the row's title in place of the two characters "%@".
    // The text must contain them: if they are not found, replace() throws.
    auto messageFor = [this](const std::string& title) {
        std::string message = localizable("PLUGIN_LOAD_FAILED_MESSAGE");
        return message.replace(message.find("%@"), 2, title);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bundle);
        ASSERT_TRUE(driver->scrollTo(c.title).ok());
        ASSERT_TRUE(driver->tap(c.title).ok()) << driver->screenText();
        driver->settle();
        auto alert = driver->currentAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), localizable("PLUGIN_LOAD_FAILED_TITLE"));
        EXPECT_EQ(alert->message(), messageFor(c.title));
        EXPECT_EQ(topPage(), list);
        ASSERT_TRUE(driver->chooseAlertAction(localizable("OK")).ok());
        driver->settle();
        // The alert must be gone before the next case, or its check for an alert could pass on the
        // old one.
        EXPECT_FALSE(driver->currentAlert());
    }
    ASSERT_TRUE(driver->scrollTo("Beta Test").ok());
    ASSERT_TRUE(driver->tap("Beta Test").ok());
    driver->settle();
    EXPECT_EQ(topPage()->className(), "TSTBetaSettingsController");
}

TEST_F(SettingsRootListTest, SuppressSensitiveRemovesTheRowsItNames)
{
    vyra::testing::installTestBundle("TestAlphaSettings", kApplications);
    // The preference is set before the list is shown, since the rows are chosen while it is built.
    setSuppressSensitiveUI(true);
    showRootList();
    // The alpha bundle is installed but gets no row either, so the setting hides plug-in rows as
    // well as fixed ones.
    EXPECT_TRUE(pluginRowIdentifiers().empty());
    for (const char* identifier : { "GENERAL_LINK", "HEALTH_SETTINGS_ID", "DO_NOT_DISTURB_ID", "PASSCODE_ID",
             "NOTIFICATIONS_ID", "com.quelm.reminders" })
        EXPECT_FALSE(list->specifierForID(identifier)) << identifier;
    EXPECT_TRUE(list->specifierForID("APP_LAYOUT_ID")) << "other rows of the list file stay";
    // Asks for the general page although its row has been removed; nothing may be pushed.
    list->selectGeneralCategory();
    driver->settle();
    EXPECT_EQ(topPage(), list) << "without a General row the request does nothing";
}

TEST_F(SettingsRootListTest, AddOnAppsFormTheLastSectionAndTheFirst25KeepTheirIcons)
{
    installAddOnApps(30);
    showRootList();
    SpecifierList addOns;
    for (const auto& row : list->cachedSpecifiers()) {
        // This property marks the rows of add-on apps and separates them from fixed and plug-in
        // rows.
        if (row->hasProperty("BRVFennixAppBundleIDKey"))
            addOns.push_back(row);
    }
    ASSERT_EQ(addOns.size(), 30u);
    EXPECT_EQ(addOns.front()->name(), "App 01");
    EXPECT_EQ(addOns.back()->name(), "App 30");
    // The last add-on row is also the last row of the whole list, so no other section follows.
    EXPECT_EQ(addOns.back(), list->cachedSpecifiers().back());
    EXPECT_TRUE(list->specifierAtIndex(indexOf("com.example.app01") - 1)->isGroup());
    for (size_t i = 0; i < addOns.size(); ++i) {
        const auto& row = addOns[i];
        // Indexes 0 to 24, "App 01" to "App 25", keep their icons loaded; from "App 26" on the
        // flag must be off. All of them load their icons lazily.
        EXPECT_EQ(row->property(SpecifierKey::kLazyIconKeepLoaded).toBool(), i < 25) << row->name();
        EXPECT_EQ(row->cellType(), CellType::LinkList);
        EXPECT_EQ(row->cellClass(), "BRVLinkCell");
        EXPECT_TRUE(row->property(SpecifierKey::kLazyIconLoading).toBool());
        EXPECT_EQ(row->stringProperty(SpecifierKey::kAppSettingsBundleIdentifier), row->identifier());
    }
    // Two identifiers are in use: the icon is asked for by the watch app's key, while the row
    // itself is identified by the container app, as the lookup below shows.
    EXPECT_EQ(addOns[4]->stringProperty(SpecifierKey::kLazyIconAppIdentifier), "com.example.app05.watchkitapp");
    EXPECT_EQ(list->specifierForBundle("com.example.app07"), addOns[6]);
}

TEST_F(SettingsRootListTest, AddOnAppsSortByTheirNamesNotTheirKeys)
{
    // The keys number the names in this order: Zephyr is app01, alpine app02, Émeraude app03 and
    // Birch app04. Sorted by name the keys must come out as 02, 04, 03, 01, which no sort by key
    // would give.
    installAddOnApps({ "Zephyr", "alpine", "Émeraude", "Birch" });
    showRootList();
    std::vector<std::string> names, keys;
    for (const auto& row : list->cachedSpecifiers()) {
        if (!row->hasProperty("BRVFennixAppBundleIDKey"))
            continue;
        names.push_back(row->name());
        keys.push_back(row->identifier());
    }
    EXPECT_EQ(names, (std::vector<std::string> { "alpine", "Birch", "Émeraude", "Zephyr" }));
    EXPECT_EQ(keys,
        (std::vector<std::string> {
            "com.example.app02", "com.example.app04", "com.example.app03", "com.example.app01" }));
}

TEST_F(SettingsRootListTest, StocksAndWeatherGetNoAddOnRowAndNoAppsAddNoSection)
{
    showRootList();
    // This is a copy of the list's rows, so the rebuild below does not change it.
    auto before = list->cachedSpecifiers();
    // A group at the end would be the heading of an add-on section that has no rows.
    EXPECT_FALSE(before.back()->isGroup());

    Dictionary apps;
    for (const char* key : { "com.quelm.stocks.watchapp", "com.quelm.weather.watchapp" }) {
        Dictionary info;
        info[WatchAddOnInstaller::kContainerAppBundleIDKey] = Value(key);
        info[WatchAddOnInstaller::kAppNameKey] = Value(key);
        apps[key] = Value(info);
    }
    ASSERT_TRUE(WatchAddOnInstaller::sharedDeviceConnection()->setInstalledApplications(apps).ok());
    // Gives the update event time to reach the list, which must then skip both apps and end up
    // with as many rows as before.
    driver->settle();
    EXPECT_EQ(list->cachedSpecifiers().size(), before.size()) << "the update event rebuilt the same rows";
    EXPECT_FALSE(list->specifierForID("com.quelm.stocks.watchapp"));
}

TEST_F(SettingsRootListTest, TheLayoutRowShowsAnEmptyPageWhileTheEditorIsAbsent)
{
    showRootList();
    ASSERT_TRUE(driver->tapIdentifier("APP_LAYOUT_ID").ok());
    driver->settle();
    ASSERT_NE(topPage(), list);
    // The page shown in place of the editor still carries the editor's title.
    EXPECT_EQ(topPage()->title(), localizable("MY_PINDLE"));
    // With no editor bundle to ask, the reset reports false instead of failing in some other way.
    EXPECT_FALSE(BRVSettingsListController::resetLayoutIconPositions());
}

TEST_F(SettingsRootListTest, TheLayoutRowShowsTheEditorsFirstPageAndResetGoesThroughItsPrincipalClass)
{
    auto built = vyra::testing::builtTestBundle("TestLayoutSettings");
    // The host looks for the editor under a fixed name, so the test bundle is copied under that
    // name and not its own. The folder is created first because the copy does not make parents.
    auto target
        = ContainerPaths::ensureDirectory(ContainerPaths::resolve(kLayoutFolder)) / "MerrowLayoutSettings.bundle";
    std::filesystem::copy(built, target, std::filesystem::copy_options::recursive);
    showRootList();
    ASSERT_TRUE(driver->tapIdentifier("APP_LAYOUT_ID").ok());
    driver->settle();
    EXPECT_EQ(topPage()->className(), "TSTLayoutViewController");

    int resets = 0;
    auto token
        = EventCenter::defaultCenter().observe("TSTLayoutIconPositionsReset", [&](const Notification&) { ++resets; });
    // A static call that needs no list: it reaches the principal class of the bundle, whose
    // notification is counted here.
    EXPECT_TRUE(BRVSettingsListController::resetLayoutIconPositions());
    token->remove();
    EXPECT_EQ(resets, 1);
}

// The layout editor's page and a plug-in's pane come back to the list through a back button of the same colour:
// the bar's, the app's orange.
TEST_F(SettingsRootListTest, TheLayoutEditorsBackButtonHasTheBarsTintLikeEveryOther)
{
    auto target
        = ContainerPaths::ensureDirectory(ContainerPaths::resolve(kLayoutFolder)) / "MerrowLayoutSettings.bundle";
    std::filesystem::copy(
        vyra::testing::builtTestBundle("TestLayoutSettings"), target, std::filesystem::copy_options::recursive);
    vyra::testing::installTestBundle("TestAlphaSettings", kApplications);
    showRootList();
    // The navigation bar belongs to the test's own stack, so the test applies the app's style
    // itself before it reads any colour.
    CompanionPalette::styleNavigationBar(*navigation->navigationBar());
    // Gives the clear colour when there is no back button, so a missing button fails the
    // comparison instead of crashing the test.
    auto backColour = [this] {
        auto back = std::dynamic_pointer_cast<Button>(driver->findByIdentifier("BackButton"));
        return back ? back->titleLabel()->textColor() : Color::clear();
    };
    // The first row opens the layout editor, the second an ordinary plug-in pane; both must show
    // the same tint.
    for (const char* row : { "App Layout", "alpha Test" }) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(driver->tap(row).ok());
        driver->settle();
        EXPECT_EQ(backColour(), CompanionPalette::tintColor());
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(SettingsRootListTest, TheWalletRowTakesTheCachedAnswersTitle)
{
    // The stored answer says that registration is not supported, which must turn the title into
    // "Wallet" whatever display name the bundle brings.
    ASSERT_TRUE(PrefsDomainStore::standard()->setBoolForKey(false, "walboRegistrationSupportedInRegion").ok());
    // The agent agrees with the cached answer, so the title stays.
    WalletCompanionAgent::shared().setRegionSupport(WalletCompanionAgent::kRegionUnsupported);
    vyra::testing::installBrokenBundle("VeskWalboBridgeSettings", kApplications, "com.quelm.Walbo", "Wallet Bundle");
    showRootList();
    EXPECT_EQ(list->specifierForID("com.quelm.Walbo")->name(), "Wallet");
    // The agent is shared by the process, so its answer is taken back before another test runs.
    WalletCompanionAgent::shared().resetForTesting();
}

TEST_F(SettingsRootListTest, TheWalletRowTakesTheAgentsFreshAnswer)
{
    ASSERT_TRUE(PrefsDomainStore::standard()->setBoolForKey(false, "walboRegistrationSupportedInRegion").ok());
    // Here the agent contradicts the stored answer, so the row has to change once the agent has
    // replied.
    WalletCompanionAgent::shared().setRegionSupport(WalletCompanionAgent::kRegionSupported);
    vyra::testing::installBrokenBundle("VeskWalboBridgeSettings", kApplications, "com.quelm.Walbo", "Wallet Bundle");
    showRootList();
    // The reply arrives asynchronously; the title and the stored preference are checked only after
    // it has been handled.
    environment.runUntilIdle();
    driver->settle();
    EXPECT_EQ(list->specifierForID("com.quelm.Walbo")->name(), "Wallet & Payments");
    EXPECT_TRUE(PrefsDomainStore::standard()->boolForKey("walboRegistrationSupportedInRegion"));
    WalletCompanionAgent::shared().resetForTesting();
}

TEST_F(SettingsRootListTest, RowsGetTheirIconsSetUp)
{
    // One row from an installed bundle and, further down, one fixed row: both must receive the
    // name of a square icon.
    vyra::testing::installBrokenBundle("VeskClockBridgeSettings", kApplications, "com.quelm.teshtimer", "Clock");
    showRootList();
    auto clock = list->specifierForID("com.quelm.teshtimer");
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->cellClass(), "BRVLinkCell");
    EXPECT_EQ(clock->stringProperty(kBRVSquareIconNameKey), "clock");
    auto reminders = list->specifierForID("com.quelm.reminders");
    EXPECT_EQ(reminders->stringProperty(kBRVSquareIconNameKey), "reminders");
}

}

namespace {

TEST_F(SettingsRootListTest, AFixedRowOpensItsBundleFromTheFolderOutsideTheScan)
{
    // The common bundles folder is not the scanned one. The beta bundle is copied here under the
    // folder name that the passcode row refers to, so its pane shows that the row finds its bundle
    // by folder name and not by identifier.
    auto target = ContainerPaths::ensureDirectory(ContainerPaths::resolve(SettingsBundleLoader::kBundlesPath))
        / "KelvoranSettings.bundle";
    std::filesystem::copy(
        vyra::testing::builtTestBundle("TestBetaSettings"), target, std::filesystem::copy_options::recursive);
    showRootList();
    EXPECT_TRUE(pluginRowIdentifiers().empty()) << "bundles of fixed rows get no row of their own";
    ASSERT_TRUE(driver->tapIdentifier("PASSCODE_ID").ok());
    driver->settle();
    EXPECT_EQ(topPage()->className(), "TSTBetaSettingsController");
}

}
