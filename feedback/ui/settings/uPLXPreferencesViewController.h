#pragma once

#include "platform/runtime/EventCenter.h"
#include "platform/ui/MethodTable.h"
#include "platform/ui/TableViewController.h"

namespace vyra {
class Label;
}

// The settings sheet: the app's name, version and build in the footer, signing out (which first warns about
// reports still on their way and stops them when confirmed) and resetting the agreements, so the privacy
// notice and the legal agreement are asked for again.
class uPLXPreferencesViewController : public vyra::TableViewController, public vyra::MethodTarget {
public:
    static constexpr const char* kSignOutCell = "PLXSignOutCell";
    static constexpr const char* kResetWarningsCell = "PLXResetWarningsCell";

    uPLXPreferencesViewController();
    ~uPLXPreferencesViewController() override;
    std::string className() const override { return "uPLXPreferencesViewController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    std::shared_ptr<vyra::TableViewCell> resetWarningsCell() const { return m_resetWarningsCell.lock(); }
    const std::shared_ptr<vyra::Label>& versionLabel() const { return m_versionLabel; }

    void updateFooter();
    void didTapDone(const std::shared_ptr<vyra::Object>& sender);
    void didTapSignOut(const std::shared_ptr<vyra::Object>& sender);
    void didResetWarnings(const std::shared_ptr<vyra::Object>& sender);
    static bool isWarningsOn();
    void resetWarnings();

    long numberOfSectionsInTableView(vyra::TableView&) override { return 2; }
    long tableViewNumberOfRowsInSection(vyra::TableView&, long) override { return 1; }
    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override { return false; }
    void tableViewDidSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath& indexPath) override;

    // A rotation reloads the rows with it.
    void viewWillTransitionToSize(vyra::Size size) override;

protected:
    void viewDidLoad() override;

private:
    void tintResetRow();

    std::weak_ptr<vyra::TableViewCell> m_resetWarningsCell;
    std::shared_ptr<vyra::Label> m_versionLabel;
    vyra::EventCenter::TokenPtr m_textSizeObserver;
};
