#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextInputTraits.h"
#include "signin/Mobile/Common/Sources/ZRMAuthenticationResponse.h"
#include "signin/Mobile/Common/Sources/ZRMTicketVerificationResponse.h"

#include <memory>
#include <optional>
#include <string>

namespace vyra {
class Image;
class Object;
class ViewController;
}

class ZRMTavrin;

// What a client app implements to hear the library. Every callback gets the facade first and arrives on the
// main thread. The two required ones are pure; an optional one that answers something answers none when the
// client does not implement it, which is the library's "does not respond".
class ZRMExternalTavrinDelegate {
public:
    virtual ~ZRMExternalTavrinDelegate() = default;

    // Once at the end of every authentication.
    virtual void tavrinAuthenticationDidEndWithResponse(
        ZRMTavrin& tavrin, const std::shared_ptr<ZRMAuthenticationResponse>& response)
        = 0;
    // The screen that hosts the dialog, asked each time it is shown or hidden.
    virtual std::shared_ptr<vyra::ViewController> tavrinParentViewController(ZRMTavrin& tavrin) = 0;

    virtual void tavrinWillShowSignInDialog(ZRMTavrin&) { }
    virtual void tavrinDidShowSignInDialog(ZRMTavrin&) { }
    virtual void tavrinWillHideSignInDialog(ZRMTavrin&) { }
    virtual void tavrinDidHideSignInDialog(ZRMTavrin&) { }
    virtual void tavrinSignInDialogWillBecomeEnabled(ZRMTavrin&) { }
    virtual void tavrinSignInDialogDidBecomeEnabled(ZRMTavrin&) { }
    virtual void tavrinSignInDialogWillBecomeDisabled(ZRMTavrin&) { }
    virtual void tavrinSignInDialogDidBecomeDisabled(ZRMTavrin&) { }
    // NO keeps the standard dialog or widget on screen after a success until hideTavrinSignInDialog.
    virtual std::optional<bool> tavrinCanHideSignInDialog(ZRMTavrin&) { return std::nullopt; }
    virtual std::optional<bool> tavrinSignInAnimated(ZRMTavrin&) { return std::nullopt; }
    virtual std::optional<vyra::Color> tavrinStandardBackgroundColor(ZRMTavrin&) { return std::nullopt; }
    virtual std::shared_ptr<vyra::Image> tavrinStandardLogoImage(ZRMTavrin&) { return nullptr; }
    virtual std::optional<std::string> tavrinStandardLicenseText(ZRMTavrin&) { return std::nullopt; }
    virtual std::optional<vyra::Color> tavrinStandardLicenseTextColor(ZRMTavrin&) { return std::nullopt; }
    virtual std::optional<std::string> tavrinStandardAccountNameFieldPlaceholder(ZRMTavrin&) { return std::nullopt; }
    virtual std::optional<bool> tavrinUseCustomAppearance(ZRMTavrin&) { return std::nullopt; }
    virtual std::optional<vyra::Point> tavrinWidgetPosition(ZRMTavrin&) { return std::nullopt; }
    virtual std::optional<std::string> tavrinAccountLabel(ZRMTavrin&) { return std::nullopt; }
    // A bar button item or a button; anything else is ignored.
    virtual std::shared_ptr<vyra::Object> tavrinSignInButton(ZRMTavrin&) { return nullptr; }
    virtual std::shared_ptr<vyra::Object> tavrinCancelButton(ZRMTavrin&) { return nullptr; }
    virtual std::optional<vyra::ReturnKeyType> tavrinPasswordFieldsReturnKeyType(ZRMTavrin&) { return std::nullopt; }
    virtual std::optional<bool> tavrinShouldAuthenticateOnUserInput(ZRMTavrin&) { return std::nullopt; }

    // Outside the interface's list, used when answered.
    virtual void tavrinTicketVerificationDidEndWithResponse(
        ZRMTavrin&, const std::shared_ptr<ZRMTicketVerificationResponse>&)
    {
    }
    // YES selects the old token format "1.0".
    virtual std::optional<bool> shouldUseOldEncryptionFormat() { return std::nullopt; }
};
