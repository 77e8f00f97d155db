/*
 * A stateless interface: the engine supplies a request and a delegate, shows the dialog and gets
 * the user's answer through the delegate, not as a return value.
 */
#pragma once

#include <memory>
#include <string>

namespace vyra {
class ViewController;
}

class ZRMExternalAuthenticationRequest;
class ZRMSignInDialogDelegate;

// What the engine calls on whichever dialog it shows.
class ZRMSignInDialogProtocol {
public:
    virtual ~ZRMSignInDialogProtocol() = default;

    virtual void showWithParentViewControllerAnimated(
        const std::shared_ptr<vyra::ViewController>& parent, bool animated)
        = 0;
    virtual void hideWithParentViewControllerAnimated(
        const std::shared_ptr<vyra::ViewController>& parent, bool animated)
        = 0;
    // ZRMSignInDialog keeps only this weak reference, so someone else must own the delegate.
    virtual std::weak_ptr<ZRMSignInDialogDelegate> delegate() const = 0;
    virtual void setDelegate(std::weak_ptr<ZRMSignInDialogDelegate> delegate) = 0;
    virtual std::shared_ptr<ZRMExternalAuthenticationRequest> request() const = 0;
    virtual void setRequest(std::shared_ptr<ZRMExternalAuthenticationRequest> request) = 0;
    // Not const, because reading the text may first have to create the widget.
    virtual std::string passwordString() = 0;

    // Besides the protocol proper, the engine sends these.
    virtual void disableControls(bool disable) = 0;
    virtual void signInDialogShouldClosed() = 0;
    virtual void applicationDidEnterBackground() = 0;
};
