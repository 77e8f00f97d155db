#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vyra {

// What the payment web service knows of the device it registers: its secure element, its identifier, its push
// token and whether the transaction and message services are on. Stored as a dictionary with the companion
// agent.
struct WalletWebServiceContext {
    std::string secureElementID;
    std::string deviceID;
    std::string pushToken;
    bool transactionServiceEnabled = true;
    bool messageServiceEnabled = true;

    Dictionary toDictionary() const;
    static WalletWebServiceContext fromDictionary(const Dictionary&);
    friend bool operator==(const WalletWebServiceContext&, const WalletWebServiceContext&) = default;
};

// The payment web service: its context and whether payment registration is offered in the phone's region.
// Safe to use from any thread.
class WalletWebService : public Object {
public:
    static constexpr const char* kErrorDomain = "com.vyra.wallet.webservice";
    enum ErrorCode : int64_t {
        kErrorUnknown = 0,
        kErrorCancelled = 2,
        // The service sent the reason and the advice to show (the error's failure-reason and recovery keys).
        kErrorServiceMessage = 3,
    };
    static constexpr const char* kFailureReasonKey = "localizedFailureReason";
    static constexpr const char* kRecoverySuggestionKey = "localizedRecoverySuggestion";

    enum RegionSupport : int64_t { kRegionUnknown = 0, kRegionSupported = 1, kRegionUnsupported = 2 };

    explicit WalletWebService(WalletWebServiceContext context);
    static std::shared_ptr<WalletWebService> create(WalletWebServiceContext context)
    {
        return std::make_shared<WalletWebService>(std::move(context));
    }
    std::string className() const override { return "WalletWebService"; }

    WalletWebServiceContext context() const;
    void setContext(WalletWebServiceContext context);
    void setPushToken(std::string token);
    RegionSupport regionSupport() const;
    void setRegionSupport(RegionSupport support);
    std::weak_ptr<Object> delegate() const;
    void setDelegate(std::weak_ptr<Object> delegate);

private:
    mutable std::mutex m_mutex;
    WalletWebServiceContext m_context;
    RegionSupport m_region = kRegionUnknown;
    std::weak_ptr<Object> m_delegate;
};

using WalletWebServicePtr = std::shared_ptr<WalletWebService>;

// Asks the companion agent whether payment registration is offered in the phone's region and keeps the answer
// in the web service; the completion (may be empty) runs on the agent's queue. A silent agent leaves the state.
class WalletRegistrationUtilities {
public:
    static void determineRegistrationSupportedInRegion(
        const WalletWebServicePtr& webService, std::function<void(bool supported)> completion = {});
};

}
