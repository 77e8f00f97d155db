/*
 * Declares a page that is table controller, data source and delegate at once, and also a step in
 * the setup flow. The table callbacks draw on the backup manager, and a selection leads through an
 * asynchronous restore to restoreFinished. The flow's delegate is what tells the page whether a
 * late answer still concerns it.
 */
#pragma once

#include "companion/setup/flow/BRVGandleController.h"
#include "platform/foundation/Error.h"
#include "platform/ui/TableViewController.h"
#include "platform/watch/PairedWatchDevice.h"
#include "platform/watch/WatchBackup.h"

#include <optional>

class BRVRestoreHeaderView;

// Restores the new watch from one of its earlier backups, newest first. On success the watch is told the crown
// side the backup holds and the next page follows; a failure says so and the user may pick again.
class BRVRestoreSelectionViewController : public vyra::TableViewController, public BRVGandleController {
public:
    // The cell draws a background 148 high from its top edge, so 156 leaves a gap of 8 between
    // rows.
    static constexpr double kRowHeight = 156;

    BRVRestoreSelectionViewController();
    std::string className() const override { return "BRVRestoreSelectionViewController"; }

    std::shared_ptr<BRVGandleControllerDelegate> delegate() const override { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<BRVGandleControllerDelegate> delegate) override { m_delegate = std::move(delegate); }
    // Once the flow has moved past this page, the user cannot come back to it and restore again.
    bool controllerAllowsNavigatingBackTo() override { return false; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    long tableViewNumberOfRowsInSection(vyra::TableView&, long section) override;
    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath&) override;
    double tableViewHeightForRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override { return kRowHeight; }
    std::shared_ptr<vyra::View> tableViewViewForHeaderInSection(vyra::TableView&, long section) override;
    double tableViewHeightForHeaderInSection(vyra::TableView&, long section) override;
    void tableViewDidSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override;

    std::shared_ptr<BRVRestoreHeaderView> headerView() const { return m_headerView; }
    std::shared_ptr<vyra::View> navBlackoutView() const { return m_navBlackoutView; }

private:
    // Takes the result of a restore on the main queue. An empty error means success.
    void restoreFinished(const vyra::WatchBackup& backup, const vyra::PairedWatchDevicePtr& device,
        const std::optional<vyra::Error>& error);
    bool stillShown(const char* function, int line) const;

    // Weak, so the page does not keep its delegate alive; delegate() returns null once the owner
    // is gone.
    std::weak_ptr<BRVGandleControllerDelegate> m_delegate;
    std::shared_ptr<BRVRestoreHeaderView> m_headerView;
    // Null until the page first appears inside a navigation controller.
    std::shared_ptr<vyra::View> m_navBlackoutView;
};
