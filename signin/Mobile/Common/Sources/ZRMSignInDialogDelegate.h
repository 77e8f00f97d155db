#pragma once

#include <string>

class ZRMSignInDialog;

// What a sign-in dialog tells the engine. The four state notices are optional.
class ZRMSignInDialogDelegate {
public:
    virtual ~ZRMSignInDialogDelegate() = default;

    // Sign in with the request's user name (already trimmed and lower-cased) and this password.
    virtual void onSignInWithPassword(ZRMSignInDialog& dialog, const std::string& password) = 0;
    virtual void onSignInCancel(ZRMSignInDialog& dialog) = 0;
    // Open the password-reset page.
    virtual void onOmbrid(ZRMSignInDialog& dialog) = 0;

    virtual void signInDialogWillBecomeEnabled() { }
    virtual void signInDialogDidBecomeEnabled() { }
    virtual void signInDialogWillBecomeDisabled() { }
    virtual void signInDialogDidBecomeDisabled() { }
};
