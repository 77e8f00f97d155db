/*
 * Drives one accessory browser from a table screen. A button starts a search, the browser calls
 * back as its delegate, and each callback copies the browser's set into the rows and reloads the
 * table. The table methods read only those rows, not the browser, so the count and the cells agree
 * between reloads. The browser and the buttons reach the controller through weak pointers, as the
 * controller owns them directly or through its view.
 */
#include "accessory-setup/tests/app/QRXTestListController.h"

#include "platform/foundation/PredicateFilter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace qrx {

void QRXTestListController::viewDidLoad()
{
    vyra::TableViewController::viewDidLoad();
    setTitle("Accessories");
    // Done here and not in a constructor, since shared_from_this works only once a shared_ptr owns
    // the controller.
    std::weak_ptr<QRXWiFiUnconfiguredAccessoryBrowserDelegate> delegate
        = std::dynamic_pointer_cast<QRXWiFiUnconfiguredAccessoryBrowserDelegate>(shared_from_this());
    // With no queue given, callbacks come on the main thread, which the table updates in them rely
    // on.
    m_browser = QRXWiFiUnconfiguredAccessoryBrowser::create(delegate, nullptr);

    auto header = std::make_shared<vyra::View>(vyra::Rect(0, 0, 375, 60));
    m_ssidField = std::make_shared<vyra::TextField>(vyra::Rect(16, 10, 200, 40));
    m_ssidField->setPlaceholder("SSID");
    header->addSubview(m_ssidField);
    std::weak_ptr<vyra::Object> weakSelf = shared_from_this();
    // The buttons start at 220 and 295: each is 70 wide with a gap of 5, so the second ends at 365
    // within the header's 375.
    double x = 220;
    // "Search" looks for the SSID in the field (every one when it is empty), "All" for every one.
    for (bool all : { false, true }) {
        auto button = vyra::Button::buttonWithType(vyra::ButtonType::System);
        button->setTitle(all ? "All" : "Search");
        button->setFrame(vyra::Rect(x, 10, 70, 40));
        button->addAction(
            [weakSelf, all](vyra::Control&) {
                auto self = std::static_pointer_cast<QRXTestListController>(weakSelf.lock());
                if (!self)
                    return;
                // Emptying the field first makes search take its branch without a filter, so both
                // buttons share one path.
                if (all)
                    self->m_ssidField->setText("");
                self->search();
            },
            vyra::ControlEvents::kTouchUpInside);
        header->addSubview(button);
        x += 75;
    }
    tableView()->setTableHeaderView(header);
}

// An empty field searches for everything; otherwise only that SSID.
void QRXTestListController::search()
{
    std::shared_ptr<const vyra::PredicateFilter> predicate;
    if (!m_ssidField->text().empty())
        predicate
            = vyra::PredicateFilter::withFormat("ssid = %@", { vyra::Value(m_ssidField->text()) }).valueOr(nullptr);
    m_browser->startSearchingForUnconfiguredAccessoriesMatchingPredicate(predicate);
}

// The rows are replaced before the table asks for them again; the other way round it would draw
// the old list.
void QRXTestListController::reload()
{
    m_rows = m_browser->unconfiguredAccessories()->sortedObjects();
    tableView()->reloadData();
}

long QRXTestListController::tableViewNumberOfRowsInSection(vyra::TableView&, long)
{
    return static_cast<long>(m_rows.size());
}

std::shared_ptr<vyra::TableViewCell> QRXTestListController::tableViewCellForRowAtIndexPath(
    vyra::TableView&, const vyra::IndexPath& indexPath)
{
    auto cell = std::make_shared<vyra::TableViewCell>();
    const auto& record = m_rows.at(static_cast<size_t>(indexPath.row));
    // Gives, for instance, "Lamp (QRX-Lamp)", with "?" for a missing name or SSID.
    cell->textLabel()->setText(record->name().value_or("?") + " (" + record->ssid().value_or("?") + ")");
    return cell;
}

std::optional<std::string> QRXTestListController::tableViewTitleForFooterInSection(vyra::TableView&, long)
{
    std::string footer = std::to_string(m_rows.size()) + " found";
    // Two rows and no result yet give "2 found"; after a success that leaves one, "1 found.
    // Finished Lamp: 0".
    return m_lastResult.empty() ? footer : footer + ". " + m_lastResult;
}

void QRXTestListController::tableViewDidSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath& indexPath)
{
    // Ignores a row that is no longer in the list. A negative row becomes a very large number in
    // the cast and is ignored too.
    if (static_cast<size_t>(indexPath.row) >= m_rows.size())
        return;
    m_browser->configureAccessoryWithConfigurationUIOnViewController(
        m_rows[static_cast<size_t>(indexPath.row)], sharedAs<vyra::ViewController>());
}

// The reported set is not used: the browser's whole set is read again, so finding and removing
// need the same step.
void QRXTestListController::accessoryBrowserDidFindUnconfiguredAccessories(
    const QRXBrowserPtr&, const QRXAccessorySetPtr&)
{
    reload();
}

void QRXTestListController::accessoryBrowserDidRemoveUnconfiguredAccessories(
    const QRXBrowserPtr&, const QRXAccessorySetPtr&)
{
    reload();
}

void QRXTestListController::accessoryBrowserDidFinishConfiguringAccessoryWithStatus(
    const QRXBrowserPtr&, const QRXAccessoryPtr& accessory, long status)
{
    // Stored before the reload so that the footer is drawn with it, and kept until another
    // configuration finishes.
    m_lastResult = "Finished " + (accessory ? accessory->name().value_or("?") : std::string("nothing")) + ": "
        + std::to_string(status);
    reload();
}

}
