/*
 * Keeps the payment web service's context, region and delegate behind one mutex, converts the
 * context to and from a dictionary, and fills in the region from the companion agent. Getters
 * return copies made under the lock, so callers never hold a reference into guarded state. The
 * region answer arrives through a callback that stores it first and then tells the caller.
 */
#include "platform/wallet/WalletWebService.h"

#include "platform/wallet/WalletCompanionAgent.h"

namespace vyra {

namespace {
// Both conversions use these names, so after a rename, a dictionary written earlier would read
// back as if the value were absent.
constexpr const char* kSecureElementIDKey = "secureElementID";
constexpr const char* kDeviceIDKey = "deviceID";
constexpr const char* kPushTokenKey = "pushToken";
constexpr const char* kTransactionServiceKey = "transactionServiceEnabled";
constexpr const char* kMessageServiceKey = "messageServiceEnabled";

// A missing key and a value of another type both give an empty string, so reading a context does
// not fail on them.
std::string stringOf(const Dictionary& d, const char* key)
{
    auto it = d.find(key);
    return it != d.end() && it->second.isString() ? it->second.string() : std::string();
}

bool boolOf(const Dictionary& d, const char* key, bool absent)
{
    auto it = d.find(key);
    return it != d.end() && it->second.isBool() ? *it->second.ifBool() : absent;
}
}

Dictionary WalletWebServiceContext::toDictionary() const
{
    return Dictionary {
        { kSecureElementIDKey, Value(secureElementID) },
        { kDeviceIDKey, Value(deviceID) },
        { kPushTokenKey, Value(pushToken) },
        { kTransactionServiceKey, Value(transactionServiceEnabled) },
        { kMessageServiceKey, Value(messageServiceEnabled) },
    };
}

WalletWebServiceContext WalletWebServiceContext::fromDictionary(const Dictionary& d)
{
    WalletWebServiceContext context;
    context.secureElementID = stringOf(d, kSecureElementIDKey);
    context.deviceID = stringOf(d, kDeviceIDKey);
    context.pushToken = stringOf(d, kPushTokenKey);
    // Absent flags read as true, the same default the struct gives a new context.
    context.transactionServiceEnabled = boolOf(d, kTransactionServiceKey, true);
    context.messageServiceEnabled = boolOf(d, kMessageServiceKey, true);
    return context;
}

WalletWebService::WalletWebService(WalletWebServiceContext context)
    : m_context(std::move(context))
{
}

WalletWebServiceContext WalletWebService::context() const
{
    std::lock_guard lock(m_mutex);
    return m_context;
}

void WalletWebService::setContext(WalletWebServiceContext context)
{
    std::lock_guard lock(m_mutex);
    m_context = std::move(context);
}

// Changes the token in one locked step; copying the context out and setting it back could
// overwrite a change made in between.
void WalletWebService::setPushToken(std::string token)
{
    std::lock_guard lock(m_mutex);
    m_context.pushToken = std::move(token);
}

WalletWebService::RegionSupport WalletWebService::regionSupport() const
{
    std::lock_guard lock(m_mutex);
    return m_region;
}

void WalletWebService::setRegionSupport(RegionSupport support)
{
    std::lock_guard lock(m_mutex);
    m_region = support;
}

std::weak_ptr<Object> WalletWebService::delegate() const
{
    std::lock_guard lock(m_mutex);
    return m_delegate;
}

void WalletWebService::setDelegate(std::weak_ptr<Object> delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = std::move(delegate);
}

void WalletRegistrationUtilities::determineRegistrationSupportedInRegion(
    const WalletWebServicePtr& webService, std::function<void(bool)> completion)
{
    // The pending request does not keep the service alive. If it has gone, the region is not
    // stored but the completion still runs.
    std::weak_ptr<WalletWebService> weakService = webService;
    WalletCompanionAgent::shared().paymentSetupSupportedInRegion(
        [weakService, completion = std::move(completion)](WalletCompanionAgent::RegionSupport support) {
            // The cast carries the number across, so both enums must keep the same values.
            if (auto service = weakService.lock())
                service->setRegionSupport(static_cast<WalletWebService::RegionSupport>(support));
            // An unknown region counts as supported; only a definite no gives false.
            if (completion)
                completion(support != WalletCompanionAgent::kRegionUnsupported);
        });
}

}
