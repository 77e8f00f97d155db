/*
 * Supplies a ready-made table as the controller's view and answers the table's questions itself.
 * tableView() is the way in: it loads the view on demand, so the appearance and editing hooks that
 * call it can trigger the load too. A flag kept across appearances tells the first one, which
 * reloads, from later ones.
 */
#include "platform/ui/TableViewController.h"

#include "platform/ui/Screen.h"

namespace vyra {

TableViewController::TableViewController(TableViewStyle style)
    : m_style(style)
{
}

std::shared_ptr<TableView> TableViewController::tableView()
{
    loadViewIfNeeded();
    return m_tableView;
}

void TableViewController::setTableView(const std::shared_ptr<TableView>& tableView)
{
    m_tableView = tableView;
    setView(tableView);
}

void TableViewController::loadView()
{
    auto table = std::make_shared<TableView>(Screen::mainScreen().bounds(), m_style);
    table->setAutoresizingMask(AutoresizingMask::kFlexibleWidth | AutoresizingMask::kFlexibleHeight);
    // shared_from_this() needs a shared_ptr that already owns the controller, so the view must not
    // be loaded from a constructor.
    auto self = std::dynamic_pointer_cast<TableViewController>(shared_from_this());
    table->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    table->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    setTableView(table);
}

void TableViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    auto table = tableView();
    if (!m_hasReloaded) {
        m_hasReloaded = true;
        table->reloadData();
    } else if (m_clearsSelectionOnViewWillAppear) {
        for (auto& path : table->indexPathsForSelectedRows())
            table->deselectRowAtIndexPath(path, animated);
    }
}

void TableViewController::setEditing(bool editing, bool animated)
{
    ViewController::setEditing(editing, animated);
    tableView()->setEditing(editing, animated);
}

std::shared_ptr<TableViewCell> TableViewController::tableViewCellForRowAtIndexPath(TableView&, const IndexPath&)
{
    // A blank cell, for a subclass that reports rows but does not override this method.
    return std::make_shared<TableViewCell>();
}

}
