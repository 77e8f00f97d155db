#pragma once

#include "platform/ui/StoreApplicationController.h"

#include <memory>
#include <vector>

class BRVPreferencesAppController;

// The application object's side of the app-catalogue tab shell: the tab items with the watch tab "my_watch"
// first, the shell's callbacks, the script global "PairedDeviceRegistry" and the network-activity indicator
// of the store pages. Owned by the application object; main thread only (the networking events hop there).
class BRVStoreTabShell {
public:
    explicit BRVStoreTabShell(BRVPreferencesAppController& app);
    ~BRVStoreTabShell();

    std::vector<vyra::StoreTabBarItemPtr> _tabBarItems();
    void replaceTabBarItems(bool animated);
    void _loadStoreApplicationWithLaunchOptions(const vyra::Dictionary& options);
    void applicationDidChangeClientContext(vyra::StoreApplicationController& store);
    void applicationDidReselectTabBarItem(
        vyra::StoreApplicationController& store, const vyra::StoreTabBarItemPtr& item);
    void applicationEvaluateAppJavaScriptInContext(vyra::StoreApplicationController& store,
        const std::shared_ptr<vyra::StoreAppContext>& appContext, vyra::StoreScriptContext& scriptContext);
    void _networkingStartNotification();
    void _networkingStopNotification();
    int networkStartCount() const { return m_networkStartCount; }

private:
    BRVPreferencesAppController& m_app;
    int m_networkStartCount = 0;
    int m_badgeToken = 0;
};
