/*
 * Builds the rows of the add-card page and handles its continue button. A press reads the outcome
 * set on the companion agent, then either stores a message and reloads the rows or passes control
 * to the setup flow that hosts the page. The display observers are shared by all instances of the
 * page and are called before the message changes.
 */
#include "platform/wallet/WalletCardDetailsViewController.h"

#include "platform/wallet/WalletCompanionAgent.h"
#include "platform/wallet/WalletPassService.h"
#include "platform/wallet/WalletPaymentSetupController.h"

#include <mutex>
#include <vector>

namespace vyra {

namespace {
std::mutex s_observersMutex;
std::vector<std::shared_ptr<WalletCardDetailsDisplayObserver>> s_observers;

// Returns a copy so that observers run with the mutex released; one that adds or clears observers
// in its callback would otherwise lock the same non-recursive mutex twice. The copied pointers
// also keep the observers alive through the loop.
std::vector<std::shared_ptr<WalletCardDetailsDisplayObserver>> observers()
{
    std::lock_guard lock(s_observersMutex);
    return s_observers;
}
}

const MethodTable& WalletCardDetailsViewController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("WalletCardDetailsViewController", &ListController::classMethodTable());
        // The name must match the action that specifiers() gives the continue button.
        t.add("_continue:", &WalletCardDetailsViewController::continueProvisioning);
        return t;
    }();
    return table;
}

bool WalletCardDetailsViewController::addDisplayObserver(std::shared_ptr<WalletCardDetailsDisplayObserver> observer)
{
    if (!observer)
        return false;
    std::lock_guard lock(s_observersMutex);
    // Duplicates are kept, so an observer added twice is told twice.
    s_observers.push_back(std::move(observer));
    return true;
}

void WalletCardDetailsViewController::removeAllDisplayObserversForTesting()
{
    std::lock_guard lock(s_observersMutex);
    s_observers.clear();
}

void WalletCardDetailsViewController::showProvisioningError(const Error& error)
{
    for (const auto& observer : observers())
        observer->cardDetailsWillShowProvisioningError(error);
    std::string text = WalletPassService::localizedPaymentString("PROVISIONING_ERROR");
    // Only the first placeholder is filled; a text without one is shown as it is, without the
    // error's description.
    if (auto at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, error.description());
    m_message = text;
    reloadSpecifiers();
}

void WalletCardDetailsViewController::showEligibilityIssue()
{
    for (const auto& observer : observers())
        observer->cardDetailsWillShowEligibilityIssue();
    m_message = WalletPassService::localizedPaymentString("CARD_ELIGIBILITY_ISSUE");
    reloadSpecifiers();
}

SpecifierList WalletCardDetailsViewController::specifiers()
{
    SpecifierList rows;
    auto group = Specifier::groupSpecifier(WalletPassService::localizedPaymentString("ADD_CARD_TITLE"));
    // An empty message means neither display has happened yet, so the usual prompt stands.
    group->setFooterText(m_message.empty() ? WalletPassService::localizedPaymentString("ADD_CARD_MESSAGE") : m_message);
    rows.push_back(group);
    auto self = std::static_pointer_cast<ListController>(shared_from_this());
    auto next = Specifier::buttonSpecifier(
        WalletPassService::localizedPaymentString("ADD_CARD_CONTINUE"), self, "_continue:");
    next->setIdentifier(kContinueRowID);
    rows.push_back(next);
    return rows;
}

void WalletCardDetailsViewController::continueProvisioning(Specifier&)
{
    // Null when the page sits in another kind of navigation controller. The two message outcomes
    // still work then, but the card outcome does nothing.
    auto flow = std::dynamic_pointer_cast<WalletPaymentSetupController>(navigationController());
    std::optional<Error> error;
    auto outcome = WalletCompanionAgent::shared().provisioningOutcome(&error);
    switch (outcome) {
    case WalletCompanionAgent::Provisioning::Error:
        // The outcome can be set to Error with no error attached, so a generic one fills the gap.
        showProvisioningError(error.value_or(Error(WalletWebService::kErrorDomain, WalletWebService::kErrorUnknown)));
        return;
    case WalletCompanionAgent::Provisioning::Ineligible:
        showEligibilityIssue();
        return;
    case WalletCompanionAgent::Provisioning::Card:
        break;
    }
    if (flow)
        flow->provisionCard();
}

}
