/*
 * Declares a reusable table cell that turns a backup into a picture and four labels. The table
 * creates or dequeues it, calls setRestoreDetails, and the layout follows from that.
 */
#pragma once

#include "platform/ui/TableViewCell.h"
#include "platform/watch/WatchBackup.h"

class BRVWatchView;

namespace vyra {
class ImageView;
class Label;
}

// One backup in the restore list: the watch it came from, its material and case size, and when it was made.
class BRVRestoreTableViewCell : public vyra::TableViewCell {
public:
    // The constructor registers the cell under this identifier and the list dequeues with it, so
    // both must use the same constant for reuse to work.
    static constexpr const char* kReuseIdentifier = "BRVRestoreTableViewCellID";

    BRVRestoreTableViewCell();
    std::string className() const override { return "BRVRestoreTableViewCell"; }

    // May be called again on a reused cell: it overwrites all four labels, the size code and the
    // picture.
    void setRestoreDetails(const vyra::WatchBackup& backup);
    // "<medium date>, <short time>" of a backup's date.
    static std::string backupDateText(const vyra::Date& date);

    std::shared_ptr<vyra::ImageView> background() const { return m_background; }
    std::shared_ptr<BRVWatchView> watchView() const { return m_watchView; }
    std::shared_ptr<vyra::Label> deviceTitleLabel() const { return m_deviceTitleLabel; }
    std::shared_ptr<vyra::Label> deviceMaterialLabel() const { return m_deviceMaterialLabel; }
    std::shared_ptr<vyra::Label> deviceCaseSizeLabel() const { return m_deviceCaseSizeLabel; }
    std::shared_ptr<vyra::Label> deviceLastBackupDetailLabel() const { return m_deviceLastBackupDetailLabel; }
    int64_t sizeCode() const { return m_sizeCode; }

    void layoutSubviews() override;

private:
    std::shared_ptr<vyra::ImageView> m_background;
    std::shared_ptr<BRVWatchView> m_watchView;
    std::shared_ptr<vyra::Label> m_deviceTitleLabel;
    std::shared_ptr<vyra::Label> m_deviceMaterialLabel;
    std::shared_ptr<vyra::Label> m_deviceCaseSizeLabel;
    std::shared_ptr<vyra::Label> m_deviceLastBackupDetailLabel;
    // Keeps this starting value until setRestoreDetails derives the code from the backup's product
    // type.
    int64_t m_sizeCode = 1;
};
