/*
 * Shows the categories of one content bundle and offers deletion for a single known bundle. Its
 * data comes from the row that opened it: the row's user info holds the bundle and the row's
 * target is the usage pane. Deletion goes from the button to confirmDeletion(), then to
 * deleteBundle() and over the usage pane's channel. After a successful purge the bundle and its
 * row are taken out of the usage pane before this pane is popped.
 */
#include "companion/settings/BRVUsageBundleDetailController.h"

#include "companion/settings/BRVUsageController.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CompanionPaneController.h"
#include "platform/ui/ConfirmationPresenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

using namespace vyra;

namespace {

ClassRegistry::Registrar<BRVUsageBundleDetailController> s_registrar("BRVUsageBundleDetailController");

}

const MethodTable& BRVUsageBundleDetailController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("BRVUsageBundleDetailController", &ListController::classMethodTable());
        // These names must match the texts given to the rows in specifiers(), which is how a row
        // finds its getter or action.
        t.add("valueForSpecifier:", &BRVUsageBundleDetailController::valueForSpecifier);
        t.add("confirmDeletion", &BRVUsageBundleDetailController::confirmDeletion);
        return t;
    }();
    return table;
}

BRVUsageBundleDetailController::BRVUsageBundleDetailController()
{
    setBundleResourcePath(ResourceBundle::mainBundle()->bundlePath());
}

WatchUsageBundle BRVUsageBundleDetailController::usageBundle() const
{
    auto row = specifier();
    if (!row)
        return {};
    // The pointer form of any_cast gives null instead of throwing when the row carries something
    // else; the caller then gets a default bundle.
    if (const auto* bundle = std::any_cast<WatchUsageBundle>(&row->userInfo()))
        return *bundle;
    return {};
}

std::shared_ptr<BRVUsageController> BRVUsageBundleDetailController::usagePane() const
{
    auto row = specifier();
    // A target of another type gives null, and deleteBundle() then stops before it sends anything.
    return row ? std::dynamic_pointer_cast<BRVUsageController>(row->target()) : nullptr;
}

SpecifierList BRVUsageBundleDetailController::specifiers()
{
    WatchUsageBundle bundle = usageBundle();
    // Set ahead of the cache check, so the title is refreshed even when the rows are not rebuilt.
    setTitle(bundle.name);
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    auto self = std::dynamic_pointer_cast<MethodTarget>(shared_from_this());
    SpecifierList rows { Specifier::emptyGroupSpecifier() };
    for (const auto& category : bundle.categories) {
        auto row = Specifier::create(category.name, self, {}, "valueForSpecifier:", {}, CellType::TitleValue);
        // The size is turned into text once and stored in the row; valueForSpecifier() merely
        // hands it back. A size of 0 shows the "NO_DATA" text.
        row->setValue(Value(BRVUsageController::prettyUsageString(category.size)));
        row->setCellClass("ListUsageCell");
        rows.push_back(row);
    }
    // Only the software update's bundle may be deleted: other bundles get no button.
    if (bundle.bundleIdentifier == kDeletableBundleIdentifier) {
        rows.push_back(Specifier::emptyGroupSpecifier());
        rows.push_back(Specifier::buttonSpecifier(localizedString("DELETE_BUTTON", "Usage"), self, "confirmDeletion"));
    }
    return rows;
}

Value BRVUsageBundleDetailController::valueForSpecifier(Specifier& row)
{
    return row.value();
}

void BRVUsageBundleDetailController::confirmDeletion()
{
    WatchUsageBundle bundle = usageBundle();
    // The same test that decides on the button, repeated because this method can also be called by
    // name.
    if (bundle.bundleIdentifier != kDeletableBundleIdentifier)
        return;
    Confirmation confirmation;
    confirmation.title = localizedString("DELETE_CONFIRMATION_TITLE", "Usage");
    confirmation.prompt = localizedString("DELETE_UPDATE_CONFIRMATION_DESCRIPTION", "Usage");
    // Replaces the two characters of the placeholder with the bundle's name; a text without the
    // placeholder is shown unchanged.
    if (auto at = confirmation.prompt.find("%@"); at != std::string::npos)
        confirmation.prompt.replace(at, 2, bundle.name);
    confirmation.okTitle = localizedString("DELETE_CONFIRMATION_BUTTON", "Usage");
    confirmation.cancelTitle = localizedString("CANCEL", "Usage");
    confirmation.destructive = true;
    // Held weakly so that an open prompt does not keep the pane alive; if the pane is gone,
    // confirming does nothing.
    std::weak_ptr<BRVUsageBundleDetailController> weakSelf
        = std::static_pointer_cast<BRVUsageBundleDetailController>(shared_from_this());
    ConfirmationPresenter::present(
        *this, confirmation, confirmation.title,
        [weakSelf] {
            if (auto self = weakSelf.lock())
                self->deleteBundle();
        },
        [] {});
}

void BRVUsageBundleDetailController::deleteBundle()
{
    WatchUsageBundle bundle = usageBundle();
    auto pane = usagePane();
    if (!pane || bundle.bundleIdentifier != kDeletableBundleIdentifier)
        return;
    // The window is remembered now because the view may have left it by the time the reply comes,
    // and the window that was blocked is the one to release.
    std::weak_ptr<Window> window = view()->window();
    if (auto w = window.lock())
        w->setUserInteractionEnabled(false);
    startNavigationBarSpinner(kSpinnerIdentifier);
    auto self = std::static_pointer_cast<BRVUsageBundleDetailController>(shared_from_this());
    // The completion owns both panes, so they live until the reply. The bundle is a copy, which
    // stays valid while the usage pane's list is edited below.
    pane->channel()->purgeUsageBundle(bundle, [self, pane, bundle, window](std::optional<Error> error) {
        // Input and spinner are restored before the error check, so a failed purge does not leave
        // the window blocked.
        if (auto w = window.lock())
            w->setUserInteractionEnabled(true);
        self->stopNavigationBarSpinner(kSpinnerIdentifier);
        if (error) {
            SystemConsoleLog::logf(LogLevel::Error, "Bridge", "Failed to purge usage bunde %s with error: %s",
                bundle.bundleIdentifier.c_str(), error->description().c_str());
            CompanionPaneController::presentWatchUnreachableAlert(*self);
            return;
        }
        auto& bundles = pane->bundleUsages();
        // The data goes first, then the row: a later rebuild of the usage pane reads this list and
        // would otherwise bring the row back.
        std::erase_if(
            bundles, [&](const WatchUsageBundle& b) { return b.bundleIdentifier == bundle.bundleIdentifier; });
        if (auto row = self->specifier())
            pane->removeSpecifier(row, true);
        if (auto navigation = self->navigationController())
            navigation->popViewControllerAnimated(true);
    });
}
