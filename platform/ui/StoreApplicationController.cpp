/*
 * Runs the shell around a tab bar: it holds the client context, the tab items and a tab bar
 * controller that is built on first request. Items set earlier wait in the shell until then, and
 * later changes rebuild the tabs at once. Taps come back through a tab bar delegate, which reports
 * a reselected tab and restyles the bar after a selection. Loading makes a script context once and
 * hands it to the client's delegate on the script's own queue.
 */
#include "platform/ui/StoreApplicationController.h"

#include "platform/runtime/EventCenter.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"

namespace vyra {

namespace {

// Tells the shell when the user taps the tab that is already selected.
class ShellTabBarDelegate : public TabBarControllerDelegate {
public:
    explicit ShellTabBarDelegate(std::weak_ptr<StoreApplicationController> shell)
        : m_shell(std::move(shell))
    {
    }
    bool tabBarControllerShouldSelectViewController(
        TabBarController& tabs, const std::shared_ptr<ViewController>& controller) override
    {
        auto shell = m_shell.lock();
        // Only a tap on the tab already showing gets past this check; the answer is true either
        // way, so no selection is blocked here.
        if (!shell || tabs.selectedViewController() != controller)
            return true;
        for (const auto& item : shell->tabBarItems()) {
            if (item->rootViewController() == controller) {
                if (auto delegate = shell->delegate())
                    delegate->applicationDidReselectTabBarItem(*shell, item);
            }
        }
        return true;
    }
    void tabBarControllerDidSelectViewController(TabBarController&, const std::shared_ptr<ViewController>&) override
    {
        if (auto shell = m_shell.lock())
            shell->applySelectedTabStyle();
    }

private:
    // Weak because the shell owns this delegate through m_tabBarDelegate; a strong pointer back
    // would keep both alive for good.
    std::weak_ptr<StoreApplicationController> m_shell;
};

}

std::shared_ptr<StoreApplicationController> StoreApplicationController::create(
    const std::string& clientContextClassName, std::weak_ptr<StoreApplicationControllerDelegate> delegate)
{
    std::shared_ptr<StoreApplicationController> shell(new StoreApplicationController);
    shell->m_delegate = std::move(delegate);
    shell->m_clientContextClassName = clientContextClassName;
    StoreClientContextPtr context;
    if (!clientContextClassName.empty())
        context = ClassRegistry::shared().createAs<StoreClientContext>(clientContextClassName);
    // An unknown class name ends up here as null too, so the shell still gets a context.
    if (!context)
        context = std::make_shared<StoreClientContext>();
    context->initWithConfigurationDictionary(StoreClientContext::defaultConfiguration());
    shell->m_clientContext = context;
    return shell;
}

void StoreApplicationController::setClientContextConfiguration(const Dictionary& configuration)
{
    // A new context replaces the old one instead of the old one being reconfigured, so a pointer
    // taken earlier keeps its old configuration. The delegate is told last and already finds the
    // new context in the shell.
    StoreClientContextPtr context;
    if (!m_clientContextClassName.empty())
        context = ClassRegistry::shared().createAs<StoreClientContext>(m_clientContextClassName);
    if (!context)
        context = std::make_shared<StoreClientContext>();
    context->initWithConfigurationDictionary(configuration);
    m_clientContext = context;
    if (auto delegate = m_delegate.lock())
        delegate->applicationDidChangeClientContext(*this);
}

void StoreApplicationController::setTabBarItems(std::vector<StoreTabBarItemPtr> items, bool animated)
{
    m_items = std::move(items);
    (void)animated;
    rebuildTabs();
}

StoreTabBarItemPtr StoreApplicationController::tabBarItemWithIdentifier(const std::string& identifier) const
{
    for (const auto& item : m_items) {
        if (item->identifier() == identifier)
            return item;
    }
    return nullptr;
}

std::shared_ptr<TabBarController> StoreApplicationController::rootViewController()
{
    if (!m_tabBarController) {
        m_tabBarController = std::make_shared<TabBarController>();
        auto tabDelegate = std::make_shared<ShellTabBarDelegate>(
            std::static_pointer_cast<StoreApplicationController>(shared_from_this()));
        m_tabBarDelegate = tabDelegate;
        m_tabBarController->setDelegate(tabDelegate);
        // Needs m_tabBarController to be set, as rebuildTabs returns at once without it; this call
        // brings in the items that were set before.
        rebuildTabs();
    }
    return m_tabBarController;
}

void StoreApplicationController::rebuildTabs()
{
    if (!m_tabBarController)
        return;
    std::vector<std::shared_ptr<ViewController>> controllers;
    for (const auto& item : m_items) {
        auto controller = item->rootViewController();
        // An item with no controller gets no tab, so with items A, B, C and none for B, C sits at
        // index 1.
        if (!controller)
            continue;
        if (auto tab = item->underlyingTabBarItem())
            controller->setTabBarItem(tab);
        controllers.push_back(controller);
    }
    // Read before the list is replaced, while the old selection can still be asked for.
    auto selected = m_tabBarController->selectedViewController();
    m_tabBarController->setViewControllers(controllers);
    // Keep the tab the user was on when it is still there.
    for (size_t i = 0; i < controllers.size(); ++i) {
        // With B selected in A, B, C and a new list C, B, index 1 is chosen; if B is gone, the
        // choice is left to the tab bar controller.
        if (controllers[i] == selected) {
            m_tabBarController->setSelectedIndex(i);
            break;
        }
    }
    applySelectedTabStyle();
}

void StoreApplicationController::applySelectedTabStyle()
{
    if (!m_tabBarController)
        return;
    auto selected = m_tabBarController->selectedViewController();
    for (const auto& item : m_items) {
        if (!selected || item->rootViewController() != selected)
            continue;
        // A style other than 1 passes no colour below, so the dark tint of an earlier tab does not
        // stay.
        auto bar = m_tabBarController->tabBar();
        // Style 1 is the dark bar.
        bar->setBarTintColor(item->barTintStyle() == 1 ? std::optional<Color>(Color::white(0.08)) : std::nullopt);
        bar->setSelectedImageTintColor(item->interfaceTintColor());
        bar->setTintColor(item->interfaceTintColor());
        bar->refresh();
        bar->setNeedsDisplay();
        return;
    }
}

Dictionary StoreApplicationController::applicationOptionsWithLaunchOptions(const Dictionary& launchOptions)
{
    Dictionary options;
    options[kLaunchOptionsKey] = Value(launchOptions);
    return options;
}

void StoreApplicationController::loadApplicationWithOptions(const Dictionary&)
{
    if (m_loaded)
        return;
    // Set before the work starts; a second call returns above, so the delegate's hook is queued
    // once per shell.
    m_loaded = true;
    m_appContext = std::make_shared<StoreAppContext>();
    auto self = std::static_pointer_cast<StoreApplicationController>(shared_from_this());
    auto appContext = m_appContext;
    // The strong self in the block keeps the shell alive until the block has run, while the
    // delegate is held weakly and skipped if it is gone by then.
    std::weak_ptr<StoreApplicationControllerDelegate> weakDelegate = m_delegate;
    // The script context is set up on its evaluation queue; the delegate adds its globals there.
    appContext->evaluateAsync([self, appContext, weakDelegate](StoreScriptContext& scriptContext) {
        if (auto delegate = weakDelegate.lock())
            delegate->applicationEvaluateAppJavaScriptInContext(*self, appContext, scriptContext);
    });
}

void StoreApplicationController::userSelectTabWithIdentifier(const std::string& identifier)
{
    auto tabs = rootViewController();
    auto item = tabBarItemWithIdentifier(identifier);
    if (!item)
        return;
    const auto& controllers = tabs->viewControllers();
    for (size_t i = 0; i < controllers.size(); ++i) {
        if (controllers[i] == item->rootViewController()) {
            tabs->userSelectIndex(i);
            return;
        }
    }
}

void StoreApplicationController::applicationDidBecomeActive()
{
    m_active = true;
}

void StoreApplicationController::applicationWillResignActive()
{
    m_active = false;
}

bool StoreApplicationController::openURL(const std::string& url)
{
    m_openedURLs.push_back(url);
    return false;
}

void StoreApplicationController::beginNetworking()
{
    // No count is kept: two overlapping loads post two starts and two stops.
    EventCenter::defaultCenter().post(kNetworkingDidStartNotification, shared_from_this());
}

void StoreApplicationController::endNetworking()
{
    EventCenter::defaultCenter().post(kNetworkingDidStopNotification, shared_from_this());
}

}
