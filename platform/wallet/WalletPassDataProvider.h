#pragma once

#include "platform/wallet/WalletPass.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

class ViewController;

// What the wallet's pass screens ask of the side that holds the passes (here: the phone on the watch's behalf).
class WalletPassDataProvider {
public:
    virtual ~WalletPassDataProvider() = default;
    virtual std::vector<WalletPassPtr> paymentPasses() = 0;
    virtual WalletPassPtr passWithUniqueID(const std::string& uniqueID) = 0;
    virtual WalletPassPtr passWithPassTypeIdentifierSerialNumber(
        const std::string& passTypeIdentifier, const std::string& serialNumber)
        = 0;
    virtual std::string defaultPaymentPassIdentifier() = 0;
    virtual void setDefaultPaymentPassIdentifier(const std::string& uniqueID) = 0;
    virtual bool canAddPaymentPass() = 0;
    virtual void removePass(const WalletPassPtr& pass) = 0;
};

// Deletes passes for the pass detail page, with a per-pass in-progress state.
class WalletPassDeleteHandler {
public:
    virtual ~WalletPassDeleteHandler() = default;
    virtual bool handleDeletePassRequestWithPassForViewController(
        const WalletPassPtr& pass, const std::shared_ptr<ViewController>& viewController)
        = 0;
    virtual bool isDeletionInProgressForPass(const WalletPassPtr& pass) = 0;
    virtual void setDeletionStatusHandlerForPass(std::function<void()> handler, const WalletPassPtr& pass) = 0;
};

// The delegate of the payment setup flow: what happens to the passes it downloads, and its end.
class WalletPaymentSetupDelegate {
public:
    virtual ~WalletPaymentSetupDelegate() = default;
    virtual void handleDownloadedPassesFromPaymentSetupWithCompletion(
        std::vector<WalletPassPtr> passes, std::function<void()> completion)
        = 0;
    virtual void paymentSetupDidFinish() = 0;
};

// Shipping, billing and contact defaults of the pass screens; none unless a subclass knows some.
class WalletOptionsDelegate {
public:
    virtual ~WalletOptionsDelegate() = default;
    virtual std::optional<std::string> defaultShippingAddress() { return std::nullopt; }
    virtual std::optional<std::string> defaultBillingAddressForPaymentPass(const WalletPassPtr&)
    {
        return std::nullopt;
    }
    virtual std::vector<std::string> uniqueBillingAddresses() { return {}; }
    virtual std::vector<std::string> defaultBillingAddresses() { return {}; }
    virtual std::optional<std::string> defaultContactEmail() { return std::nullopt; }
    virtual std::optional<std::string> defaultContactPhone() { return std::nullopt; }
    virtual void setDefaultShippingAddress(const std::string&) { }
    virtual void setDefaultBillingAddressForPaymentPass(const std::string&, const WalletPassPtr&) { }
    virtual void setDefaultContactEmail(const std::string&) { }
    virtual void setDefaultContactPhone(const std::string&) { }
};

}
