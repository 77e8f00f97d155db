#pragma once

#include "companion/setup/pages/signin/BRVVellorLoginViewController.h"
#include "platform/watch/DeviceMessagingService.h"

// Hands the messaging service's credentials to the watch, when the cloud sign-in did not cover the messaging
// account. It cannot be skipped.
class BRVMissivoLoginViewController : public BRVVellorLoginViewController {
public:
    std::string className() const override { return "BRVMissivoLoginViewController"; }

    static bool controllerNeedsToRunForGandleControllerDelegate(BRVGandleControllerDelegate& driver);
    // The first account-ID account of the messaging service, or none.
    static std::optional<vyra::MessagingAccount> primaryMissivoAccount();

    bool controllerAllowsNavigatingBackTo() override { return false; }
    bool holdBeforeDisplaying() override { return false; }
    bool allowSkipping() const override { return false; }
    std::optional<std::string> titleString() const override;
    std::string detailText() const override;
    std::string username() const override;
    void signInToAccountWithPassword(const std::string& password) override;
    void loggedInSuccessfully() override;
    void signInFailedWithError(const vyra::Error& error) override;
};
