#pragma once

#include "platform/ui/SettingsChooserController.h"
#include "platform/ui/TableViewController.h"

#include <array>
#include <cstdint>
#include <string>

// How the synced playlist is limited: by storage (100, 500, 1024 or 2048 MB) or by songs (15, 50, 125 or 250).
// Switching the type keeps the row: 500 MB becomes 50 songs.
class VMBridgeLimitChooser : public vyra::TableViewController, public vyra::SettingsChooserController {
public:
    static constexpr std::array<uint64_t, 4> kSongLimits { 15, 50, 125, 250 };
    static constexpr std::array<uint64_t, 4> kStorageLimits { 100, 500, 1024, 2048 };

    VMBridgeLimitChooser();
    std::string className() const override { return "VMBridgeLimitChooser"; }

    int64_t type() const { return m_type; }
    uint64_t amount() const { return m_amount; }
    std::string localizedPaneTitle() const;
    void reloadData();

    void viewWillAppear(bool animated) override;
    void willBecomeActive() override { reloadData(); }
    long numberOfSectionsInTableView(vyra::TableView&) override { return 2; }
    long tableViewNumberOfRowsInSection(vyra::TableView&, long section) override;
    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override;

    // The text of a limit row for a type and value.
    static std::string limitText(int64_t type, uint64_t value);

private:
    const std::array<uint64_t, 4>& tableForType(int64_t type) const;

    int64_t m_type = 0;
    uint64_t m_amount = 0;
};

// The texts of the music bundle with their default wording (shown when the strings table lacks the key).
std::string musicBridgeString(const std::string& key);
// A byte count as the size texts show it, with no-break spaces so it never wraps.
std::string musicBridgeSizeText(double bytes);
