#pragma once

#include "platform/runtime/EventCenter.h"
#include "platform/ui/ListController.h"
#include "platform/watch/PairedWatchDevice.h"
#include "platform/watch/PairedWatchRegistry.h"

// The paired watch and the button that unpairs (and erases) it. The button is enabled only while the registry
// reports a paired watch in its ready status.
class BRVPairingController : public vyra::ListController {
public:
    static constexpr uint32_t kReadyStatus = 2;

    BRVPairingController();
    ~BRVPairingController() override;
    std::string className() const override { return "BRVPairingController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    vyra::SpecifierList specifiers() override;
    void confirmUnpairing();
    void confirmedUnpair();
    void enableDisableUnpairButton(uint32_t status);
    // Observer of the registry's status event (none: read the registry's current status).
    void veskRegistryStatusChanged(const vyra::Notification* event);
    void applicationResumed();

    const std::shared_ptr<vyra::PairedWatchRegistry>& veskRegistry() const { return m_veskRegistry; }
    const vyra::PairedWatchDevicePtr& device() const { return m_device; }

private:
    void startObserving();
    void unpairDidBegin(const std::optional<vyra::Error>& error);
    std::string pairing(const std::string& key) const;

    std::shared_ptr<vyra::PairedWatchRegistry> m_veskRegistry;
    vyra::PairedWatchDevicePtr m_device;
    vyra::EventCenter::TokenPtr m_statusToken;
    vyra::EventCenter::TokenPtr m_resumeToken;
};
