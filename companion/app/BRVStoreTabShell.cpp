/*
 * Supplies the store application's tab bar, with the app's own watch tab among the store's tabs,
 * and answers the store's callbacks. Replacing the tabs and a change of client context both go
 * through _tabBarItems, which dresses the store's items, gives the watch tab its root controller
 * and registers for the badge notification. The network start and stop handlers share one count,
 * which they touch only in blocks sent to the main queue. Those blocks hold the application object
 * weakly and reach the count through it, so they do nothing once it is gone.
 */
#include "companion/app/BRVStoreTabShell.h"

#include "companion/app/BRVFlags.h"
#include "companion/app/BRVJSPairedDeviceRegistry.h"
#include "companion/app/BRVPreferencesAppController.h"
#include "companion/app/BRVStyle.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/Window.h"
#include "platform/watch/PairingSupportKit.h"

using namespace vyra;

namespace {

ImagePtr bundleImage(const std::string& name)
{
    // The watch tab's row has no selected image; its empty name becomes a null image here instead
    // of a bundle lookup.
    if (name.empty())
        return nullptr;
    return Image::named(name, ResourceBundle::mainBundle()->bundlePath(), Screen::mainScreen().scale());
}

}

BRVStoreTabShell::BRVStoreTabShell(BRVPreferencesAppController& app)
    : m_app(app)
{
}

BRVStoreTabShell::~BRVStoreTabShell()
{
    // Zero stands for "not registered", so there is nothing to cancel then.
    if (m_badgeToken > 0)
        CrossProcessNotify::cancel(m_badgeToken);
}

void BRVStoreTabShell::replaceTabBarItems(bool animated)
{
    if (m_app.storeApplicationController())
        m_app.storeApplicationController()->setTabBarItems(_tabBarItems(), animated);
}

// Keeps the store's order, drops the tabs that have no row in the table, and changes the store's
// item objects in place. Each call makes new underlying tabs.
std::vector<StoreTabBarItemPtr> BRVStoreTabShell::_tabBarItems()
{
    std::vector<StoreTabBarItemPtr> result;
    // With no controller or no context the list starts empty, and the result is the watch tab
    // alone.
    auto context = m_app.storeApplicationController() ? m_app.storeApplicationController()->clientContext() : nullptr;
    std::vector<StoreTabBarItemPtr> items
        = context ? context->tabBarItemsForStyle(1) : std::vector<StoreTabBarItemPtr> {};
    bool hasWatchTab = false;
    for (const auto& item : items)
        hasWatchTab = hasWatchTab || item->identifier() == kBRVMyWatchTabIdentifier;
    // The watch tab goes first only when the store did not list it; otherwise it stays where the
    // store put it.
    if (!hasWatchTab)
        items.insert(items.begin(), std::make_shared<StoreTabBarItem>(kBRVMyWatchTabIdentifier));

    StoreTabBarItemPtr watchItem;
    for (const auto& item : items) {
        // One row per tab the app can show, matched by identifier. Rows with a system item leave
        // the image names empty, since they are not read.
        struct Look {
            const char* identifier;
            const char* image;
            const char* selectedImage;
            const char* title;
            // The system item whose glyph the tab shows, in place of images of the app's own.
            std::optional<TabBarSystemItem> systemItem;
        };
        static const Look looks[] = {
            { "kembly", "TabBarKembly", "TabBarKemblySelected", "KEMBLY_TAB_TITLE", {} },
            { "featured", "TabBarFeatured", "TabBarFeaturedSelected", "FEATURED_TAB_TITLE", {} },
            { "charts", "", "", "CHARTS_TAB_TITLE", TabBarSystemItem::MostViewed },
            { "explore", "TabBarAppBrowse", "TabBarAppBrowseSelected", "BROWSE_TAB_TITLE", {} },
            { "search", "", "", "SEARCH_TAB_TITLE", TabBarSystemItem::Search },
            { kBRVMyWatchTabIdentifier, "TabBarMyWatch", "", "MY_WATCH_TAB_TITLE", {} },
        };
        const Look* look = nullptr;
        for (const auto& candidate : looks) {
            if (item->identifier() == candidate.identifier)
                look = &candidate;
        }
        if (!look)
            continue;
        std::shared_ptr<TabBarItem> tab;
        if (look->systemItem) {
            tab = std::make_shared<TabBarItem>(*look->systemItem, 0);
            // The app's localized title replaces the one that comes with the system item.
            tab->setTitle(BRVLocalizedString(look->title, "TabBar"));
        } else {
            tab = std::make_shared<TabBarItem>(
                BRVLocalizedString(look->title, "TabBar"), bundleImage(look->image), bundleImage(look->selectedImage));
        }
        tab->setAccessibilityIdentifier(item->identifier());
        item->setUnderlyingTabBarItem(tab);
        result.push_back(item);
        // The steps below give the tab a root controller of the app's own, so the other tabs skip
        // them.
        if (item->identifier() != kBRVMyWatchTabIdentifier)
            continue;
        watchItem = item;
        auto root = m_app.watchTabRootViewController();
        PAIRING_LOG_SETUP_WARNING("Watch tab root: skip-setup-flow %d, initial-sync-complete %d, resetting %d, "
                                  "has-paired-device %d, updating-in-setup %d",
            BRVShouldSkipSetupFlow(), PairingSupportKit::isPairedSyncComplete(), m_app.isResetting(),
            PairingSupportKit::hasPairedDevice(), m_app.isUpdatingPindleInSetupFlow());
        item->setAlwaysCreatesRootViewController(true);
        item->setCustomRootViewController(root);
        item->setBarTintStyle(1);
        item->setInterfaceTintColor(BRVAppTintColor());
        if (root)
            root->setTabBarItem(tab);
    }

    // Once for the life of the application object (the process, in the app).
    if (m_badgeToken == 0) {
        // The handler captures a weak reference, so the registration does not keep the application
        // object alive.
        auto weakSelf = m_app.weakSelf();
        auto token = CrossProcessNotify::registerDispatch(
            kBRVSoftwareUpdateBadgeNotification, TaskQueues::main(), [weakSelf](int) {
                if (auto self = weakSelf.lock())
                    self->badgeWatchTab();
            });
        // A failed registration leaves the token at zero, and the next build of the tabs tries
        // again.
        if (token.ok())
            m_badgeToken = token.value();
    }
    // The watch item has just received a new tab object, so the badge must be applied again after
    // every build.
    m_app.badgeTabItemIfNeeded(watchItem);
    return result;
}

void BRVStoreTabShell::_loadStoreApplicationWithLaunchOptions(const Dictionary& options)
{
    if (!m_app.storeApplicationController())
        return;
    m_app.storeApplicationController()->loadApplicationWithOptions(
        StoreApplicationController::applicationOptionsWithLaunchOptions(options));
}

void BRVStoreTabShell::applicationDidChangeClientContext(StoreApplicationController& store)
{
    store.setTabBarItems(_tabBarItems(), true);
    if (auto window = m_app.window())
        window->setRootViewController(store.rootViewController());
}

void BRVStoreTabShell::applicationDidReselectTabBarItem(StoreApplicationController&, const StoreTabBarItemPtr& item)
{
    if (!item || item->identifier() != kBRVMyWatchTabIdentifier || !m_app.settingsSplitViewController())
        return;
    const auto& columns = m_app.settingsSplitViewController()->viewControllers();
    // Searches from the last column back and pops only the first navigation controller found. With
    // two navigation columns the second returns to its root and the first stays as it is.
    for (auto it = columns.rbegin(); it != columns.rend(); ++it) {
        if (auto navigation = std::dynamic_pointer_cast<NavigationController>(*it)) {
            navigation->popToRootViewControllerAnimated(true);
            return;
        }
    }
}

void BRVStoreTabShell::applicationEvaluateAppJavaScriptInContext(
    StoreApplicationController&, const std::shared_ptr<StoreAppContext>& appContext, StoreScriptContext& scriptContext)
{
    scriptContext.setGlobal("PairedDeviceRegistry", BRVJSPairedDeviceRegistry::create(appContext));
}

// Only the step from 0 to 1 shows the indicator; later starts just raise the count.
void BRVStoreTabShell::_networkingStartNotification()
{
    auto weakSelf = m_app.weakSelf();
    TaskQueues::onMain([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (self->storeShell().m_networkStartCount == 0)
            self->setNetworkActivityIndicatorVisible(true);
        ++self->storeShell().m_networkStartCount;
    });
}

// Above one, a stop lowers the count at once; at zero it is ignored. The last stop waits half a
// second with the count still at 1, so the indicator does not flicker between requests that follow
// closely.
void BRVStoreTabShell::_networkingStopNotification()
{
    auto weakSelf = m_app.weakSelf();
    TaskQueues::onMain([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (self->storeShell().m_networkStartCount > 1) {
            --self->storeShell().m_networkStartCount;
            return;
        }
        if (self->storeShell().m_networkStartCount != 1)
            return;
        TaskQueues::main()->asyncAfter(0.5, [weakSelf] {
            auto later = weakSelf.lock();
            if (!later)
                return;
            // A start during the wait made the count 2, so this stop takes it to 1 and the
            // indicator stays on. If it is still 1, the count becomes 0 and the indicator goes
            // off; if another delayed stop already brought it to 0, nothing happens.
            if (later->storeShell().m_networkStartCount > 1) {
                --later->storeShell().m_networkStartCount;
            } else if (later->storeShell().m_networkStartCount == 1) {
                later->storeShell().m_networkStartCount = 0;
                later->setNetworkActivityIndicatorVisible(false);
            }
        });
    });
}
