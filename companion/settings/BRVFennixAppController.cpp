/*
 * Builds the pane of one add-on app in three layers: a show-on-watch row on top, the base pane's
 * rows in the middle, and the rows of the app's own settings bundle at the end. The install state
 * comes from a property on the pane's own specifier and decides whether the top row is a switch, a
 * spinner or absent. Flipping the switch stores the choice, sends the matching install or removal
 * request, and rebuilds the rows. The installer's answer is only logged here.
 */
#include "companion/settings/BRVFennixAppController.h"

#include "companion/settings/BRVFennixAppListController.h"
#include "companion/settings/BRVSettingsListController.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/runtime/PairingLog.h"
#include "platform/system/InstalledAppDirectory.h"
#include "platform/ui/AppSettingsListController.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/watch/WatchAddOnInstaller.h"

using namespace vyra;

VYRA_REGISTER_CLASS(BRVFennixAppController);

namespace {

// Besides "installed", the other state in which the app is on the watch and the pane offers the switch.
constexpr int64_t kInstalledAwaitingLaunch = 5;

}

// The two selector names must stay identical to the strings that specifiers() gives the switch
// row, since the row names its getter and setter by text.
const MethodTable& BRVFennixAppController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("BRVFennixAppController", &CompanionPaneController::classMethodTable());
        t.add("fennixAppShows:", &BRVFennixAppController::fennixAppShows);
        t.add("setFennixAppShows:specifier:", &BRVFennixAppController::setFennixAppShowsSpecifier);
        return t;
    }();
    return table;
}

// Without a specifier the state reads as 0.
int64_t BRVFennixAppController::installState() const
{
    auto row = specifier();
    return row ? row->property(kBRVFennixInstallationState).toInteger() : 0;
}

SpecifierList BRVFennixAppController::specifiers()
{
    // The list cached by the previous call already holds the switch and the app's own rows, so it
    // is dropped before the base class is asked for its rows.
    clearCachedSpecifiers();
    SpecifierList rows = CompanionPaneController::specifiers();
    int64_t state = installState();
    if (state != WatchAddOnInstaller::kNothingToShow) {
        SpecifierPtr shows;
        // State 5 gets the working switch just as kInstalled does. Any other state that reaches
        // this point, such as an install under way, gets a spinner with no target and no
        // selectors, so the user cannot send a second request from it.
        if (state == WatchAddOnInstaller::kInstalled || state == kInstalledAwaitingLaunch) {
            shows = Specifier::create(BRVFennixShowsOnWatchTitle(*this),
                std::static_pointer_cast<BRVFennixAppController>(shared_from_this()),
                "setFennixAppShows:specifier:", "fennixAppShows:", {}, CellType::Switch);
        } else {
            shows = Specifier::create({}, nullptr, {}, {}, {}, CellType::Spinner);
        }
        // Switch and spinner share one identifier, so a lookup by kShowRowID finds whichever was
        // built.
        shows->setIdentifier(BRVFennixAppListController::kShowRowID);
        // The group goes to index 0 and the row to index 1, which moves the base rows down to
        // start at index 2.
        rows.insert(rows.begin(), Specifier::emptyGroupSpecifier());
        rows.insert(rows.begin() + 1, shows);
    }
    auto own = fennixSpecifiersForIdentifier(applicationBundleIdentifier());
    rows.insert(rows.end(), own.begin(), own.end());
    setCachedSpecifiers(rows);
    return rows;
}

Value BRVFennixAppController::fennixAppShows(Specifier&)
{
    return Value(installState());
}

// The choice is written before the installer is called and is not rolled back if the request
// fails.
void BRVFennixAppController::setFennixAppShowsSpecifier(const Value& value, Specifier&)
{
    std::string app = applicationBundleIdentifier();
    bool shows = value.toBool();
    BRVWriteFennixAppChoice(app, shows);
    auto installer = WatchAddOnInstaller::sharedDeviceConnection();
    // The identifier and the direction are captured by value because the installer may call back
    // after this method has returned.
    auto logged = [app, shows](std::optional<int64_t> state, std::optional<Error> error) {
        if (error)
            PAIRING_LOG_WARNING("########### %s failed: %s (%s)", shows ? "Installing" : "Removing", app.c_str(),
                error->description().c_str());
        else if (shows)
            PAIRING_LOG_WARNING("########### Finished Installing: %s (State: %d)", app.c_str(), int(state.value_or(0)));
        else
            PAIRING_LOG_WARNING("########### Finished Removing: %s (State: %d)", app.c_str(), int(state.value_or(0)));
    };
    if (shows)
        installer->installApplication(app, logged);
    else
        installer->removeApplication(app, logged);
    if (auto row = specifierForID(BRVFennixAppListController::kShowRowID))
        row->setEnabled(false);
    reloadSpecifiers();
}

// Finds the installed app's record, then the list file named by the pane's specifier inside the
// app's bundle, and turns that file into rows. Each failure is logged and gives an empty list, so
// the pane still shows its other rows.
SpecifierList BRVFennixAppController::fennixSpecifiersForIdentifier(const std::string& identifier)
{
    auto record = InstalledAppDirectory::applicationRecordForBundleIdentifier(identifier);
    auto row = specifier();
    std::string name = row ? row->stringProperty(SpecifierKey::kListFile) : std::string();
    std::filesystem::path bundle
        = record ? ContainerPaths::resolve(record->bundleLocation + "/Settings.bundle") : std::filesystem::path();
    // An app without a record yields no path, so a missing app and a missing file end in the same
    // branch below.
    auto path = record ? AppSettingsListController::listFilePath(bundle, name) : std::nullopt;
    if (!path) {
        PAIRING_LOG_WARNING("ERROR: Can't find plist %s in bundle %s", name.c_str(),
            record ? ContainerPaths::devicePath(bundle).c_str() : "(null)");
        return {};
    }
    // A file that parses but whose root is not a dictionary is refused like one that cannot be
    // read.
    auto contents = PropertyListCodec::readFile(*path);
    if (!contents.ok() || !contents.value().isDictionary()) {
        PAIRING_LOG_WARNING("ERROR: Couldn't load plist from %s", ContainerPaths::devicePath(*path).c_str());
        return {};
    }
    // The app's own values live in the app's own domain, whatever its file names.
    return AppSettingsListController::specifiersFromDictionary(contents.value().dictionary(), bundle, identifier,
        std::static_pointer_cast<ListController>(shared_from_this()), row);
}
