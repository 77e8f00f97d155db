#pragma once

#include "accessory-setup/QRXWiFiUnconfiguredAccessoryBrowser.h"

#include "platform/ui/TableViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace vyra {
class TextField;
}

namespace qrx {

// The test app's one screen: an SSID field, "Search" and "All" above the accessories a browser found (each "name
// (SSID)"); tapping one configures it, and the footer tells how many there are and how the last configuration
// ended.
class QRXTestListController : public vyra::TableViewController, public QRXWiFiUnconfiguredAccessoryBrowserDelegate {
public:
    std::string className() const override { return "QRXTestListController"; }

    void viewDidLoad() override;
    long tableViewNumberOfRowsInSection(vyra::TableView&, long) override;
    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath& indexPath) override;
    std::optional<std::string> tableViewTitleForFooterInSection(vyra::TableView&, long) override;
    void tableViewDidSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath& indexPath) override;

    void accessoryBrowserDidFindUnconfiguredAccessories(const QRXBrowserPtr&, const QRXAccessorySetPtr&) override;
    void accessoryBrowserDidRemoveUnconfiguredAccessories(const QRXBrowserPtr&, const QRXAccessorySetPtr&) override;
    void accessoryBrowserDidFinishConfiguringAccessoryWithStatus(
        const QRXBrowserPtr&, const QRXAccessoryPtr& accessory, long status) override;

private:
    void search();
    void reload();

    QRXBrowserPtr m_browser;
    std::shared_ptr<vyra::TextField> m_ssidField;
    std::vector<QRXAccessoryPtr> m_rows;
    std::string m_lastResult;
};

}
