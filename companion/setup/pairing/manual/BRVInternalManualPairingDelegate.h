#pragma once

#include <memory>
#include <string>

// The capture page's side of the internal manual pairing page.
class BRVInternalManualPairingDelegate {
public:
    virtual ~BRVInternalManualPairingDelegate() = default;
    virtual void setManualPairingScannedCode(const std::string& code) = 0;
    virtual void processScannedCodeForManualPairing() = 0;
    virtual void doneManualPairing() = 0;
    virtual void cancelledManualPairing() = 0;
};

// What the capture page asks of the internal manual pairing page (a view controller registered in
// vyra::ClassRegistry as "BRVInternalManualPairingViewController").
class BRVInternalManualPairingFlow {
public:
    virtual ~BRVInternalManualPairingFlow() = default;
    virtual void setPairingDelegate(std::weak_ptr<BRVInternalManualPairingDelegate> delegate) = 0;
};
