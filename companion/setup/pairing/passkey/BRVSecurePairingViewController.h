#pragma once

#include "companion/setup/flow/BRVSetupFlowHost.h"
#include "companion/setup/pages/passcode/BRVPasscodeViewController.h"
#include "platform/ui/TableViewController.h"
#include "platform/watch/PairedWatchDevice.h"

#include <memory>
#include <string>
#include <vector>

namespace vyra {
class Timer;
}

class BRVPasskeyEntryViewController;
class BRVSecurePairingHeader;

// The list of nearby watches for passkey pairing. While it is on screen the registry's discovery runs and the
// list polls it every 1.5 s; each advertised name is listed once, in order of first sighting, and a watch that
// stops advertising stays listed. Choosing a row pushes the passkey entry page for that watch. As a passcode
// pane's delegate it takes every PIN and offers Cancel. Main thread.
class BRVSecurePairingViewController : public vyra::TableViewController, public BRVPasscodeViewControllerDelegate {
public:
    static constexpr double kTableUpdateInterval = 1.5;
    static constexpr const char* kCellIdentifier = "SecurePairingCellID";

    static std::shared_ptr<BRVSecurePairingViewController> create(
        vyra::TableViewStyle style, std::shared_ptr<BRVSetupFlowHost> host);
    BRVSecurePairingViewController(vyra::TableViewStyle style, std::shared_ptr<BRVSetupFlowHost> host);
    ~BRVSecurePairingViewController() override;
    std::string className() const override { return "BRVSecurePairingViewController"; }

    const std::vector<vyra::PairedWatchDevicePtr>& displayedDevices() const { return m_displayedDevices; }
    const std::shared_ptr<vyra::Timer>& tableUpdateTimer() const { return m_tableUpdateTimer; }
    const std::shared_ptr<BRVSecurePairingHeader>& headerView() const { return m_headerView; }
    const std::shared_ptr<BRVPasskeyEntryViewController>& passkeyEntryController() const
    {
        return m_passkeyEntryController;
    }

    std::optional<bool> passcodeViewControllerPasscodeIsCorrect(BRVPasscodeViewController&, const std::string&) override
    {
        return true;
    }
    std::optional<bool> shouldShowCancelButtonForPasscodeViewController(BRVPasscodeViewController&) override
    {
        return true;
    }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // One poll of the registry's discovered watches.
    void _reloadDataForUI();
    void controllerCancelled();

    long tableViewNumberOfRowsInSection(vyra::TableView&, long section) override;
    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath&) override;
    std::shared_ptr<vyra::View> tableViewViewForHeaderInSection(vyra::TableView&, long section) override;
    double tableViewHeightForHeaderInSection(vyra::TableView&, long section) override;
    void tableViewDidSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override;

    // The text of a device row: the product name and the watch's own name from its advertised name.
    static std::string rowTitleForDevice(const vyra::PairedWatchDevicePtr& device);

private:
    void build();
    void stopPolling(const char* reason);

    std::shared_ptr<BRVSetupFlowHost> m_host;
    std::vector<vyra::PairedWatchDevicePtr> m_displayedDevices;
    std::shared_ptr<vyra::Timer> m_tableUpdateTimer;
    std::shared_ptr<BRVSecurePairingHeader> m_headerView;
    std::shared_ptr<BRVPasskeyEntryViewController> m_passkeyEntryController;
    bool m_discovering = false;
};
