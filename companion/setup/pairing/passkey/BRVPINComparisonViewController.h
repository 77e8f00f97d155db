#pragma once

#include "companion/setup/flow/BRVSetupFlowHost.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/ViewController.h"
#include "platform/watch/PairedWatchDevice.h"

#include <memory>
#include <optional>
#include <string>

namespace vyra {
class ActivityIndicatorView;
class AlertController;
class BarButtonItem;
class Label;
class Toolbar;
}

// Shows the passcode the registry hands out for a watch, so the user can compare it with the watch's, and hands
// it back with Pair; the user then accepts it on the watch. The passcode stays six digits throughout (a leading
// zero is shown and handed over). Main thread; the registry's needs-passcode event hops to the main queue before it
// touches the labels.
class BRVPINComparisonViewController : public vyra::ViewController {
public:
    static std::shared_ptr<BRVPINComparisonViewController> create(
        vyra::PairedWatchDevicePtr device, std::shared_ptr<BRVSetupFlowHost> host = nullptr);
    BRVPINComparisonViewController(vyra::PairedWatchDevicePtr device, std::shared_ptr<BRVSetupFlowHost> host);
    ~BRVPINComparisonViewController() override;
    std::string className() const override { return "BRVPINComparisonViewController"; }

    const vyra::PairedWatchDevicePtr& incomingDevice() const { return m_incomingDevice; }
    // The six digits from the registry's event, as text.
    const std::optional<std::string>& pinCodeValue() const { return m_pinCodeValue; }
    const std::shared_ptr<vyra::Label>& explanationLabel() const { return m_explanationLabel; }
    const std::shared_ptr<vyra::Label>& pinCode() const { return m_pinCode; }
    const std::shared_ptr<vyra::Toolbar>& toolbar() const { return m_toolbar; }
    const std::shared_ptr<vyra::ActivityIndicatorView>& spinnerView() const { return m_spinnerView; }
    const std::shared_ptr<vyra::BarButtonItem>& pairItem() const { return m_pair; }
    const std::shared_ptr<vyra::BarButtonItem>& cancelItem() const { return m_cancel; }
    const std::shared_ptr<vyra::AlertController>& instructionAlert() const { return m_instructionAlert; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;
    void gotPinAndDevice(const vyra::Notification& notification);
    void pair();
    void cancel();
    void _layoutSubViews();

private:
    void build();

    std::shared_ptr<BRVSetupFlowHost> m_host;
    vyra::PairedWatchDevicePtr m_incomingDevice;
    std::optional<std::string> m_pinCodeValue;
    std::shared_ptr<vyra::Label> m_explanationLabel;
    std::shared_ptr<vyra::Label> m_pinCode;
    std::shared_ptr<vyra::Toolbar> m_toolbar;
    std::shared_ptr<vyra::ActivityIndicatorView> m_spinnerView;
    std::shared_ptr<vyra::BarButtonItem> m_pair;
    std::shared_ptr<vyra::BarButtonItem> m_cancel;
    std::shared_ptr<vyra::AlertController> m_instructionAlert;
    vyra::EventCenter::TokenPtr m_needsPasscodeObservation;
};
