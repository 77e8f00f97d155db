#pragma once

#include "platform/foundation/Error.h"
#include "platform/runtime/EventCenter.h"
#include "signin/Mobile/Common/Sources/ZRMAuthenticationRequest.h"
#include "signin/Mobile/Common/Sources/ZRMExternalTavrinDelegate.h"
#include "signin/Mobile/Common/Sources/ZRMTicketVerificationRequest.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ZRMTavrinPrivate;

// Everything a client app sees of the sign-in library: one facade per process. Every operation goes to the
// engine, made on first need; callbacks come to the delegate (not retained) on the main thread.
//
//   auto request = ZRMRequest::externalAuthenticationRequest();
//   request->setRealm(kProductionRealm); ...
//   ZRMTavrin::sharedInstance()->setDelegate(screen);
//   ZRMTavrin::sharedInstance()->authenticate(request);
class ZRMTavrin : public std::enable_shared_from_this<ZRMTavrin> {
public:
    static std::shared_ptr<ZRMTavrin> sharedInstance();
    ~ZRMTavrin();

    std::shared_ptr<ZRMExternalTavrinDelegate> delegate();
    void setDelegate(std::weak_ptr<ZRMExternalTavrinDelegate> delegate);
    // Starts an interactive sign-in; an invalid request is reported before it returns.
    void authenticate(const std::shared_ptr<ZRMExternalAuthenticationRequest>& request);
    // Signs in without any dialog; the user name is lower-cased first.
    void authenticateWithRequestPassword(
        const std::shared_ptr<ZRMBaseAuthenticationRequest>& request, const std::string& password);
    void verifyServiceTicket(const std::shared_ptr<ZRMTicketVerificationRequest>& request);
    // Cancels what runs and reports -200060, also when nothing runs.
    void cancelRequests();
    // Hides a dialog kept on screen after a success; else the -200181 error.
    std::optional<vyra::Error> hideTavrinSignInDialog();
    std::string version() const;
    uint32_t logLevel();
    void setLogLevel(uint32_t level);
    // The realm names of the engine's settings; none while no engine exists.
    std::optional<std::vector<std::string>> realms() const;
    bool isUsingLocalTestEndPoint();
    void setIsUsingLocalTestEndPoint(bool local);

    // The engine, made on first call.
    std::shared_ptr<ZRMTavrinPrivate> engine();
    // The engine when one exists.
    std::shared_ptr<ZRMTavrinPrivate> existingEngine() const;
    // Tests: the process's facade goes, as at the end of the process.
    static void resetSharedInstanceForTesting();

private:
    ZRMTavrin() = default;
    void didReceiveMemoryWarning();

    mutable std::recursive_mutex m_lock;
    std::shared_ptr<ZRMTavrinPrivate> m_engine;
    std::weak_ptr<ZRMExternalTavrinDelegate> m_delegate;
    vyra::EventCenter::TokenPtr m_memoryObservation;
};
