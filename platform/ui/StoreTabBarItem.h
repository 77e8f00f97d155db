#pragma once

#include "platform/foundation/Object.h"
#include "platform/ui/Color.h"

#include <memory>
#include <string>

namespace vyra {

class TabBarItem;
class ViewController;

// One tab of the app-catalogue shell: its identifier, the toolkit tab item that shows it, and the
// controller it shows (a custom root wins over the store page the item makes itself).
class StoreTabBarItem : public Object {
public:
    explicit StoreTabBarItem(std::string identifier);
    std::string className() const override { return "StoreTabBarItem"; }

    const std::string& identifier() const { return m_identifier; }
    std::shared_ptr<TabBarItem> underlyingTabBarItem() const { return m_tabBarItem; }
    void setUnderlyingTabBarItem(std::shared_ptr<TabBarItem> item) { m_tabBarItem = std::move(item); }

    bool alwaysCreatesRootViewController() const { return m_alwaysCreatesRoot; }
    void setAlwaysCreatesRootViewController(bool value) { m_alwaysCreatesRoot = value; }
    std::shared_ptr<ViewController> customRootViewController() const { return m_customRoot; }
    void setCustomRootViewController(std::shared_ptr<ViewController> controller)
    {
        m_customRoot = std::move(controller);
    }
    // The controller of the tab: the custom root, else a store page for the identifier (made once).
    std::shared_ptr<ViewController> rootViewController();

    int barTintStyle() const { return m_barTintStyle; }
    void setBarTintStyle(int style) { m_barTintStyle = style; }
    Color interfaceTintColor() const { return m_interfaceTint; }
    void setInterfaceTintColor(Color color) { m_interfaceTint = color; }

private:
    std::string m_identifier;
    std::shared_ptr<TabBarItem> m_tabBarItem;
    bool m_alwaysCreatesRoot = false;
    std::shared_ptr<ViewController> m_customRoot;
    std::shared_ptr<ViewController> m_storePage;
    int m_barTintStyle = 0;
    Color m_interfaceTint = Color::rgb(0, 122.0 / 255, 1);
};

using StoreTabBarItemPtr = std::shared_ptr<StoreTabBarItem>;

}
