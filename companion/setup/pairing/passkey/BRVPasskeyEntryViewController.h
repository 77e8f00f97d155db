#pragma once

#include "companion/setup/flow/BRVSetupFlowHost.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/watch/PairedWatchDevice.h"

#include <memory>
#include <string>
#include <vector>

namespace vyra {
class ActivityIndicatorView;
class Label;
}

class BRVPinKeyView;

// Passkey entry for one chosen watch: starts passkey pairing with it, shows six digit slots over a hidden number
// field and hands the six digits to the registry as typed (leading zeros kept) the moment the sixth is typed.
// From then on the registry's pairing events move the flow on. Main thread; the registry's needs-passcode event
// hops to the main queue before it records the watch with the application object.
class BRVPasskeyEntryViewController : public vyra::ViewController, public vyra::TextFieldDelegate {
public:
    static constexpr double kSubmitAnimationDuration = 0.25;

    // The host defaults to the running application object.
    static std::shared_ptr<BRVPasskeyEntryViewController> create(
        vyra::PairedWatchDevicePtr device, std::shared_ptr<BRVSetupFlowHost> host = nullptr);
    BRVPasskeyEntryViewController(vyra::PairedWatchDevicePtr device, std::shared_ptr<BRVSetupFlowHost> host);
    ~BRVPasskeyEntryViewController() override;
    std::string className() const override { return "BRVPasskeyEntryViewController"; }

    const vyra::PairedWatchDevicePtr& device() const { return m_device; }
    const std::shared_ptr<vyra::Label>& instructionLabel() const { return m_instructionLabel; }
    const std::shared_ptr<BRVPinKeyView>& pinKeyView() const { return m_pinKeyView; }
    const std::shared_ptr<vyra::TextField>& passkeyField() const { return m_passkeyField; }
    const std::shared_ptr<vyra::ActivityIndicatorView>& activityView() const { return m_activityView; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void textDidChange(const vyra::Notification& notification);
    void gotPinAndDevice(const vyra::Notification& notification);
    void pressedCancel();

    // Whether an advertised name has the expected fields and this phone's pairing version; sets the watch's
    // material and size from it when it has.
    static bool applyAdvertisedAttributes(const std::string& advertisedName);

private:
    void build();
    void submit(const std::string& passcode);

    vyra::PairedWatchDevicePtr m_device;
    std::shared_ptr<BRVSetupFlowHost> m_host;
    std::shared_ptr<vyra::Label> m_instructionLabel;
    std::shared_ptr<BRVPinKeyView> m_pinKeyView;
    std::shared_ptr<vyra::TextField> m_passkeyField;
    std::shared_ptr<vyra::ActivityIndicatorView> m_activityView;
    vyra::EventCenter::TokenPtr m_needsPasscodeObservation;
    vyra::EventCenter::TokenPtr m_textObservation;
};
