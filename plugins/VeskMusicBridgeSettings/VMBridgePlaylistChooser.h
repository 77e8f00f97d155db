#pragma once

#include "platform/runtime/EventCenter.h"
#include "platform/store/MusicLibrary.h"
#include "platform/ui/SettingsChooserController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"

#include <optional>
#include <string>
#include <vector>

// The playlist synced to the watch: the phone's playlists (folders and generated lists left out) and "None".
// The chosen row shows the live sync status; a newly chosen playlist shows "Sync Pending…" until the sync
// manager starts another run.
class VMBridgePlaylistChooser : public vyra::TableViewController, public vyra::SettingsChooserController {
public:
    VMBridgePlaylistChooser();
    ~VMBridgePlaylistChooser() override;
    std::string className() const override { return "VMBridgePlaylistChooser"; }
    void didCreate();

    const std::vector<vyra::MusicLibrary::Playlist>& playlists() const { return m_playlists; }
    bool isWaitingForActiveSyncSessionIdentifierChange() const { return m_waitingForActiveSyncSessionIdentifierChange; }
    void reloadData();
    // The status text of the chosen row.
    std::string syncStatusText() const;
    void syncManagerSyncStateDidChange();

    void viewWillAppear(bool animated) override;
    void willBecomeActive() override { reloadData(); }
    void viewDidDisappear(bool animated) override;
    long numberOfSectionsInTableView(vyra::TableView&) override { return 2; }
    long tableViewNumberOfRowsInSection(vyra::TableView&, long section) override;
    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override;

private:
    std::vector<vyra::MusicLibrary::Playlist> m_playlists;
    bool m_waitingForActiveSyncSessionIdentifierChange = false;
    std::string m_lastActiveSyncSessionIdentifier;
    vyra::EventCenter::TokenPtr m_syncStateToken;
};

// A playlist row whose status text takes room from the name, but never starts left of x = 80.
class VMBridgePlaylistCell : public vyra::TableViewCell {
public:
    static constexpr double kMinimumDetailX = 80;
    VMBridgePlaylistCell();
    std::string className() const override { return "VMBridgePlaylistCell"; }
    void layoutSubviews() override;
};
