#pragma once

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace vyra {

// A controller whose view is a table with itself as data source and delegate. Subclasses answer the
// data source methods; it reloads the table on first appearance and clears the selection on appearing.
class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit TableViewController(TableViewStyle style = TableViewStyle::Plain);
    std::string className() const override { return "TableViewController"; }

    std::shared_ptr<TableView> tableView();
    void setTableView(const std::shared_ptr<TableView>& tableView);
    TableViewStyle tableViewStyle() const { return m_style; }
    bool clearsSelectionOnViewWillAppear() const { return m_clearsSelectionOnViewWillAppear; }
    void setClearsSelectionOnViewWillAppear(bool value) { m_clearsSelectionOnViewWillAppear = value; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void setEditing(bool editing, bool animated) override;

    long tableViewNumberOfRowsInSection(TableView&, long) override { return 0; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const IndexPath&) override;

private:
    TableViewStyle m_style;
    std::shared_ptr<TableView> m_tableView;
    bool m_clearsSelectionOnViewWillAppear = true;
    bool m_hasReloaded = false;
};

}
