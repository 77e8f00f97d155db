/*
 * Decides whether a card can be added to the paired watch, and hands the caller either the
 * wallet's setup flow or an alert saying what is in the way. A preflight starts checks of
 * connection, account, passcode and wrist detection beside the flow's own preflight, and an
 * unlocked watch with a passcode leads on to the auth random step. Each result is stored in member
 * flags and reported to finishPresentingSetupControllerIfReadyWithSuccess, which waits, fails or
 * succeeds from those flags. Query counters let late replies and expired time limits be recognised
 * and dropped.
 */
#include "VZWTindraProvisioningController.h"

#include "VZWWalboBundle.h"
#include "VZWWalboPaymentSetupDelegate.h"

#include "platform/account/UserAccountCenter.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/net/UrlSession.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/system/InstalledAppDirectory.h"
#include "platform/ui/CompanionPaneController.h"
#include "platform/wallet/WalletCardDetailsViewController.h"
#include "platform/wallet/WalletPassService.h"
#include "platform/wallet/WalletPaymentSetupController.h"
#include "platform/watch/DeviceMessagingService.h"

using namespace vyra;

namespace {

// Saves the wallet logs before the card-details page shows a provisioning error or an eligibility issue.
class VZWCardDetailsLogSaver : public WalletCardDetailsDisplayObserver {
public:
    void cardDetailsWillShowProvisioningError(const Error& error) override
    {
        WalletPassService::saveLogs("Error during provisioning: " + error.description());
    }
    void cardDetailsWillShowEligibilityIssue() override { WalletPassService::saveLogs("Card eligibility issue"); }
};

// Runs for every controller created, but the once flag limits it to one observer per process; a
// second observer would save the logs twice. A failed attempt is logged and not repeated.
void installCardDetailsHook()
{
    static OnceFlag once;
    once.call([] {
        if (!WalletCardDetailsViewController::addDisplayObserver(std::make_shared<VZWCardDetailsLogSaver>()))
            WalletPassService::logError(
                "Could not hook the card-details page; its errors are shown without saving logs");
    });
}

std::shared_ptr<AlertController> alert(const std::string& title, const std::string& message)
{
    return AlertController::create(title, message, AlertControllerStyle::Alert);
}

void addURLButton(const std::shared_ptr<AlertController>& alertController, const std::string& title, const char* url)
{
    // The action owns a copy of the string, so it does not depend on the caller's pointer when the
    // button is pressed later.
    std::string target = url;
    alertController->addAction(AlertAction::create(
        title, AlertActionStyle::Default, [target](AlertAction&) { InstalledAppDirectory::openSensitiveURL(target); }));
}

// The title comes from the wallet's own string table, not the plug-in's, and the button has no
// handler.
void addButton(const std::shared_ptr<AlertController>& alertController, const char* walletKey)
{
    alertController->addAction(
        AlertAction::create(WalletPassService::localizedString(walletKey), AlertActionStyle::Cancel));
}

// An alert of a missing requirement: its message and button from the plug-in's table, the button opening the
// settings page that fixes it, and the wallet's cancel button.
std::shared_ptr<AlertController> requirementAlert(
    const std::string& title, const char* messageKey, const char* buttonKey, const char* url)
{
    auto a = alert(title, VZWWalboBundle::localizedString(messageKey));
    addURLButton(a, VZWWalboBundle::localizedString(buttonKey), url);
    addButton(a, "CANCEL");
    return a;
}

bool readWatchBool(const char* domain, const char* key)
{
    // The accessor is made anew for each read, so no accessor is kept from a watch that was active
    // earlier.
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(domain);
    return accessor->boolForKey(key);
}

}

std::shared_ptr<VZWTindraProvisioningController> VZWTindraProvisioningController::createWithPaymentSetupDelegate(
    std::shared_ptr<VZWWalboPaymentSetupDelegate> delegate)
{
    // The passcode connection needs a weak pointer to the controller, which exists only once a
    // shared pointer owns it. That is why this wiring is done here and not in a constructor. The
    // weak pointer also keeps the connection from holding its own owner alive.
    auto controller = std::make_shared<VZWTindraProvisioningController>();
    controller->m_paymentSetupDelegate = std::move(delegate);
    controller->m_passcodeConnection
        = RemotePasscodeConnection::create(std::weak_ptr<RemotePasscodeConnectionDelegate>(controller));
    controller->m_systemSettingsManager = WatchSystemSettings::create(TaskQueues::main());
    installCardDetailsHook();
    return controller;
}

std::weak_ptr<VZWTindraProvisioningController> VZWTindraProvisioningController::weakSelf()
{
    // Works only while a shared pointer owns the controller. Callbacks capture the weak result, so
    // a pending reply or timer does not prolong the controller's life.
    return std::static_pointer_cast<VZWTindraProvisioningController>(shared_from_this());
}

// The handler and m_preflighting must be in place before the first check, because
// checkPindleConnected reports at once and can end the preflight before this method returns. The
// remaining checks still start in that case, but their reports stop at the m_preflighting test.
void VZWTindraProvisioningController::preflightWithCompletion(WalletPreflightCompletion completion)
{
    auto delegate = m_paymentSetupDelegate;
    auto flow = WalletPaymentSetupController::create(delegate->webService(), kSetupFlowContext, delegate);
    delegate->setCurrentSetupController(flow);
    flow->setSetupDelegate(std::weak_ptr<WalletPaymentSetupDelegate>(delegate));

    m_setupControllerPreflightComplete = false;
    m_preflighting = true;
    auto weak = weakSelf();
    // The stored handler holds the flow strongly, which keeps it alive until the preflight is
    // answered; the flow's own completion below captures just a weak controller.
    m_preflightCompletionHandler = [weak, flow, completion = std::move(completion)](bool success,
                                       std::shared_ptr<ViewController> viewController, std::optional<Error> error) {
        auto self = weak.lock();
        if (self) {
            // Cleared before the completion runs, so reports that arrive later are ignored and the
            // completion may itself start a new preflight.
            self->m_preflighting = false;
            if (!success)
                self->m_paymentSetupDelegate->setCurrentSetupController(nullptr);
        }
        // On success the caller receives the flow itself, whatever view controller the last report
        // carried. On failure it receives the alert or page chosen by the gate, which may be null.
        std::shared_ptr<ViewController> handed
            = success ? std::static_pointer_cast<ViewController>(flow) : viewController;
        if (completion)
            completion(success, handed, error);
    };

    // Answers of an earlier preflight must not count for this one. The matching m_needs flags need
    // no reset, since decisions read them only together with their checked flag.
    m_checkedPindleNebbelStatus = false;
    m_checkedPindlePasscodeAndUnlockedStatus = false;
    m_checkedWristDetectionStatus = false;
    m_authRandomSetIfNecessary = false;

    checkPindleConnected();
    checkNebbelAccountState();
    checkPasscodeEnabledAndUnlockedState();
    checkWristDetectEnabledState();

    // The counter moves before the limit starts, because startTimeLimit remembers the value it
    // finds.
    ++m_setupPreflightQuery;
    startTimeLimit(&VZWTindraProvisioningController::m_setupPreflightQuery,
        &VZWTindraProvisioningController::m_setupControllerPreflightComplete);
    flow->preflightWithRequirementsCompletion(kSetupFlowRequirements,
        [weak](bool success, std::shared_ptr<ViewController> viewController, std::optional<Error> error) {
            auto self = weak.lock();
            if (!self)
                return;
            self->m_setupControllerPreflightComplete = true;
            self->finishPresentingSetupControllerIfReadyWithSuccess(success, viewController, error);
        });
    // The wrist setting has already been read by now, so a needed wrist alert can be handed over
    // here without waiting for any reply.
    finishPresentingSetupControllerIfReadyWithSuccess(true, nullptr, std::nullopt);
}

// Fails the preflight if the query that is current now has no answer when the time is up. The
// caller names the counter and the answered flag by member pointer, and must raise the counter
// first. If the counter was 3 at the start and a new query has made it 4, the timer does nothing.
void VZWTindraProvisioningController::startTimeLimit(
    uint64_t VZWTindraProvisioningController::*queryCounter, bool VZWTindraProvisioningController::*answered)
{
    uint64_t query = this->*queryCounter;
    auto weak = weakSelf();
    TaskQueues::main()->asyncAfter(kReplyTimeLimit, [weak, query, queryCounter, answered] {
        auto self = weak.lock();
        // The raw pointer is needed because shared_ptr has no ->* operator.
        if (!self || self.get()->*queryCounter != query || self.get()->*answered)
            return;
        WalletPassService::logError("No reply within %.0f s; the preflight fails", kReplyTimeLimit);
        self->finishPresentingSetupControllerIfReadyWithSuccess(
            false, nullptr, WalletPassService::communicationError());
    });
}

// The one check that reports its result before returning. A connected device counts only if it is
// also the default paired one.
void VZWTindraProvisioningController::checkPindleConnected()
{
    DeviceMessagingService service(kProvisioningServiceName);
    m_pindleConnected = false;
    for (const auto& device : service.devices()) {
        if (device.isDefaultPairedDevice && device.isConnected) {
            m_pindleConnected = true;
            break;
        }
    }
    if (m_pindleConnected) {
        WalletPassService::log("%s pindle connected", __func__);
        finishPresentingSetupControllerIfReadyWithSuccess(true, nullptr, std::nullopt);
        return;
    }
    WalletPassService::log("%s pindle not connected", __func__);
    // viewControllerForPaymentError answers this domain by presenting the alert itself, so the
    // caller is handed a null view controller along with the error.
    finishPresentingSetupControllerIfReadyWithSuccess(
        false, nullptr, Error(WalletPassService::kErrorDomain, WalletPassService::kErrorWatchUnreachable));
}

void VZWTindraProvisioningController::checkNebbelAccountState()
{
    auto weak = weakSelf();
    ++m_accountQuery;
    startTimeLimit(&VZWTindraProvisioningController::m_accountQuery,
        &VZWTindraProvisioningController::m_checkedPindleNebbelStatus);
    uint64_t query = m_accountQuery;
    // The reply changes members directly, without the hop to the main queue that the passcode
    // reply makes; the settings manager was created with that queue.
    m_systemSettingsManager->requestCloudAccountInfo(
        [weak, query](std::optional<Dictionary> reply, std::optional<Error> error) {
            auto self = weak.lock();
            if (!self || query != self->m_accountQuery)
                return;
            if (error || !reply) {
                // An error that follows a good answer to the same query is ignored, so it cannot
                // undo a finished check.
                if (!self->m_checkedPindleNebbelStatus)
                    self->finishPresentingSetupControllerIfReadyWithSuccess(
                        false, nullptr, WalletPassService::communicationError());
                return;
            }
            std::string personID = UserAccountCenter::primaryAccountPersonID();
            bool matched = false;
            for (const auto& candidate : WatchSystemSettings::accountPersonIDs(*reply)) {
                // With no primary account on the phone the ID is empty and must not match an empty
                // entry from the watch. The result is then "not matched", which leads to the
                // account alert.
                if (!personID.empty() && candidate == personID) {
                    matched = true;
                    break;
                }
            }
            // Which accounts were compared stays out of the log: only the outcome.
            WalletPassService::log("Cloud account check: the phone's primary account %s on the watch",
                matched ? "is signed in" : "is not signed in");
            // Both flags are set before the gate is called, since it reads them together.
            self->m_needsPindleNebbelAccount = !matched;
            self->m_checkedPindleNebbelStatus = true;
            self->finishPresentingSetupControllerIfReadyWithSuccess(true, nullptr, std::nullopt);
        });
}

// Learns whether the watch has a passcode and whether it is locked, and starts the auth random
// step if neither stands in the way.
void VZWTindraProvisioningController::checkPasscodeEnabledAndUnlockedState()
{
    ++m_passcodeQuery;
    uint64_t query = m_passcodeQuery;
    auto weak = weakSelf();
    m_passcodeConnection->remoteDeviceState([weak, query](bool enabled, bool locked, bool, std::optional<Error> error) {
        WalletPassService::log("%s passcode enabled %d device passcode locked %d error %s",
            "checkPasscodeEnabledAndUnlockedState", enabled, locked, error ? error->description().c_str() : "(null)");
        // Member state is touched only after the hop to the main queue. The query number is
        // compared there, so a newer query started in the meantime still wins.
        TaskQueues::main()->async([weak, query, enabled, locked, error] {
            auto self = weak.lock();
            if (!self || query != self->m_passcodeQuery)
                return;
            if (error) {
                if (!self->m_checkedPindlePasscodeAndUnlockedStatus)
                    self->finishPresentingSetupControllerIfReadyWithSuccess(
                        false, nullptr, WalletPassService::communicationError());
                return;
            }
            self->m_needsPasscode = !enabled;
            self->m_needsUnlock = locked;
            self->m_checkedPindlePasscodeAndUnlockedStatus = true;
            self->finishPresentingSetupControllerIfReadyWithSuccess(true, nullptr, std::nullopt);
            // A missing passcode or a locked watch ends in an alert, so the auth random is
            // requested only without either. Success waits for this step, because the gate also
            // requires m_authRandomSetIfNecessary.
            if (!self->m_needsPasscode && !self->m_needsUnlock) {
                WalletPassService::log("Setting auth random if necessary…");
                self->setAuthRandomIfNecessary();
            }
        });
    });
    startTimeLimit(&VZWTindraProvisioningController::m_passcodeQuery,
        &VZWTindraProvisioningController::m_checkedPindlePasscodeAndUnlockedStatus);
}

void VZWTindraProvisioningController::checkWristDetectEnabledState()
{
    // The stored setting says that wrist detection is disabled, so true means the user has to turn
    // it on.
    m_needsWristDetection = readWatchBool(kWristDetectionDomain, kDisableWristDetectionKey);
    m_checkedWristDetectionStatus = true;
    auto weak = weakSelf();
    // The flag above is set at once but the report is queued, so any gate call made in between
    // already sees the wrist result.
    TaskQueues::main()->async([weak] {
        if (auto self = weak.lock())
            self->finishPresentingSetupControllerIfReadyWithSuccess(true, nullptr, std::nullopt);
    });
}

// Last link of the chain, begun by a good passcode reply. It has its own counter and time limit
// because it starts later than the other queries.
void VZWTindraProvisioningController::setAuthRandomIfNecessary()
{
    ++m_authRandomQuery;
    uint64_t query = m_authRandomQuery;
    startTimeLimit(&VZWTindraProvisioningController::m_authRandomQuery,
        &VZWTindraProvisioningController::m_authRandomSetIfNecessary);
    auto weak = weakSelf();
    m_paymentSetupDelegate->webServiceHelper()->setNewAuthRandomIfNecessaryAtBeginningOfProvisioningFlow(
        [weak, query](bool success) {
            WalletPassService::log("Auth random set if necessary (success %d)", success);
            TaskQueues::main()->async([weak, query, success] {
                auto self = weak.lock();
                if (!self || query != self->m_authRandomQuery)
                    return;
                // The answered flag stays false here; the failure itself ends the preflight.
                if (!success) {
                    self->finishPresentingSetupControllerIfReadyWithSuccess(
                        false, nullptr, WalletPassService::communicationError());
                    return;
                }
                self->m_authRandomSetIfNecessary = true;
                self->finishPresentingSetupControllerIfReadyWithSuccess(true, nullptr, std::nullopt);
            });
        });
}

// The gate that every check, reply and time limit reports to. A success report means only that
// something new is known, so the flags decide whether to answer or keep waiting. A failure ends
// the preflight at once, whatever the other checks say.
void VZWTindraProvisioningController::finishPresentingSetupControllerIfReadyWithSuccess(
    bool success, std::shared_ptr<ViewController> viewController, std::optional<Error> error)
{
    WalletPassService::log("%s success %d viewController %s error %s; preflighting %d connected %d wrist checked %d "
                           "needs wrist %d account checked %d needs account %d passcode checked %d needs passcode %d "
                           "needs unlock %d setup preflight %d auth random %d",
        __func__, success, viewController ? viewController->className().c_str() : "(null)",
        error ? error->description().c_str() : "(null)", m_preflighting, m_pindleConnected,
        m_checkedWristDetectionStatus, m_needsWristDetection, m_checkedPindleNebbelStatus, m_needsPindleNebbelAccount,
        m_checkedPindlePasscodeAndUnlockedStatus, m_needsPasscode, m_needsUnlock, m_setupControllerPreflightComplete,
        m_authRandomSetIfNecessary);
    // After the first answer the handler has cleared this flag, so later reports are logged and
    // dropped.
    if (!m_preflighting)
        return;
    bool answer = false;
    std::shared_ptr<ViewController> handed;
    if (!success) {
        // A view controller supplied with the failure takes precedence over one derived from the
        // error.
        handed = viewController ? viewController : viewControllerForPaymentError(error);
    } else if (m_checkedWristDetectionStatus && m_needsWristDetection) {
        handed = viewControllerForWristDetectNeeded();
    } else if (m_checkedPindleNebbelStatus && m_needsPindleNebbelAccount && m_checkedWristDetectionStatus) {
        handed = viewControllerForPindleAccountNeeded();
    } else if (m_checkedPindlePasscodeAndUnlockedStatus && (m_needsPasscode || m_needsUnlock)
        && m_checkedWristDetectionStatus && m_checkedPindleNebbelStatus) {
        // A lower alert waits for the checks above it: which alert shows never depends on reply order.
        if (m_needsPasscode) {
            handed = viewControllerForPasscodeNeeded();
        } else {
            auto unlock = viewControllerForUnlockNeeded();
            // Held weakly, so that unlocking the watch can dismiss the alert if it still exists.
            m_unlockNeededViewController = unlock;
            handed = unlock;
        }
    } else if (m_setupControllerPreflightComplete && m_checkedPindlePasscodeAndUnlockedStatus
        && m_checkedPindleNebbelStatus && m_checkedWristDetectionStatus && m_pindleConnected
        && m_authRandomSetIfNecessary) {
        answer = true;
        handed = viewController;
    } else {
        return;
    }
    if (m_preflightCompletionHandler) {
        // The handler is moved out before it is called, so it runs once, and a preflight started
        // by the completion can store a new handler without it being erased. The explicit null is
        // needed because a moved-from function has no specified content.
        auto handler = std::move(m_preflightCompletionHandler);
        m_preflightCompletionHandler = nullptr;
        handler(answer, handed, error);
    }
    // Applies to the requirement alerts as well as to errors, and runs after the caller has its
    // answer.
    if (!answer)
        WalletPassService::saveLogs(kPreflightFailedReason);
}

// Chooses an alert by error domain, then by code for the web service. Null means the caller has
// nothing to show: the user cancelled, or the alert is presented from here. An absent error or an
// unknown domain gives the general "could not set up" alert.
std::shared_ptr<AlertController> VZWTindraProvisioningController::viewControllerForPaymentError(
    const std::optional<Error>& error)
{
    auto setUpAlert = [] {
        auto a = alert(WalletPassService::localizedPaymentString("COULD_NOT_SET_UP_TITLE"),
            WalletPassService::localizedPaymentString("COULD_NOT_SET_UP_MESSAGE"));
        addButton(a, "OK_BUTTON_TITLE");
        return a;
    };
    if (!error)
        return setUpAlert();
    if (error->domain == UrlSession::kErrorDomain) {
        auto a = alert(WalletPassService::localizedPaymentString("COULD_NOT_CONNECT_TITLE"),
            WalletPassService::localizedPaymentString("COULD_NOT_CONNECT_MESSAGE"));
        addButton(a, "OK_BUTTON_TITLE");
        return a;
    }
    if (error->domain == WalletWebService::kErrorDomain) {
        if (error->code == WalletWebService::kErrorCancelled)
            return nullptr;
        // The title and message are taken from the error's details; a missing entry becomes an
        // empty text.
        if (error->code == WalletWebService::kErrorServiceMessage) {
            auto text = [&](const char* key) {
                auto it = error->details.find(key);
                return it != error->details.end() ? it->second.toString() : std::string();
            };
            auto a = alert(text(WalletWebService::kFailureReasonKey), text(WalletWebService::kRecoverySuggestionKey));
            addButton(a, "OK_BUTTON_TITLE");
            return a;
        }
        return setUpAlert();
    }
    if (error->domain == WalletPassService::kErrorDomain) {
        // The presenter is held weakly and may be gone; then the problem is only logged. This
        // branch looks at the domain alone, not at the code.
        if (auto presenter = m_alertPresenter.lock())
            CompanionPaneController::presentWatchUnreachableAlert(*presenter);
        else
            WalletPassService::logError("The watch cannot be reached, and no page shows the alert");
        return nullptr;
    }
    return setUpAlert();
}

std::shared_ptr<AlertController> VZWTindraProvisioningController::viewControllerForWristDetectNeeded()
{
    return requirementAlert(VZWWalboBundle::localizedString("WRIST_DETECT_REQUIRED_ALERT_TITLE"),
        "WRIST_DETECT_REQUIRED_ALERT_MESSAGE", "WRIST_DETECT_REQUIRED_ALERT_BUTTON", kWristDetectionURL);
}

std::shared_ptr<AlertController> VZWTindraProvisioningController::viewControllerForPindleAccountNeeded()
{
    return requirementAlert(VZWWalboBundle::localizedString("PINDLE_ACCOUNT_REQUIRED_ALERT_TITLE"),
        "PINDLE_ACCOUNT_REQUIRED_ALERT_MESSAGE", "PINDLE_ACCOUNT_REQUIRED_ALERT_BUTTON", kAccountURL);
}

std::shared_ptr<AlertController> VZWTindraProvisioningController::viewControllerForPasscodeNeeded()
{
    // The title comes from the wallet's payment strings, while the message and the button use the
    // plug-in's table.
    return requirementAlert(WalletPassService::localizedPaymentString("PASSCODE_REQUIRED_ALERT_TITLE"),
        "PASSCODE_REQUIRED_ALERT_MESSAGE", "PASSCODE_REQUIRED_ALERT_BUTTON", kPasscodeURL);
}

// No settings page helps here, so there is just an OK button.
// unlockConnectionRemoteDeviceDidUnlock takes the alert down when the watch is unlocked.
std::shared_ptr<AlertController> VZWTindraProvisioningController::viewControllerForUnlockNeeded()
{
    auto a = alert(VZWWalboBundle::localizedString("UNLOCK_REQUIRED_ALERT_TITLE"),
        VZWWalboBundle::localizedString("UNLOCK_REQUIRED_ALERT_MESSAGE"));
    addButton(a, "OK_BUTTON_TITLE");
    return a;
}

WalletWebServicePtr VZWTindraProvisioningController::webService()
{
    return m_paymentSetupDelegate->webService();
}

std::shared_ptr<WalletPassDataProvider> VZWTindraProvisioningController::passDataProvider()
{
    // The delegate is itself the data provider; it also supplies the web service and serves as the
    // flow's setup delegate.
    return m_paymentSetupDelegate;
}

bool VZWTindraProvisioningController::deviceInRestrictedModeNow()
{
    bool restricted = readWatchBool(kRestrictedModeDomain, kInRestrictedModeKey);
    SystemConsoleLog::logf(LogLevel::Info, WalletPassService::kLogSubsystem, "inRestrictedMode %d", restricted);
    return restricted;
}

bool VZWTindraProvisioningController::deviceInRestrictedMode()
{
    // Remembers what the caller was told, as the baseline for isSettingsControllerReloadNecessary.
    m_lastProvidedIsRestricted = deviceInRestrictedModeNow();
    return m_lastProvidedIsRestricted;
}

bool VZWTindraProvisioningController::isSettingsControllerReloadNecessary()
{
    // Compares a fresh reading with the remembered one and leaves the latter alone. If false was
    // given out and the watch is now restricted, this stays true until deviceInRestrictedMode is
    // called again or the mode goes back.
    return deviceInRestrictedModeNow() != m_lastProvidedIsRestricted;
}

std::string VZWTindraProvisioningController::secureElementID()
{
    auto service = webService();
    // Without a web service the ID is an empty string.
    return service ? service->context().secureElementID : std::string();
}

bool VZWTindraProvisioningController::isRegistrationSupported()
{
    auto service = webService();
    // A missing web service counts as supported, as does any region state other than plainly
    // unsupported.
    bool supported = !service || service->regionSupport() != WalletWebService::kRegionUnsupported;
    WalletPassService::log("Registration supported result %d locale %s country code %s", supported,
        LocaleServices::currentLocaleIdentifier().c_str(), LocaleServices::regionCode().c_str());
    return supported;
}

void VZWTindraProvisioningController::updateRegionSupportIfNecessary(std::function<void()> answered)
{
    WalletPassService::log("Updating region support");
    WalletRegistrationUtilities::determineRegistrationSupportedInRegion(
        webService(), [answered = std::move(answered)](bool) {
            if (answered)
                TaskQueues::main()->async(answered);
        });
}

void VZWTindraProvisioningController::unlockConnectionRemoteDeviceDidUnlock(RemotePasscodeConnection&)
{
    auto weak = weakSelf();
    TaskQueues::onMain([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // The alert may already be closed by the user, so both the alert and its presenter are
        // checked before dismissing. The pointer is cleared in either case.
        if (auto alertController = self->m_unlockNeededViewController.lock()) {
            if (auto presenter = alertController->presentingViewController())
                presenter->dismissViewController(true);
        }
        self->m_unlockNeededViewController.reset();
    });
}
