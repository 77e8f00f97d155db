#pragma once

#include "companion/setup/flow/BRVSetupFlowHost.h"
#include "companion/setup/pairing/manual/BRVInternalManualPairingDelegate.h"
#include "companion/setup/pairing/manual/BRVManualFlowView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

// The internal manual pairing page: a tester types the watch's device name and Bluetooth data, the page makes a
// magic code string of them and hands it to the capture page, which pairs it as a scanned one. The capture page
// is held weakly: the page may outlive it. Main thread.
class BRVInternalManualPairingViewController : public vyra::ViewController,
                                               public BRVInternalManualPairingFlow,
                                               public BRVManualFlowViewDelegate {
public:
    // The host defaults to the running application object.
    static std::shared_ptr<BRVInternalManualPairingViewController> create(
        std::shared_ptr<BRVSetupFlowHost> host = nullptr);
    explicit BRVInternalManualPairingViewController(std::shared_ptr<BRVSetupFlowHost> host);
    std::string className() const override { return "BRVInternalManualPairingViewController"; }

    const std::shared_ptr<BRVManualFlowView>& manualView() const { return m_manualView; }
    std::shared_ptr<BRVInternalManualPairingDelegate> pairingDelegate() const { return m_pairingDelegate.lock(); }
    void setPairingDelegate(std::weak_ptr<BRVInternalManualPairingDelegate> delegate) override
    {
        m_pairingDelegate = std::move(delegate);
    }

    void viewDidLoad() override;
    void tappedManualMode();
    void pressedDone(BRVManualFlowView&) override;
    void pressedCancel(BRVManualFlowView&) override;

    // The magic code string of typed values: the Bluetooth data as hex text, the watch's advertised name, and
    // this phone's pairing version with material and size 0.
    static std::string magicCodeFromTypedValues(const std::string& bluetoothDataText, const std::string& name);

private:
    void build();

    std::shared_ptr<BRVSetupFlowHost> m_host;
    std::shared_ptr<BRVManualFlowView> m_manualView;
    std::weak_ptr<BRVInternalManualPairingDelegate> m_pairingDelegate;
};
