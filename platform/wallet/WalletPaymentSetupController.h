#pragma once

#include "platform/ui/NavigationController.h"
#include "platform/wallet/WalletPassDataProvider.h"
#include "platform/wallet/WalletPassSettingsController.h"
#include "platform/wallet/WalletWebService.h"

#include <memory>

namespace vyra {

// The payment setup flow: a navigation controller whose first page takes the card's details. Before it is
// shown its own preflight checks the web service (the agent's stand-in decides the answer, on the main queue).
// A provisioned card's passes go to the setup delegate, whose completion ends the flow.
class WalletPaymentSetupController : public NavigationController {
public:
    static std::shared_ptr<WalletPaymentSetupController> create(
        WalletWebServicePtr webService, int64_t context, std::weak_ptr<WalletPassDataProvider> libraryDataProvider);
    std::string className() const override { return "WalletPaymentSetupController"; }

    const WalletWebServicePtr& webService() const { return m_webService; }
    int64_t context() const { return m_context; }
    std::shared_ptr<WalletPaymentSetupDelegate> setupDelegate() const { return m_setupDelegate.lock(); }
    void setSetupDelegate(std::weak_ptr<WalletPaymentSetupDelegate> delegate) { m_setupDelegate = std::move(delegate); }

    // The answer comes once on the main queue; a silent stand-in never answers.
    void preflightWithRequirementsCompletion(int64_t requirements, WalletPreflightCompletion completion);
    int64_t preflightRequirements() const { return m_requirements; }

    // Adds the card: the new pass goes to the setup delegate, and the flow finishes after its completion.
    void provisionCard();

private:
    WalletPaymentSetupController() = default;
    WalletWebServicePtr m_webService;
    int64_t m_context = 0;
    int64_t m_requirements = 0;
    std::weak_ptr<WalletPassDataProvider> m_libraryDataProvider;
    std::weak_ptr<WalletPaymentSetupDelegate> m_setupDelegate;
};

}
