/*
 * Runs sign-in and ticket verification for a client app, from checking the request to calling the
 * client back. A sign-in request brings up a dialog, whose password goes out through an HTTP
 * handler; the reply becomes an SSO token, then a service ticket, then a response. Failures pass
 * through reportError, which shows an alert while a dialog exists and otherwise answers the
 * client. The dialog pointer, the list of shown alerts and m_tavrinState are shared by these
 * paths, and client callbacks can re-enter them, so state is set before the client is told a
 * result.
 */
#include "signin/Mobile/External/Sources/ZRMTavrinExternal.h"

#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "signin/Framework/SubProjects/Core/Sources/ZRFLog.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFEncoding.h"
#include "signin/Mobile/Common/Sources/ZRMBaseLocale.h"
#include "signin/Mobile/Common/Sources/ZRMError.h"
#include "signin/Mobile/Common/Sources/ZRMErrorCode.h"
#include "signin/Mobile/Common/Sources/ZRMHTTPTicketVerificationHandler.h"
#include "signin/Mobile/Common/Sources/ZRMProvisionManagerProtocol.h"
#include "signin/Mobile/Common/Sources/ZRMSSOToken.h"
#include "signin/Mobile/Common/Sources/ZRMServiceTicket.h"
#include "signin/Mobile/Common/Sources/ZRMSignInDialogCustom.h"
#include "signin/Mobile/Common/Sources/ZRMSignInDialogSimple.h"
#include "signin/Mobile/Common/Sources/ZRMSonnikSignInDialog.h"
#include "signin/Mobile/Common/Sources/ZRMTavrin.h"
#include "signin/Mobile/External/Sources/ZRMExternalInitialToken.h"
#include "signin/Mobile/External/Sources/ZRMExternalProvisionManager.h"
#include "signin/Mobile/External/Sources/ZRMExternalSettings.h"
#include "signin/Mobile/External/Sources/ZRMHTTPExternalAuthenticationHandler.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace {

// True only for a text that is both set and not empty, so a missing field and an empty one are
// refused alike.
bool isNonEmpty(const std::optional<std::string>& text)
{
    return text && !text->empty();
}

std::string lowercased(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can be. Work is byte by byte: "Anna" becomes "anna", while in the
    // default C locale bytes outside ASCII stay as they are.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Gives a kZRMErrorOther error the general text and passes the original along with it. An error
// with any other code already tells the client something specific and comes back unchanged.
vyra::Error wrappedOnce(const vyra::Error& error)
{
    if (error.code != kZRMErrorOther)
        return error;
    return ZRMErrorWithDescription(kZRMErrorOther, kZRMOopsText, error);
}

// The request as the dialogs take it: a client's request, or one made from a plain request's fields.
std::shared_ptr<ZRMExternalAuthenticationRequest> externalRequest(
    const std::shared_ptr<ZRMBaseAuthenticationRequest>& request)
{
    // A client's request is handed on as the same object, so a change made to it later is visible
    // to the caller. A plain request is copied instead, and whatever is not copied below keeps the
    // new object's defaults.
    if (auto external = std::dynamic_pointer_cast<ZRMExternalAuthenticationRequest>(request))
        return external;
    auto made = std::make_shared<ZRMExternalAuthenticationRequestImpl>();
    made->setRealm(request->realm());
    made->setUserName(request->userName());
    made->setAppID(request->appID());
    made->setAppIDKey(request->appIDKey());
    made->setServerResponseTimeout(request->serverResponseTimeout());
    return made;
}

}

// Cuts every link that leads back here. A dialog or an alert may have another owner and outlive
// the engine, and would otherwise still have it as its delegate.
ZRMTavrinExternal::~ZRMTavrinExternal()
{
    if (m_backgroundObservation)
        m_backgroundObservation->remove();
    if (m_signInDialog)
        m_signInDialog->setDelegate({});
    for (auto& alert : m_shownAlerts)
        alert->setDelegate({});
}

void ZRMTavrinExternal::initWithMasterObject(std::weak_ptr<ZRMTavrin> masterObject)
{
    // The built-in texts are there before the first message needs one.
    static std::once_flag resources;
    std::call_once(resources, [] { ZRMBaseLocale::initResources(); });
    ZRMTavrinPrivate::initWithMasterObject(std::move(masterObject));
    // The observer holds only a weak pointer, so the subscription does not keep the engine alive.
    // weak_from_this needs an engine already owned by a shared_ptr, which is why this is done here
    // and not in a constructor.
    std::weak_ptr<ZRMTavrinPrivate> weakSelf = weak_from_this();
    m_backgroundObservation = vyra::EventCenter::defaultCenter().observe(
        vyra::kApplicationDidEnterBackgroundNotification, [weakSelf](auto&) {
            if (auto self = std::static_pointer_cast<ZRMTavrinExternal>(weakSelf.lock()))
                self->applicationDidEnterBackground();
        });
}

// This and the two factories below make a new object on each call and keep no reference to it.
std::shared_ptr<ZRMSettings> ZRMTavrinExternal::settingsClass()
{
    return std::make_shared<ZRMExternalSettings>();
}

std::shared_ptr<ZRMProvisionManagerProtocol> ZRMTavrinExternal::provisionManagerClass()
{
    return std::make_shared<ZRMExternalProvisionManager>();
}

std::shared_ptr<ZRMBaseAuthenticationRequest> ZRMTavrinExternal::authenticationRequest()
{
    return std::make_shared<ZRMExternalAuthenticationRequestImpl>();
}

void ZRMTavrinExternal::authenticateRunningOnMainThreadWithRequest(
    const std::shared_ptr<ZRMBaseAuthenticationRequest>& request)
{
    // The user name is not required here, because it can still be typed into the dialog;
    // onSignInWithPassword checks it before sending. The refusal is an authentication error, so it
    // also closes a dialog left open from before.
    if (!request || !isNonEmpty(request->realm()) || !request->appID() || !isNonEmpty(request->appIDKey())) {
        returnErrorWithSelectorWithResponseClass(
            ZRMErrorWithDescription(kZRMErrorInvalidRequest, kZRMInvalidParametersText), ResponseKind::Authentication);
        return;
    }
    auto client = externalRequest(request);
    // The alert style gets a new dialog for each request. The other styles reuse the dialog that
    // is already there, for instance one the client chose to keep after a successful sign-in, and
    // build one only when there is none.
    if (client->useAlertView()) {
        auto alertDialog = ZRMSonnikSignInDialog::dialog();
        // A name supplied by the client is fixed; the field can be edited only when the request
        // came without one or with an empty one.
        alertDialog->setUserNameEditable(client->userName().value_or("").empty());
        m_signInDialog = alertDialog;
        m_signInDialog->setDelegate(std::static_pointer_cast<ZRMTavrinExternal>(shared_from_this()));
    } else if (!m_signInDialog) {
        makeSignInDialog();
    }
    m_signInDialog->setRequest(client);
    showSignIn();
}

// Asks the client first whether it brings its own controls, then copies its answers into the
// matching dialog. An unanswered question leaves that setting at the dialog's default, and without
// a client or facade the standard dialog is used with no settings applied.
void ZRMTavrinExternal::makeSignInDialog()
{
    auto client = delegate();
    auto facade = masterObject();
    if (client && facade && client->tavrinUseCustomAppearance(*facade).value_or(false)) {
        auto custom = std::make_shared<ZRMSignInDialogCustom>();
        if (auto position = client->tavrinWidgetPosition(*facade))
            custom->setWidgetPosition(*position);
        if (auto label = client->tavrinAccountLabel(*facade); label && !label->empty())
            custom->setWidgetAccountLabel(*label);
        if (auto type = client->tavrinPasswordFieldsReturnKeyType(*facade))
            custom->setWidgetPasswordReturnKeyType(*type);
        // The client may return either of two button types, told apart by the casts; an object of
        // another type is ignored.
        auto signIn = client->tavrinSignInButton(*facade);
        bool tookSignIn = false;
        if (auto item = std::dynamic_pointer_cast<vyra::BarButtonItem>(signIn)) {
            custom->setSignInBarButton(item);
            tookSignIn = true;
        } else if (auto button = std::dynamic_pointer_cast<vyra::Button>(signIn)) {
            custom->setSignInButton(button);
            tookSignIn = true;
        }
        // Signing in on user input is asked about only when a sign-in button was accepted.
        if (tookSignIn) {
            if (auto onInput = client->tavrinShouldAuthenticateOnUserInput(*facade))
                custom->setShouldAuthenticateOnUserInput(*onInput);
        }
        auto cancel = client->tavrinCancelButton(*facade);
        if (auto item = std::dynamic_pointer_cast<vyra::BarButtonItem>(cancel))
            custom->setCancelBarButton(item);
        else if (auto button = std::dynamic_pointer_cast<vyra::Button>(cancel))
            custom->setCancelButton(button);
        m_signInDialog = custom;
    } else {
        auto standard = ZRMSignInDialogSimple::dialog();
        if (client && facade) {
            if (auto logo = client->tavrinStandardLogoImage(*facade))
                standard->setLogo(logo);
            if (auto text = client->tavrinStandardLicenseText(*facade))
                standard->setLicenseText(*text);
            if (auto color = client->tavrinStandardLicenseTextColor(*facade))
                standard->setLicenseTextColor(*color);
            if (auto color = client->tavrinStandardBackgroundColor(*facade))
                standard->setBackgroundColor(color);
            if (auto placeholder = client->tavrinStandardAccountNameFieldPlaceholder(*facade))
                standard->setAccountNameFieldPlaceholder(placeholder);
        }
        m_signInDialog = standard;
    }
    // The delegate is set last, once the dialog is fully configured. Both branches above have
    // filled m_signInDialog by now.
    m_signInDialog->setDelegate(std::static_pointer_cast<ZRMTavrinExternal>(shared_from_this()));
}

std::shared_ptr<vyra::ViewController> ZRMTavrinExternal::parentViewController()
{
    auto client = delegate();
    auto facade = masterObject();
    return client && facade ? client->tavrinParentViewController(*facade) : nullptr;
}

// Animation is the default: it is switched off only by a client that answers false.
bool ZRMTavrinExternal::signInAnimated()
{
    auto client = delegate();
    auto facade = masterObject();
    return client && facade ? client->tavrinSignInAnimated(*facade).value_or(true) : true;
}

void ZRMTavrinExternal::showSignIn()
{
    // A dialog kept after an earlier success is still on screen. It only needs its controls
    // enabled again, so it is not shown twice and the client gets no show callbacks for it.
    if (m_tavrinState == kTavrinStateKeepsDialog && m_signInDialog) {
        m_signInDialog->disableControls(false);
        m_tavrinState = kTavrinStateNormal;
        return;
    }
    // Client and facade are held across the whole step, so the "will" and "did" callbacks reach
    // the same client even if the delegate is replaced in between.
    auto client = delegate();
    auto facade = masterObject();
    ZRF_LOG(kZRFLogDebug, "Tavrin will show SignIn dialog and inform delegate");
    if (client && facade)
        client->tavrinWillShowSignInDialog(*facade);
    m_signInDialog->showWithParentViewControllerAnimated(parentViewController(), signInAnimated());
    ZRF_LOG(kZRFLogDebug, "Tavrin has shown SignIn dialog and would inform delegate");
    if (client && facade)
        client->tavrinDidShowSignInDialog(*facade);
}

// Takes the dialog down between the client's "will" and "did" callbacks. Without a dialog it does
// nothing, so it can be called repeatedly. It leaves m_tavrinState alone; callers that end the
// kept state must reset it themselves.
void ZRMTavrinExternal::hideSignIn()
{
    if (!m_signInDialog)
        return;
    auto client = delegate();
    auto facade = masterObject();
    ZRF_LOG(kZRFLogDebug, "Tavrin will hide SignIn dialog and inform delegate");
    if (client && facade)
        client->tavrinWillHideSignInDialog(*facade);
    // The local pointer keeps the dialog alive through the calls below, whatever happens to the
    // member meanwhile.
    auto dialog = m_signInDialog;
    dialog->hideWithParentViewControllerAnimated(parentViewController(), signInAnimated());
    // With the delegate cleared, a late event from the closing dialog no longer reaches the
    // engine. The member is emptied before the "did" callback, so a client that starts a new
    // sign-in from there gets a new dialog.
    dialog->setDelegate({});
    m_signInDialog.reset();
    // Dropped after the current event, which may be one of its own.
    vyra::TaskQueues::main()->async([dialog] {});
    ZRF_LOG(kZRFLogDebug, "Tavrin has hidden SignIn dialog and would inform delegate");
    if (client && facade)
        client->tavrinDidHideSignInDialog(*facade);
}

// Checks the input before anything is sent. An empty name or password ends in an alert over the
// dialog, which stays open for another try.
void ZRMTavrinExternal::onSignInWithPassword(ZRMSignInDialog& dialog, const std::string& password)
{
    auto request = dialog.request();
    if (!request || request->userName().value_or("").empty()) {
        reportError(ZRMErrorWithDescription(kZRMErrorOther, kZRMEmptyUserNameText));
        return;
    }
    if (password.empty()) {
        reportError(ZRMErrorWithDescription(kZRMErrorOther, kZRMEmptyPasswordText));
        return;
    }
    sendAuthenticationRequestPassword(request, password);
    // Blocks a second submission while the exchange runs. The controls come back when an alert is
    // dismissed, or when showSignIn reuses a kept dialog.
    dialog.disableControls(true);
}

// Cancelling is reported as an error response, and an error response closes the dialog before the
// client hears of it.
void ZRMTavrinExternal::onSignInCancel(ZRMSignInDialog&)
{
    ZRF_LOG(kZRFLogDebug, "Sign in cancelled");
    returnErrorWithSelectorWithResponseClass(
        ZRMErrorWithDescription(kZRMErrorCanceledByUser, kZRMCanceledByUserText), ResponseKind::Authentication);
}

void ZRMTavrinExternal::onOmbrid(ZRMSignInDialog& dialog)
{
    auto request = dialog.request();
    auto application = vyra::Application::shared();
    if (!request || !application)
        return;
    application->openURL(settings()->OmbridLinkForRealm(request->realm().value_or("")));
}

namespace {

// Calls one parameterless client notice, picked by member pointer. The raw pointers come from
// temporaries in the caller that live until the call expression ends, so they are valid here but
// must not be stored.
void forwardNotice(const char* what, ZRMExternalTavrinDelegate* client, ZRMTavrin* facade,
    void (ZRMExternalTavrinDelegate::*callback)(ZRMTavrin&))
{
    ZRF_LOG(kZRFLogDebug, "Tavrin will try inform delegate that SignIn %s", what);
    if (!client || !facade)
        return;
    ZRF_LOG(kZRFLogDebug, "Inform delegate that SignIn %s", what);
    (client->*callback)(*facade);
}

}

void ZRMTavrinExternal::signInDialogWillBecomeEnabled()
{
    forwardNotice("will become enabled", delegate().get(), masterObject().get(),
        &ZRMExternalTavrinDelegate::tavrinSignInDialogWillBecomeEnabled);
}

void ZRMTavrinExternal::signInDialogDidBecomeEnabled()
{
    forwardNotice("did become enabled", delegate().get(), masterObject().get(),
        &ZRMExternalTavrinDelegate::tavrinSignInDialogDidBecomeEnabled);
}

void ZRMTavrinExternal::signInDialogWillBecomeDisabled()
{
    forwardNotice("will become disabled", delegate().get(), masterObject().get(),
        &ZRMExternalTavrinDelegate::tavrinSignInDialogWillBecomeDisabled);
}

void ZRMTavrinExternal::signInDialogDidBecomeDisabled()
{
    forwardNotice("did become disabled", delegate().get(), masterObject().get(),
        &ZRMExternalTavrinDelegate::tavrinSignInDialogDidBecomeDisabled);
}

void ZRMTavrinExternal::alertViewDidDismissWithButtonIndex(vyra::AlertView& alert, long index)
{
    // In a reset alert the cancel position carries the "Ombrid…" title, so that button opens the
    // page. In other alerts the cancel button is a plain "OK" and only closes them.
    if (index == alert.cancelButtonIndex() && alert.tag() == kOmbridAlertTag && m_signInDialog)
        onOmbrid(*m_signInDialog);
    // Matched by address. This may release the last owner of the alert, so the reference must not
    // be used afterwards.
    std::erase_if(m_shownAlerts, [&](const auto& shown) { return shown.get() == &alert; });
    // The alert marked the end of a failed attempt, so the user may now try again.
    if (m_signInDialog)
        m_signInDialog->disableControls(false);
}

void ZRMTavrinExternal::dismissShownAlerts()
{
    // The loop runs over a copy because a dismissal can call alertViewDidDismissWithButtonIndex,
    // which erases from m_shownAlerts and would invalidate the iteration. The copy also keeps each
    // alert alive during its own dismissal.
    auto alerts = m_shownAlerts;
    for (auto& alert : alerts) {
        // Button 1 of a reset alert is "OK", so no reset page opens.
        alert->dismissWithClickedButtonIndex(alert->tag() == kOmbridAlertTag ? 1 : 0, false);
        // Does nothing if the dismissal callback has already removed the alert; otherwise it keeps
        // the list from holding a closed one.
        std::erase(m_shownAlerts, alert);
    }
}

void ZRMTavrinExternal::applicationDidEnterBackground()
{
    // Going to the background matters only to a dialog whose request asked to be cancelled for it;
    // any other stays as it is, with its alerts.
    if (!m_signInDialog || !m_signInDialog->request()
        || !m_signInDialog->request()->automaticallyCancelWhenSwitchingToBackground())
        return;
    dismissShownAlerts();
    // Dismissing alerts can run callbacks that take the dialog away, so the member is tested
    // again.
    if (m_signInDialog)
        m_signInDialog->applicationDidEnterBackground();
}

// Signs in with a password supplied by the caller, without bringing up a dialog. Results follow
// the same path as a dialog sign-in.
void ZRMTavrinExternal::authenticateWithRequestPassword(
    const std::shared_ptr<ZRMBaseAuthenticationRequest>& request, const std::string& password)
{
    if (!request) {
        returnErrorWithSelectorWithResponseClass(
            ZRMErrorWithDescription(kZRMErrorInvalidRequest, kZRMInvalidParametersText), ResponseKind::Authentication);
        return;
    }
    // The name is lower-cased in the caller's own request object, so the caller sees the change. A
    // missing name stays missing.
    if (request->userName())
        request->setUserName(lowercased(*request->userName()));
    sendAuthenticationRequestPassword(request, password);
}

// Asked when a request is built and again when its reply is read. The client has to give the same
// answer for both, since the two sides of one exchange must use one format. No answer means the
// newer format.
bool ZRMTavrinExternal::useOldEncryptionFormat()
{
    auto client = delegate();
    return client ? client->shouldUseOldEncryptionFormat().value_or(false) : false;
}

// Builds the token and the handler for one exchange and launches it. The request must not be null;
// the callers here check that first.
void ZRMTavrinExternal::sendAuthenticationRequestPassword(
    const std::shared_ptr<ZRMBaseAuthenticationRequest>& request, const std::string& password)
{
    auto token = ZRMInitialToken::initialTokenWithRequest<ZRMExternalInitialToken>(request);
    auto handler = ZRMHTTPAuthenticationHandler::handlerWithToken<ZRMHTTPExternalAuthenticationHandler>(token);
    handler->setRequest(request);
    auto realm = request->realm().value_or("");
    // The stored key version and the format choice are put on the token before the hash is made
    // from the password.
    token->setDsKeyVersion(provisionManager()->publicKeyVersionForRealm(realm));
    token->setShouldUseOldEncryptionFormat(useOldEncryptionFormat());
    token->createEncryptionHashWithKeycode(password);
    handler->setPolicyVersion(ZRMHTTPAuthenticationHandler::kDefaultPolicyVersion);
    handler->setAddress(settings()->authenticateURLStringForRealm(realm));
    handler->setTimeout(request->serverResponseTimeout().value_or(0));
    // Kept with the exchange because authenticationDidFinish needs it as the key code when it
    // turns the reply into a token.
    handler->setPassword(password);
    // Both captures are weak. The handler stores this block, so a strong pointer to itself would
    // form a cycle and never be freed; a result that arrives after the engine is gone is dropped.
    std::weak_ptr<ZRMTavrinPrivate> weakSelf = weak_from_this();
    std::weak_ptr<ZRMHTTPExternalAuthenticationHandler> weakHandler = handler;
    handler->setCompletionBlock([weakSelf, weakHandler](const auto& response, const auto& error) {
        auto self = std::static_pointer_cast<ZRMTavrinExternal>(weakSelf.lock());
        auto finished = weakHandler.lock();
        if (self && finished)
            self->authenticationDidFinish(*finished, response, error);
    });
    launchHandler(handler);
}

// Takes a finished exchange through its stages: cancelled or failed, reply fields, SSO token,
// service ticket, client. The first stage that fails reports its error and ends the method, so a
// response goes out only when all have held.
void ZRMTavrinExternal::authenticationDidFinish(ZRMHTTPExternalAuthenticationHandler& handler,
    const std::optional<vyra::Dictionary>& response, const std::optional<vyra::Error>& error)
{
    if (handler.isCanceled()) {
        reportError(ZRMErrorWithDescription(kZRMErrorOther, kZRMOopsText));
        return;
    }
    // An error wins even if a response came with it, and having neither counts as a general
    // failure.
    if (error || !response) {
        ZRF_LOG(kZRFLogDebug, "Did receive authentication error: %s", error ? error->description().c_str() : "(null)");
        auto reported = error.value_or(ZRMErrorWithDescription(kZRMErrorOther, kZRMOopsText));
        // Only the text changes, with the original error attached. The code stays the same, so
        // reportError still offers the reset page.
        if (reported.code == kZRMErrorPasswordResetRequired)
            reported = ZRMErrorWithDescription(kZRMErrorPasswordResetRequired, ZRMPasswordResetText(), reported);
        reportError(reported);
        return;
    }
    ZRF_LOG(kZRFLogDebug, "Did receive authentication response");
    auto entry = [&](const char* key) -> const vyra::Value* {
        auto found = response->find(key);
        return found == response->end() ? nullptr : &found->second;
    };
    // A field that is absent or of the wrong type stays empty here;
    // createSSOTokenWithTGTKeyHMACKeyCodeInitialToken then refuses the reply.
    std::optional<vyra::Data> tgt;
    if (auto* pt = entry("pt"); pt && pt->isData())
        tgt = pt->data();
    std::optional<std::string> checksum;
    if (auto* ph = entry("ph"); ph && ph->isString())
        checksum = ph->string();
    auto ssoToken = createSSOTokenWithTGTKeyHMACKeyCodeInitialToken(tgt, checksum, handler.password(), handler.token());
    if (!ssoToken) {
        reportError(ZRMErrorWithDescription(kZRMErrorOther, kZRMInvalidSSOTokenText));
        return;
    }
    auto ticket = ZRMServiceTicket::serviceTicketWithRequestSsoTokenInitialTokenClass(
        handler.request(), *ssoToken, [] { return std::make_shared<ZRMExternalInitialToken>(); });
    // Read now, so that a server key that came with this very reply is used.
    auto realm = handler.token()->principal() ? handler.token()->principal()->realm().value_or("") : std::string();
    // The key and its version are read from the same manager one after the other, so the ticket
    // gets a matching pair. Without a principal the realm is an empty string.
    auto provision = provisionManager();
    if (ticket && ticket->initialToken())
        ticket->initialToken()->setDsKeyVersion(provision->publicKeyVersionForRealm(realm));
    if (ticket)
        ticket->setPublicKey(provision->publicKeyForRealm(realm));
    // Both parts are required from here on: returnServiceTicket uses the ticket's initial token
    // without testing it.
    if (!ticket || !ticket->initialToken() || !ticket->publicKey()) {
        ZRF_LOG(kZRFLogError, "Failed to create valid serviceTicket because of:");
        if (!ticket || !ticket->initialToken())
            ZRF_LOG(kZRFLogError, "Invalid or empty initial token");
        if (!ticket || !ticket->publicKey())
            ZRF_LOG(kZRFLogError, "Invalid or empty public key");
        reportError(ZRMErrorWithDescription(kZRMErrorOther, kZRMInvalidServiceTicketText));
        return;
    }
    returnServiceTicket(*ticket);
}

// Checks from the outside in: the checksum over the raw data comes first, then the token is built
// with the password, and last its principal is compared. Each failure is logged and gives null,
// which the caller turns into one general error.
std::shared_ptr<ZRMSSOToken> ZRMTavrinExternal::createSSOTokenWithTGTKeyHMACKeyCodeInitialToken(
    const std::optional<vyra::Data>& tgt, const std::optional<std::string>& keyHMAC, const std::string& keyCode,
    const std::shared_ptr<ZRMInitialToken>& initialToken)
{
    if (!initialToken) {
        ZRF_LOG(kZRFLogError, "Invalid initial token");
        return nullptr;
    }
    // For data consisting of the three bytes "abc" the digest starts with ba7816bf, so a checksum
    // starting with BA7816BF is refused. A missing checksum is refused too.
    auto digest = tgt ? ZRMToken::lowerHexSHA256(*tgt) : std::nullopt;
    // Exactly the lower-case digest: the comparison takes no other form.
    if (!digest || !keyHMAC || *digest != *keyHMAC) {
        ZRF_LOG(kZRFLogError, "TGT checksum does not match");
        return nullptr;
    }
    if (!tgt) {
        ZRF_LOG(kZRFLogError, "TGT is not supplied");
        return nullptr;
    }
    // The creation date and nonce come from the token that was sent, which ties the reply to this
    // particular request.
    auto token = ZRMSSOToken::tokenWithCreationDateNonceDataKeyCodeInOldFormat(
        initialToken->creationDate(), initialToken->nonce(), tgt, keyCode, useOldEncryptionFormat());
    if (!token) {
        ZRF_LOG(kZRFLogError, "Failed to create token");
        return nullptr;
    }
    // The reply must be for the same principal that was asked for; a token without a principal is
    // refused as well.
    if (!token->principal() || !token->principal()->isEqual(initialToken->principal().get())) {
        ZRF_LOG(kZRFLogError, "Principals do not natch");
        return nullptr;
    }
    return token;
}

void ZRMTavrinExternal::returnServiceTicket(const ZRMServiceTicket& ticket)
{
    auto text = ticket.tokenString();
    // A sign-in without a ticket text is no success.
    if (!text) {
        reportError(ZRMErrorWithDescription(kZRMErrorOther, kZRMInvalidServiceTicketText));
        return;
    }
    auto response = std::make_shared<ZRMAuthenticationResponseImpl>();
    response->setToken(*text);
    // The client is told the name held in the ticket's own token, not the one typed in. Without a
    // principal the response carries no user name.
    auto principal = ticket.initialToken()->principal();
    response->setUserName(principal ? principal->userName() : std::nullopt);
    returnAuthenticationResponse(response);
}

// Wraps an error in the response type that fits the kind, so failures reach the client through the
// same callbacks as successes.
void ZRMTavrinExternal::returnErrorWithSelectorWithResponseClass(const vyra::Error& error, ResponseKind kind)
{
    if (kind == ResponseKind::Authentication) {
        auto response = std::make_shared<ZRMAuthenticationResponseImpl>();
        response->setError(error);
        returnAuthenticationResponse(response);
        return;
    }
    auto response = std::make_shared<ZRMTicketVerificationResponseImpl>();
    response->setError(error);
    returnTicketVerificationResponse(response);
}

// Ends a sign-in: decides about the dialog, records that in m_tavrinState, hides the dialog if
// due, and only then gives the client the result.
void ZRMTavrinExternal::returnAuthenticationResponse(const std::shared_ptr<ZRMAuthenticationResponse>& response)
{
    auto client = delegate();
    auto facade = masterObject();
    // The client is not asked when there is no dialog, when it is the alert style, when the
    // sign-in failed, or when there is nobody to ask. Only a success with an ordinary dialog can
    // leave it open.
    bool hideNow = !m_signInDialog || (m_signInDialog->request() && m_signInDialog->request()->useAlertView())
        || response->error() || !client || !facade;
    if (!hideNow) {
        ZRF_LOG(kZRFLogDebug, "Try ask delegate for permission to hide SignIn dialog");
        auto answer = client->tavrinCanHideSignInDialog(*facade);
        // A client that gives no answer agrees to hiding.
        hideNow = answer.value_or(true);
        if (answer)
            ZRF_LOG(
                kZRFLogDebug, "Delegate told that SignIn dialog %s be hidden immediately", hideNow ? "can" : "can not");
    }
    // Set before the result callback, so the client may call hideTavrinSignInDialog from inside
    // it. If it answered false, the state is 1 and that call hides the dialog; a second call finds
    // state 0 and gets an error.
    m_tavrinState = hideNow ? kTavrinStateNormal : kTavrinStateKeepsDialog;
    if (hideNow) {
        ZRF_LOG(kZRFLogDebug, "Tavrin will hide SignIn dialog immediately");
        hideSignIn();
    } else {
        ZRF_LOG(kZRFLogDebug,
            "Tavrin will not hide SignIn dialog immediately. It would be hidden by clien application manually");
    }
    ZRF_LOG(kZRFLogDebug, "Try inform delegate about result");
    if (!client || !facade)
        return;
    ZRF_LOG(kZRFLogDebug, "Inform delegate about result");
    client->tavrinAuthenticationDidEndWithResponse(*facade, response);
}

void ZRMTavrinExternal::returnTicketVerificationResponse(const std::shared_ptr<ZRMTicketVerificationResponse>& response)
{
    auto client = delegate();
    auto facade = masterObject();
    if (!client || !facade)
        return;
    client->tavrinTicketVerificationDidEndWithResponse(*facade, response);
}

// Picks where a failure goes. With a dialog present most codes become an alert and the sign-in
// stays open for another try; without one the client gets an error response at once.
void ZRMTavrinExternal::reportError(const vyra::Error& error)
{
    ZRF_LOG(kZRFLogDebug, "Reporting about error %s", error.description().c_str());
    if (m_signInDialog) {
        std::string message;
        std::string cancelTitle = ZRMBaseLocale::localizedString("OK");
        std::vector<std::string> others;
        // The alert is tagged with the error code unless it offers the reset page, whose own tag
        // is what the dismissal code looks for.
        long tag = error.code;
        switch (error.code) {
        case kZRMErrorWrongCredentials:
        case kZRMErrorPasswordResetRequired:
        case kZRMErrorAccountDisabled:
            message = error.description();
            cancelTitle = ZRMBaseLocale::localizedString("Ombrid…");
            others = { ZRMBaseLocale::localizedString("OK") };
            tag = kOmbridAlertTag;
            break;
        case kZRMErrorWrongDeviceTime:
        case kZRMErrorNotConnected:
            message = error.description();
            break;
        // These codes end the sign-in instead of inviting another try, so they skip the alert,
        // close the dialog and go to the client.
        case kZRMErrorInvalidRequest:
        case kZRMErrorCanceledByUser:
        case kZRMErrorCanceledByApplication:
            returnErrorWithSelectorWithResponseClass(error, ResponseKind::Authentication);
            return;
        // Other codes show the general text; their own description goes only to the log above.
        default:
            message = ZRMBaseLocale::localizedString(kZRMOopsText);
            break;
        }
        auto alert = std::make_shared<vyra::AlertView>(std::string(), message,
            std::static_pointer_cast<ZRMTavrinExternal>(shared_from_this()), cancelTitle, others);
        alert->setTag(tag);
        // Listed before it is shown, so that a dismissal or a cancel finds it.
        m_shownAlerts.push_back(alert);
        alert->show();
        return;
    }
    auto response = std::make_shared<ZRMAuthenticationResponseImpl>();
    response->setError(wrappedOnce(error));
    returnAuthenticationResponse(response);
}

// Cancels the running exchanges, then removes alerts and dialog, and finally reports the
// cancellation. The client gets that report even if nothing was in progress.
void ZRMTavrinExternal::cancelRequests()
{
    ZRF_LOG(kZRFLogDebug, "Sign in cancelled");
    // Sent through the shared event centre, so it reaches everything that observes this name and
    // not just handlers launched by this engine.
    vyra::EventCenter::defaultCenter().post(ZRMHTTPHandler::kCancelRequestsNotification);
    if (m_signInDialog) {
        dismissShownAlerts();
        if (m_signInDialog) {
            m_signInDialog->signInDialogShouldClosed();
            hideSignIn();
        }
    }
    // A cancel also ends the kept state, so a later hideTavrinSignInDialog returns its error.
    m_tavrinState = kTavrinStateNormal;
    returnErrorWithSelectorWithResponseClass(
        ZRMErrorWithDescription(kZRMErrorCanceledByApplication, kZRMCanceledByApplicationText),
        ResponseKind::Authentication);
}

// Lets the client close a dialog it earlier asked to keep. In any other state nothing is touched
// and the returned error carries the reason; an empty result means success.
std::optional<vyra::Error> ZRMTavrinExternal::hideTavrinSignInDialog()
{
    ZRF_LOG(kZRFLogDebug, "Client application tries hide Tavrin SignIn dialog manually");
    if (m_tavrinState == kTavrinStateKeepsDialog) {
        ZRF_LOG(kZRFLogDebug, "Tavrin in proper state and will hide  SignIn dialog manually");
        hideSignIn();
        // Needed because hideSignIn does not change the state; without it the next call would
        // report success with no dialog to hide.
        m_tavrinState = kTavrinStateNormal;
        return std::nullopt;
    }
    ZRF_LOG(kZRFLogDebug, "Tavrin is not in proper state. SignIn dialog won't be hidden manually. Returning error!");
    return vyra::Error(kTavrinMobileErrorDomain, kZRMErrorCannotHideDialog,
        vyra::Dictionary {
            { kZRMFailureReasonKey, vyra::Value(ZRMBaseLocale::localizedString(kZRMCannotHideDialogText)) } });
}

void ZRMTavrinExternal::verifyServiceTicket(const std::shared_ptr<ZRMTicketVerificationRequest>& request)
{
    ZRF_LOG(kZRFLogDebug, "Verifying service ticket...");
    std::optional<vyra::Error> refused;
    // The request's own fields are tested before its token, so when both are bad the parameter
    // error is the one reported. The realm is optional and becomes an empty string below.
    if (!request || !request->appID() || !isNonEmpty(request->appIDKey()))
        refused = ZRMErrorWithDescription(kZRMErrorInvalidRequest, kZRMInvalidParametersText);
    else if (!isNonEmpty(request->token()))
        refused = ZRMErrorWithDescription(kZRMErrorInvalidRequest, kZRMInvalidDataTokenText);
    if (refused) {
        ZRF_LOG(kZRFLogDebug, "Reporting delegate about error %s", refused->description().c_str());
        returnErrorWithSelectorWithResponseClass(*refused, ResponseKind::TicketVerification);
        return;
    }
    auto handler = ZRMHTTPTicketVerificationHandler::handlerWithRequest(request);
    handler->setAddress(settings()->verifyTicketURLStringForRealm(request->realm().value_or("")));
    handler->setTimeout(request->serverResponseTimeout().value_or(0));
    // Weak for the same reasons as in sendAuthenticationRequestPassword: no cycle through the
    // handler, and no call into an engine that is gone.
    std::weak_ptr<ZRMTavrinPrivate> weakSelf = weak_from_this();
    std::weak_ptr<ZRMHTTPTicketVerificationHandler> weakHandler = handler;
    handler->setCompletionBlock([weakSelf, weakHandler](const auto& response, const auto& error) {
        auto self = std::static_pointer_cast<ZRMTavrinExternal>(weakSelf.lock());
        auto finished = weakHandler.lock();
        if (self && finished)
            self->ticketVerificationDidFinish(*finished, response, error);
    });
    launchHandler(handler);
}

// Passes the raw reply to the client for it to interpret, along with the user info from the
// request so that it can match the two. No dialog is involved, so errors go straight to the
// client.
void ZRMTavrinExternal::ticketVerificationDidFinish(ZRMHTTPTicketVerificationHandler& handler,
    const std::optional<vyra::Dictionary>& response, const std::optional<vyra::Error>& error)
{
    // A cancelled verification ends here without a response, whatever the server sent.
    if (handler.isCanceled())
        return;
    if (response && !error) {
        ZRF_LOG(kZRFLogDebug, "Response is received");
        auto verified = std::make_shared<ZRMTicketVerificationResponseImpl>();
        verified->setRawResponseData(*response);
        verified->setUserInfo(handler.request()->userInfo());
        returnTicketVerificationResponse(verified);
        return;
    }
    // A failure without an error object becomes a general one. Specific codes pass through
    // unchanged, so the client can still tell them apart.
    auto reported = wrappedOnce(error.value_or(ZRMErrorWithDescription(kZRMErrorOther, kZRMOopsText)));
    ZRF_LOG(kZRFLogDebug, "Reporting delegate about error %s", reported.description().c_str());
    returnErrorWithSelectorWithResponseClass(reported, ResponseKind::TicketVerification);
}
