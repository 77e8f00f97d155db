/*
 * Builds the root settings list from the base class's rows and adjusts them before they are
 * cached: update badge, wallet name, hidden sensitive rows and help footer. An update notification
 * or a new appearance calls reloadSpecifiers(), and the wallet check may rename its row after the
 * list is built. Selecting a row goes to the base class except for the layout row, which loads its
 * page from a bundle. Callbacks that can run later hold the controller weakly, so they do nothing
 * once it is gone.
 */
#include "companion/BRVSettingsListController.h"

#include "companion/BRVFlags.h"
#include "companion/BRVPreferencesAppController.h"
#include "companion/BRVSetupStrings.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/PairingLog.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"

using namespace vyra;

namespace {

constexpr const char* kGeneralIdentifier = "GENERAL_LINK";
constexpr const char* kNotOnPindleIdentifier = "NOT_ON_PINDLE_ID";
constexpr const char* kAppLayoutIdentifier = "APP_LAYOUT_ID";
constexpr const char* kPairingIdentifier = "PAIRING_ID";
constexpr const char* kWalletIdentifier = "com.quelm.Walbo";
constexpr const char* kLayoutBundlePath = "/System/Library/VeskPreferenceBundles/Customization/MerrowLayoutSettings.bundle";

// The page shown for the layout row when the layout editor is not installed.
class BRVEmptyPane : public ListController {
public:
    std::string className() const override { return "BRVEmptyPane"; }
};

}

std::string SettingsLocalizedString(const std::string& key)
{
    return ResourceBundle::mainBundle()->localizedStringForKey(key, {}, "Settings");
}

BRVSettingsListController::BRVSettingsListController() = default;

BRVSettingsListController::~BRVSettingsListController()
{
    // Zero means that no registration succeeded, so there is nothing to cancel.
    if (m_badgeToken > 0)
        CrossProcessNotify::cancel(m_badgeToken);
}

const MethodTable& BRVSettingsListController::classMethodTable()
{
    // Chains to the base class's table. As a function-local static it is built once, on the first
    // call.
    static const MethodTable table("BRVSettingsListController", &BRVPreferencesListController::classMethodTable());
    return table;
}

std::string BRVSettingsListController::listTitle() const
{
    return ResourceBundle::mainBundle()->localizedStringForKey("SETTINGS", {}, "Localizable");
}

std::optional<std::string> BRVSettingsListController::localizedPrefsStringForString(const std::string& string) const
{
    return SettingsLocalizedString(string);
}

SpecifierList BRVSettingsListController::hardcodedSpecifiers()
{
    // The row names its pane by class name as a string, so renaming that class means changing this
    // text too.
    auto reminders = Specifier::create(SettingsLocalizedString("REMINDERS"),
        std::static_pointer_cast<BRVSettingsListController>(shared_from_this()), {}, {}, "BRVReminderListController",
        CellType::Link);
    reminders->setIdentifier("com.quelm.reminders");
    return { reminders };
}

std::optional<size_t> BRVSettingsListController::indexOfGeneralController()
{
    return indexOfSpecifierID(kGeneralIdentifier);
}

// Returns the cached rows if there are any. Otherwise every adjustment below is made before
// setCachedSpecifiers(), so callers that get the cache see the finished list.
SpecifierList BRVSettingsListController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    SpecifierList rows = BRVPreferencesListController::specifiers();

    // The badge goes on the General row only, and this loop runs only while the list is being
    // built. That is why the badge notification has to trigger a reload.
    if (BRVPreferencesAppController::hasUpdateAvailable()) {
        for (const auto& row : rows) {
            if (row->identifier() == kGeneralIdentifier)
                row->setBadgeNumber(1);
        }
    }

    std::weak_ptr<BRVSettingsListController> weakSelf = std::static_pointer_cast<BRVSettingsListController>(shared_from_this());
    // The wallet check answers twice: the return value names the row now, and the callback can
    // correct it later. The callback moves to the main queue because it touches the list.
    bool walletSupported = BRVWalletSettingsSupported([weakSelf](bool supported) {
        TaskQueues::onMain([weakSelf, supported] {
            auto self = weakSelf.lock();
            if (!self)
                return;
            // The row is looked up again by identifier instead of being captured, since the list
            // may have been rebuilt by then or may lack the row.
            if (auto wallet = self->specifierForID(kWalletIdentifier)) {
                wallet->setName(SettingsLocalizedString(supported ? "VeskWalboBridgeSettings" : "VeskWalboBridgeSettings_NoTindra"));
                self->reloadSpecifier(wallet);
            }
        });
    });
    // Only the negative answer needs a change here; otherwise the row keeps the name it was loaded
    // with until the callback arrives.
    if (!walletSupported) {
        for (const auto& row : rows) {
            if (row->identifier() == kWalletIdentifier) {
                row->setName(SettingsLocalizedString("VeskWalboBridgeSettings_NoTindra"));
                break;
            }
        }
    }

    setTitle(SettingsLocalizedString("MY_WATCH"));

    if (BRVShouldSuppressSensitiveUI()) {
        static const char* const sensitive[]
            = { kGeneralIdentifier, "HEALTH_SETTINGS_ID", "DO_NOT_DISTURB_ID", "PASSCODE_ID", "NOTIFICATIONS_ID" };
        // Runs before the footer search below, so the footer is attached to a group that is still
        // in the final list.
        std::erase_if(rows, [](const SpecifierPtr& row) {
            for (const char* identifier : sensitive) {
                if (row->identifier() == identifier)
                    return true;
            }
            return false;
        });
    }

    // The help link under the last group.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        // Searching from the end finds the last group header. With group A, a row, group B, a row,
        // the loop skips the last row, puts the footer on B and stops, leaving A alone.
        if (!(*it)->isGroup())
            continue;
        Specifier::HyperlinkFooter footer;
        footer.text = SettingsLocalizedString("LEARN_MORE_FOOTER");
        // The link range starts at 0 and takes its length from the text, so it spans the whole
        // footer.
        footer.location = 0;
        footer.length = footer.text.size();
        footer.url = BRVGuidedToursURL();
        (*it)->setHyperlinkFooter(footer);
        break;
    }

    setCachedSpecifiers(rows);
    return rows;
}

void BRVSettingsListController::reloadSpecifiers()
{
    reloadSpecifierID(kNotOnPindleIdentifier);
    BRVPreferencesListController::reloadSpecifiers();
}

std::shared_ptr<ViewController> BRVSettingsListController::generalViewController()
{
    // The pane comes from the row itself, so a list without the General row, as when sensitive
    // rows are hidden, gives null.
    auto general = specifierForID(kGeneralIdentifier);
    if (!general)
        return nullptr;
    return controllerForSpecifier(general);
}

void BRVSettingsListController::viewWillAppear(bool animated)
{
    // Registers once for the controller's life, not on each appearance. A failed registration
    // leaves the token at 0, so the next appearance tries again.
    if (m_badgeToken == 0) {
        std::weak_ptr<BRVSettingsListController> weakSelf
            = std::static_pointer_cast<BRVSettingsListController>(shared_from_this());
        auto token = CrossProcessNotify::registerDispatch(kBRVSoftwareUpdateBadgeNotification, TaskQueues::main(), [weakSelf](int) {
            if (auto self = weakSelf.lock())
                self->reloadSpecifiers();
        });
        if (token.ok())
            m_badgeToken = token.value();
    }
    // Undoes the custom back button that selecting the pairing row installs, so it doesn't stay
    // for pages opened from other rows.
    navigationItem()->setBackBarButtonItem(nullptr);
    reloadSpecifiers();
    BRVPreferencesListController::viewWillAppear(animated);
}

void BRVSettingsListController::viewDidAppear(bool animated)
{
    BRVPreferencesListController::viewDidAppear(animated);
    auto split = splitViewController();
    // With two columns showing, General is selected once to fill the detail column. While the
    // split view is collapsed the flag stays unset, so a later appearance with two columns can
    // still make the selection.
    if (split && !split->isCollapsed() && !didFirstLoad()) {
        selectGeneralCategoryForcedShowController(false, false);
        setDidFirstLoad(true);
    }
}

// Handles the layout row entirely by itself and returns. For the pairing row it only prepares the
// back button, then lets the base class open the page.
void BRVSettingsListController::tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
{
    auto row = specifierAtIndexPath(indexPath);
    if (row && row->identifier() == kAppLayoutIdentifier) {
        std::shared_ptr<ViewController> page;
        auto bundle = ResourceBundle::bundleWithPath(kLayoutBundlePath);
        if (bundle) {
            PAIRING_LOG_WARNING("########### Found Layout Bundle!");
            auto instance = ClassRegistry::shared().createAs<ViewController>(bundle->principalClassName());
            // When the bundle's principal class is a navigation controller, its first page is
            // shown instead of the controller itself. An empty navigation controller or any other
            // view controller is used as it is.
            if (auto navigation = std::dynamic_pointer_cast<NavigationController>(instance); navigation && !navigation->viewControllers().empty())
                page = navigation->viewControllers().front();
            else
                page = instance;
        }
        // Reached without a bundle, but also when the bundle's principal class could not be
        // created, so the row still opens a page in both cases. Only the first case logs that the
        // bundle is missing.
        if (!page) {
            if (!bundle)
                PAIRING_LOG_WARNING("########### Did Not Find Layout Bundle!");
            auto empty = std::make_shared<BRVEmptyPane>();
            empty->setTitle(ResourceBundle::mainBundle()->localizedStringForKey("MY_PINDLE", {}, "Localizable"));
            page = empty;
        }
        showAsCategory(page);
        return;
    }
    // Set before the base class opens the page, so that the pairing page shows this text on its
    // back button.
    if (row && row->identifier() == kPairingIdentifier)
        navigationItem()->setBackBarButtonItem(std::make_shared<BarButtonItem>(
            ResourceBundle::mainBundle()->localizedStringForKey("BACK", {}, "Localizable"), BarButtonItemStyle::Plain));
    BRVPreferencesListController::tableViewDidSelectRowAtIndexPath(tableView, indexPath);
}
