#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/ui/StoreClientContext.h"
#include "platform/ui/StoreScriptContext.h"
#include "platform/ui/StoreTabBarItem.h"

#include <memory>
#include <string>
#include <vector>

namespace vyra {

class StoreApplicationController;
class TabBarController;
class TabBarControllerDelegate;
class ViewController;

// The client app's side of the app-catalogue shell. All optional; main thread.
class StoreApplicationControllerDelegate {
public:
    virtual ~StoreApplicationControllerDelegate() = default;
    virtual void applicationDidChangeClientContext(StoreApplicationController&) { }
    virtual void applicationDidReselectTabBarItem(StoreApplicationController&, const StoreTabBarItemPtr&) { }
    virtual void applicationEvaluateAppJavaScriptInContext(
        StoreApplicationController&, const std::shared_ptr<StoreAppContext>&, StoreScriptContext&)
    {
    }
};

// The app-catalogue shell: a tab bar of store pages (and the app's own tabs) whose tabs the catalogue
// service describes through the client context. Networking of its pages is announced with the two
// EventCenter events below (object: the controller), on any thread.
class StoreApplicationController : public Object {
public:
    static constexpr const char* kNetworkingDidStartNotification = "StoreNetworkingDidStartNotification";
    static constexpr const char* kNetworkingDidStopNotification = "StoreNetworkingDidStopNotification";
    static constexpr const char* kLaunchOptionsKey = "launchOptions";

    // `clientContextClassName` names a StoreClientContext subclass in the ClassRegistry (the base when empty
    // or unknown).
    static std::shared_ptr<StoreApplicationController> create(
        const std::string& clientContextClassName, std::weak_ptr<StoreApplicationControllerDelegate> delegate);
    std::string className() const override { return "StoreApplicationController"; }

    void setDelegate(std::weak_ptr<StoreApplicationControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<StoreApplicationControllerDelegate> delegate() const { return m_delegate.lock(); }

    StoreClientContextPtr clientContext() const { return m_clientContext; }
    // Replaces the context (a new configuration from the service) and tells the delegate.
    void setClientContextConfiguration(const Dictionary& configuration);

    const std::vector<StoreTabBarItemPtr>& tabBarItems() const { return m_items; }
    void setTabBarItems(std::vector<StoreTabBarItemPtr> items, bool animated);
    StoreTabBarItemPtr tabBarItemWithIdentifier(const std::string& identifier) const;
    // The tab bar controller of the shell (the window's root).
    std::shared_ptr<TabBarController> rootViewController();

    static Dictionary applicationOptionsWithLaunchOptions(const Dictionary& launchOptions);
    // Loads the store pages: makes the script context and lets the delegate add its globals.
    void loadApplicationWithOptions(const Dictionary& options);
    bool isLoaded() const { return m_loaded; }
    std::shared_ptr<StoreAppContext> appContext() const { return m_appContext; }

    // A tap on a tab of the bar (the selected one again: the reselect callback).
    void userSelectTabWithIdentifier(const std::string& identifier);

    // Forwarded lifecycle and URLs.
    void applicationDidBecomeActive();
    void applicationWillResignActive();
    bool openURL(const std::string& url);

    // The bar takes the look of the selected tab's item (bar tint style, interface tint).
    void applySelectedTabStyle();

    // The shell's pages network (the catalogue service, tests).
    void beginNetworking();
    void endNetworking();

private:
    StoreApplicationController() = default;
    void rebuildTabs();

    std::weak_ptr<StoreApplicationControllerDelegate> m_delegate;
    std::string m_clientContextClassName;
    StoreClientContextPtr m_clientContext;
    std::vector<StoreTabBarItemPtr> m_items;
    std::shared_ptr<TabBarController> m_tabBarController;
    std::shared_ptr<TabBarControllerDelegate> m_tabBarDelegate;
    std::shared_ptr<StoreAppContext> m_appContext;
    bool m_loaded = false;
    bool m_active = false;
    std::vector<std::string> m_openedURLs;
};

using StoreApplicationControllerPtr = std::shared_ptr<StoreApplicationController>;

}
