#pragma once

#include <memory>

// The capture page's side of passkey pairing.
class BRVManualSecurePairingDelegate {
public:
    virtual ~BRVManualSecurePairingDelegate() = default;
    virtual void completedSecurePairing() = 0;
    virtual void cancelledSecurePairing() = 0;
};

// What the capture page asks of the passkey pairing flow it presents (a view controller registered in
// vyra::ClassRegistry as "BRVSecurePairingFlowViewController").
class BRVSecurePairingFlow {
public:
    virtual ~BRVSecurePairingFlow() = default;
    // Over the camera (having trouble) or without it (no camera).
    virtual void setOverCameraStyle(bool overCamera) = 0;
    virtual bool isOverCamera() const = 0;
    virtual void setPairingDelegate(std::weak_ptr<BRVManualSecurePairingDelegate> delegate) = 0;
};
