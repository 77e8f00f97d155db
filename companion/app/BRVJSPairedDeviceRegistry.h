#pragma once

#include "platform/runtime/EventCenter.h"
#include "platform/ui/StoreScriptContext.h"

#include <memory>

// The native object the store pages' script sees as "PairedDeviceRegistry": the number of paired watches, and
// a call of the script's "onUpdate" after every change of the registry's devices.
class BRVJSPairedDeviceRegistry : public vyra::StoreScriptObject {
public:
    static std::shared_ptr<BRVJSPairedDeviceRegistry> create(const std::shared_ptr<vyra::StoreAppContext>& appContext);
    explicit BRVJSPairedDeviceRegistry(std::weak_ptr<vyra::StoreAppContext> appContext);
    ~BRVJSPairedDeviceRegistry() override;
    std::string className() const override { return "BRVJSPairedDeviceRegistry"; }

    int64_t numberOfPairedDevices() const;
    vyra::Dictionary scriptProperties() const override;
    void sendOnUpdate();

private:
    std::weak_ptr<vyra::StoreAppContext> m_appContext;
    vyra::EventCenter::TokenPtr m_devicesToken;
};
