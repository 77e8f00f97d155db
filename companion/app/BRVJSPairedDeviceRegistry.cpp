/*
 * Shows scripts the number of paired watches and tells them when the registry's devices change. A
 * registry notification leads to sendOnUpdate, which queues a call of the script's handler on the
 * app context. Objects must be made through create, because the constructor alone does not attach
 * the observer.
 */
#include "companion/app/BRVJSPairedDeviceRegistry.h"

#include "platform/watch/PairedWatchRegistry.h"

using namespace vyra;

std::shared_ptr<BRVJSPairedDeviceRegistry> BRVJSPairedDeviceRegistry::create(
    const std::shared_ptr<StoreAppContext>& appContext)
{
    auto object = std::make_shared<BRVJSPairedDeviceRegistry>(appContext);
    // The observer holds the object weakly, so the subscription does not keep it alive; the
    // destructor removes the token.
    std::weak_ptr<BRVJSPairedDeviceRegistry> weakObject = object;
    object->m_devicesToken = EventCenter::defaultCenter().observe(
        PairedWatchRegistry::kDevicesDidUpdateNotification, [weakObject](const Notification&) {
            if (auto strong = weakObject.lock())
                strong->sendOnUpdate();
        });
    return object;
}

BRVJSPairedDeviceRegistry::BRVJSPairedDeviceRegistry(std::weak_ptr<StoreAppContext> appContext)
    : m_appContext(std::move(appContext))
{
}

BRVJSPairedDeviceRegistry::~BRVJSPairedDeviceRegistry()
{
    if (m_devicesToken)
        m_devicesToken->remove();
}

int64_t BRVJSPairedDeviceRegistry::numberOfPairedDevices() const
{
    return static_cast<int64_t>(PairedWatchRegistry::sharedInstance()->pairedDevices().size());
}

Dictionary BRVJSPairedDeviceRegistry::scriptProperties() const
{
    return { { "numberOfPairedDevices", Value(numberOfPairedDevices()) } };
}

void BRVJSPairedDeviceRegistry::sendOnUpdate()
{
    auto appContext = m_appContext.lock();
    if (!appContext)
        return;
    std::weak_ptr<BRVJSPairedDeviceRegistry> weakSelf
        = std::static_pointer_cast<BRVJSPairedDeviceRegistry>(shared_from_this());
    // The block may run later, so it locks the object again and does nothing if it is gone by
    // then.
    appContext->evaluateAsync([weakSelf](StoreScriptContext&) {
        if (auto self = weakSelf.lock())
            self->invokeScriptMethod("onUpdate");
    });
}
