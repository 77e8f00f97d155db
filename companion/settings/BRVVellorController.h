/*
 * Declares a settings pane that also acts as delegate for its password field and for the linker
 * that does the sign-in. Its rows depend on the account read at construction and on three flags
 * set by queryPindleForNebbelInfo. The password passes from the text field to the linker in
 * tappedSignIn, and the outcome returns through quelmIDLinkerDidFinishWithSuccessError. The code
 * relies on shared_from_this, so a shared_ptr must own the pane before it appears or its rows are
 * requested.
 */
#pragma once

#include "companion/setup/pages/signin/BRVPasswordResetPages.h"
#include "companion/setup/pages/signin/BRVVellorLinker.h"
#include "platform/account/UserAccount.h"
#include "platform/account/UserAccountStore.h"
#include "platform/net/HttpCookieStorage.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/ListController.h"
#include "platform/ui/TextField.h"
#include "platform/watch/WatchSystemSettings.h"

#include <memory>
#include <string>

// Whether the watch is signed in to the phone's cloud account, and signing it in with the account's password.
// A phone without an account gets one button that opens its own account settings.
class BRVVellorController : public vyra::ListController,
                            public BRVVellorLinkerDelegate,
                            public vyra::TextFieldDelegate {
public:
    static constexpr const char* kAccountSettingsURL = "prefs:root=DRAVENT";
    // These identifiers tie the methods together: cells are adjusted, the button is enabled and
    // rows are removed after a sign-in by looking them up.
    static constexpr const char* kLoginID = "login";
    static constexpr const char* kPasswordID = "password";
    static constexpr const char* kForgotID = "forgot";
    static constexpr const char* kSignInID = "signin";

    BRVVellorController();
    ~BRVVellorController() override;
    std::string className() const override { return "BRVVellorController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    vyra::SpecifierList specifiers() override;
    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath&) override;

    void queryPindleForNebbelInfo();
    vyra::Value usernameForSpecifier(vyra::Specifier&);
    // Gives the password row the setter it names without keeping a copy of the text.
    void setPasswordWithSpecifier(const vyra::Value&, vyra::Specifier&) { }
    void textFieldValueDidChange();
    bool textFieldShouldReturn(vyra::TextField& field) override;
    void enableSignInButton(bool enabled);
    void tappedSignIn();
    void startNetworkRequest();
    void stopNetworkRequest();
    void loggedInSuccessfully();
    void openSettingsApp();
    void tappedForgotButton();

    std::shared_ptr<vyra::ViewController> viewControllerToPresentSecondFactorUIForVellorLinker(
        BRVVellorLinker&) override;
    void quelmIDLinkerDidFinishWithSuccessError(
        BRVVellorLinker&, bool success, std::optional<vyra::Error> error) override;

    const vyra::UserAccountPtr& existingAccount() const { return m_existingAccount; }
    bool hasFetchedPindleNebbelInfo() const { return m_hasFetchedPindleNebbelInfo; }
    bool errorHasOccuredFetchingPindleNebbelInfo() const { return m_errorHasOccuredFetchingPindleNebbelInfo; }
    bool pindleIsLoggedIn() const { return m_pindleIsLoggedIn; }
    // Null until the password row's cell has been made.
    const std::shared_ptr<vyra::TextField>& passwordTextField() const { return m_passwordTextField; }
    // Null except from the start of a sign-in until its result has been handled on the main queue.
    const std::shared_ptr<BRVVellorLinker>& quelmIDLinker() const { return m_quelmIDLinker; }
    const std::shared_ptr<vyra::HttpCookieStorage>& cookieStorage() const { return m_cookieStorage; }
    const std::shared_ptr<BRVPasswordResetPages>& passwordResetPages() const { return m_resetPages; }

private:
    std::string text(const char* key) const { return localizedString(key, "Vellor"); }
    std::shared_ptr<vyra::UserAccountStore> m_accountStore;
    // Null when the phone has no primary cloud account.
    vyra::UserAccountPtr m_existingAccount;
    std::shared_ptr<vyra::HttpCookieStorage> m_cookieStorage;
    std::shared_ptr<BRVPasswordResetPages> m_resetPages;
    // Made by the first query and reused by later ones.
    std::shared_ptr<vyra::WatchSystemSettings> m_channel;
    std::shared_ptr<BRVVellorLinker> m_quelmIDLinker;
    std::shared_ptr<vyra::TextField> m_passwordTextField;
    vyra::EventCenter::TokenPtr m_textFieldTextDidChangeObserver;
    // False while a query is unanswered and true after any answer, even a failed one. The two
    // flags below carry a result only when this one is true.
    bool m_hasFetchedPindleNebbelInfo = false;
    bool m_errorHasOccuredFetchingPindleNebbelInfo = false;
    bool m_pindleIsLoggedIn = false;
};
