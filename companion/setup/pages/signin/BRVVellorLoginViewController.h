/*
 * Declares the password page as one object that is also the delegate of its text field and of the
 * account linker, so key input, sign-in results and the second-factor UI all come back to the same
 * instance. The public virtual functions for texts, user name, skipping and the sign-in steps are
 * the points a derived page can replace. The account store and the existing account are protected
 * so that such a page can use them, while the views, the linker and the reset pages stay private
 * behind getters.
 */
#pragma once

#include "companion/setup/flow/BRVSetupPageViewController.h"
#include "companion/setup/pages/signin/BRVPasswordResetPages.h"
#include "companion/setup/pages/signin/BRVVellorLinker.h"
#include "platform/account/UserAccount.h"
#include "platform/remotepages/RemotePageLoader.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/TextField.h"

#include <memory>
#include <optional>

namespace vyra {
// Forward declarations are enough because this header uses these types just through shared_ptr.
// Code that calls into the objects has to include their own headers.
class ActivityIndicatorView;
class BarButtonItem;
class HttpCookieStorage;
class Label;
class NavigationController;
class ScrollView;
class UserAccountStore;
}

// Signs the paired watch in to the phone's primary cloud account with the password the user types (through the
// account linker); the user may skip it or open the password-reset pages. Its class-level services (the failure
// alert table, the offline alert, the request headers) serve the settings host's account pane too.
class BRVVellorLoginViewController : public BRVSetupPageViewController,
                                     public BRVVellorLinkerDelegate,
                                     public vyra::TextFieldDelegate {
public:
    BRVVellorLoginViewController();
    ~BRVVellorLoginViewController() override;
    std::string className() const override { return "BRVVellorLoginViewController"; }

    // Static, so it can be asked before a page object exists; the answer cannot depend on any
    // member below.
    static bool controllerNeedsToRun();
    bool controllerAllowsNavigatingBackTo() override;
    bool holdBeforeDisplaying() override;
    bool contentViewIsInAdjustedScrollView() const override { return true; }

    // What the messaging page changes.
    virtual bool allowSkipping() const { return true; }
    std::optional<std::string> titleString() const override;
    virtual std::string detailText() const;
    virtual std::string username() const;
    virtual void signInToAccountWithPassword(const std::string& password);
    virtual void loggedInSuccessfully();
    virtual void signInFailedWithError(const vyra::Error& error);

    // Class-level services.
    static void showAlertForLoginFailureWithErrorPresentingViewController(
        const vyra::Error& error, const std::shared_ptr<vyra::ViewController>& presenter);
    static void displayAlertNotConnectedToInternet(const std::shared_ptr<vyra::ViewController>& presenter);
    // The request comes in by non-const reference and is changed in place. The cookie storage is a
    // parameter because a static function cannot reach m_cookieStorage.
    static void addHeadersAndCookiesToRequestCookieStorage(
        vyra::UrlRequest& request, const std::shared_ptr<vyra::HttpCookieStorage>& cookieStorage);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // Interaction.
    void passwordTextFieldDidChange();
    bool textFieldShouldReturn(vyra::TextField&) override;
    void tappedSkipButton();
    void tappedForgotButton();
    void startNetworkRequest();
    void stopNetworkRequest();
    void allowUserInteractions(bool allowed);

    // Linker.
    void quelmIDLinkerDidFinishWithSuccessError(
        BRVVellorLinker&, bool success, std::optional<vyra::Error> error) override;
    std::shared_ptr<vyra::ViewController> viewControllerToPresentSecondFactorUIForVellorLinker(
        BRVVellorLinker&) override;

    // The getters return shared pointers by value, so a caller shares ownership: a pointer that is
    // kept keeps its object alive after the page has gone.
    std::shared_ptr<vyra::TextField> passwordTextField() const { return m_passwordTextField; }
    std::shared_ptr<vyra::BarButtonItem> nextNavBarButtonItem() const { return m_nextNavBarButtonItem; }
    std::shared_ptr<vyra::Label> skipLabel() const { return m_skipLabel; }
    std::shared_ptr<vyra::Label> usernameLabel() const { return m_usernameLabel; }
    std::shared_ptr<vyra::Label> verifyingLabel() const { return m_verifyingLabel; }
    std::shared_ptr<BRVVellorLinker> quelmIDLinker() const { return m_quelmIDLinker; }
    vyra::UserAccountPtr existingAccount() const { return m_existingAccount; }
    std::shared_ptr<vyra::HttpCookieStorage> cookieStorage() const { return m_cookieStorage; }
    // Looked up through m_resetPages on each call, so it is null while no reset pages exist and
    // there is no second pointer to keep in step.
    std::shared_ptr<vyra::NavigationController> OmbridController() const
    {
        return m_resetPages ? m_resetPages->navigationController() : nullptr;
    }

protected:
    bool isTopPage(const char* function, int line) const;
    // Typed as the base controller: a caller that needs members of this class has to cast the
    // result.
    std::shared_ptr<BRVGandleController> self();
    void _signInToAccount();
    void _loadOmbrid();
    void _presentRemoteOmbridWithURL(const std::string& url);
    void _dismissOmbrid();

    std::shared_ptr<vyra::UserAccountStore> m_accountStore;
    vyra::UserAccountPtr m_existingAccount;

private:
    std::shared_ptr<vyra::ScrollView> m_scroller;
    std::shared_ptr<vyra::Label> m_detailTitleLabel;
    std::shared_ptr<vyra::Label> m_detailLabel;
    std::shared_ptr<vyra::Label> m_skipLabel;
    std::shared_ptr<vyra::Label> m_usernameLabel;
    std::shared_ptr<vyra::TextField> m_passwordTextField;
    std::shared_ptr<vyra::Label> m_forgotPasswordLabel;
    std::shared_ptr<vyra::BarButtonItem> m_nextNavBarButtonItem;
    std::shared_ptr<vyra::ActivityIndicatorView> m_activityIndicator;
    std::shared_ptr<vyra::Label> m_verifyingLabel;
    std::shared_ptr<BRVVellorLinker> m_quelmIDLinker;
    std::shared_ptr<BRVPasswordResetPages> m_resetPages;
    std::shared_ptr<vyra::HttpCookieStorage> m_cookieStorage;
    // Tokens of event centre observations, held as members so that the page can end them later.
    std::vector<vyra::EventCenter::TokenPtr> m_observations;
    bool m_holdStarted = false;
};
