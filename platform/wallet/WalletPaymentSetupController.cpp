/*
 * Builds the payment setup flow around a single card-details page, answers its preflight from the
 * companion agent and hands a newly made pass to the setup delegate. The preflight answer reaches
 * the caller by way of the main queue, while the pass goes straight to the delegate, which ends
 * the flow through the completion it is given. Neither callback built here captures the flow, and
 * the delegate is captured weakly.
 */
#include "platform/wallet/WalletPaymentSetupController.h"

#include "platform/runtime/TaskQueues.h"
#include "platform/wallet/WalletCardDetailsViewController.h"
#include "platform/wallet/WalletCompanionAgent.h"
#include "platform/wallet/WalletPassService.h"

namespace vyra {

std::shared_ptr<WalletPaymentSetupController> WalletPaymentSetupController::create(
    WalletWebServicePtr webService, int64_t context, std::weak_ptr<WalletPassDataProvider> libraryDataProvider)
{
    // The constructor is private, which std::make_shared cannot reach, hence the plain new.
    auto flow = std::shared_ptr<WalletPaymentSetupController>(new WalletPaymentSetupController());
    flow->m_webService = std::move(webService);
    flow->m_context = context;
    flow->m_libraryDataProvider = std::move(libraryDataProvider);
    auto details = std::make_shared<WalletCardDetailsViewController>();
    details->setTitle(WalletPassService::localizedPaymentString("ADD_CARD_TITLE"));
    flow->setViewControllers({ details }, false);
    return flow;
}

void WalletPaymentSetupController::preflightWithRequirementsCompletion(
    int64_t requirements, WalletPreflightCompletion completion)
{
    m_requirements = requirements;
    std::optional<Error> error;
    auto outcome = WalletCompanionAgent::shared().setupPreflightOutcome(&error);
    // The completion is dropped uncalled, so a caller must not wait for an answer.
    if (outcome == WalletCompanionAgent::Outcome::Silent)
        return;
    bool success = outcome == WalletCompanionAgent::Outcome::Succeed;
    // A failure set without an error still reports one.
    if (!success && !error)
        error = Error(WalletWebService::kErrorDomain, WalletWebService::kErrorUnknown);
    TaskQueues::main()->async([completion = std::move(completion), success, error] {
        if (completion)
            completion(success, nullptr, success ? std::nullopt : error);
    });
}

void WalletPaymentSetupController::provisionCard()
{
    auto pass = WalletCompanionAgent::shared().makeProvisionedPass("Card");
    auto delegate = setupDelegate();
    if (!delegate)
        return;
    // A strong capture would keep the delegate alive for as long as it stored its own completion.
    std::weak_ptr<WalletPaymentSetupDelegate> weakDelegate = delegate;
    delegate->handleDownloadedPassesFromPaymentSetupWithCompletion({ pass }, [weakDelegate] {
        if (auto target = weakDelegate.lock())
            target->paymentSetupDidFinish();
    });
}

}
