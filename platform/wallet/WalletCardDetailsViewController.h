#pragma once

#include "platform/foundation/Error.h"
#include "platform/ui/ListController.h"

#include <memory>
#include <optional>
#include <string>

namespace vyra {

// Told before the card-details page shows a provisioning error or a card eligibility issue.
class WalletCardDetailsDisplayObserver {
public:
    virtual ~WalletCardDetailsDisplayObserver() = default;
    virtual void cardDetailsWillShowProvisioningError(const Error&) { }
    virtual void cardDetailsWillShowEligibilityIssue() { }
};

// The card-details page of the payment setup flow: it adds the card the user enters and shows a provisioning
// error or an eligibility issue in place when that is the answer. Observers (process-wide, kept for the
// process's life) hear of each display first.
class WalletCardDetailsViewController : public ListController {
public:
    static constexpr const char* kContinueRowID = "WALLET_CARD_CONTINUE";
    static constexpr const char* kMessageRowID = "WALLET_CARD_MESSAGE";

    std::string className() const override { return "WalletCardDetailsViewController"; }
    static const MethodTable& classMethodTable();
    const MethodTable& methodTable() const override { return classMethodTable(); }

    // True when the observer was installed (it hears both displays).
    static bool addDisplayObserver(std::shared_ptr<WalletCardDetailsDisplayObserver> observer);
    static void removeAllDisplayObserversForTesting();

    void showProvisioningError(const Error& error);
    void showEligibilityIssue();
    // The text shown in place of the card's prompt (empty while none).
    const std::string& shownMessage() const { return m_message; }

    SpecifierList specifiers() override;
    // The continue row: provisions the card (the agent's stand-in decides the outcome).
    void continueProvisioning(Specifier&);

private:
    std::string m_message;
};

}
