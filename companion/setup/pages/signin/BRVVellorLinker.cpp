/*
 * Stores the typed password as the account's credential and asks the account store to save the
 * account to the paired device. A save refused for want of a second factor, if the refusal brings
 * cookies, leads to repair pages; their success starts one more save, their failure ends the
 * attempt. Whichever path gets there first spends the single answer to the delegate. Pending
 * callbacks hold a strong reference, so a shared_ptr must own the object before start() is called.
 */
#include "companion/setup/pages/signin/BRVVellorLinker.h"

#include "companion/app/BRVStyle.h"
#include "companion/setup/flow/BRVSetupPagesHost.h"
#include "companion/setup/flow/RUISetupBridgeStyle.h"
#include "companion/setup/pages/terms/BRVQAGenericTermsUIRequest.h"
#include "platform/account/UserAccountCenter.h"
#include "platform/account/UserAccountStore.h"
#include "platform/net/HttpCookieStorage.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/system/RadioPreferences.h"
#include "platform/ui/NavigationController.h"

using namespace vyra;

Error BRVVellorLinker::linkerErrorWithCode(int64_t code)
{
    return Error(kErrorDomain, code);
}

BRVVellorLinker::BRVVellorLinker(
    UserAccountPtr account, std::shared_ptr<UserAccountStore> store, const std::string& password)
    : m_accountStore(std::move(store))
    , m_account(std::move(account))
{
    // Set on the account object itself, so both the first save and the one after the repair pages
    // use it without the password being passed along.
    m_account->setCredential(std::make_shared<UserAccountCredential>(password));
}

BRVVellorLinker::~BRVVellorLinker()
{
    // secondFactorPages() hands out shared references, so the pages may outlive the linker; the
    // link back is cut here.
    if (m_secondFactorPages)
        m_secondFactorPages->setDelegate({});
}

std::shared_ptr<BRVVellorLinker> BRVVellorLinker::self()
{
    // Needs an owning shared_ptr, so it can't be used in the constructor or destructor.
    return std::static_pointer_cast<BRVVellorLinker>(shared_from_this());
}

std::shared_ptr<RemotePageStyle> BRVVellorLinker::pageStyle()
{
    // Built on first use, so a style given earlier through setPageStyle() stays; setting null
    // brings this default back on the next call.
    if (!m_pageStyle)
        m_pageStyle = std::make_shared<RUISetupBridgeStyle>();
    return m_pageStyle;
}

void BRVVellorLinker::answer(bool success, std::optional<Error> error)
{
    {
        // The lock covers just the flag and is released before the delegate is called, so a
        // delegate that calls back into the linker can't deadlock on it.
        std::lock_guard lock(m_mutex);
        if (m_answered)
            return;
        m_answered = true;
    }
    if (auto delegate = this->delegate())
        delegate->quelmIDLinkerDidFinishWithSuccessError(*this, success, std::move(error));
}

void BRVVellorLinker::start()
{
    // Airplane mode with Wi-Fi switched on goes ahead; airplane mode with Wi-Fi off fails at once,
    // without touching the store.
    if (RadioPreferences::airplaneMode() && !RadioPreferences::wifiEnabled()) {
        answer(false, linkerErrorWithCode(kErrorAirplaneMode));
        return;
    }
    save({}, true);
}

void BRVVellorLinker::save(const Dictionary& options, bool secondFactorAllowed)
{
    // Keeps the linker alive until the store answers, even if its owner lets go of it meanwhile.
    auto self = this->self();
    m_accountStore->saveAccountToPairedDeviceWithOptions(
        m_account, options, [self, secondFactorAllowed](bool success, std::optional<Error> error) {
            if (success) {
                self->answer(true, std::nullopt);
                return;
            }
            // A second demand for a second factor after the repair pages is answered as it is.
            if (secondFactorAllowed && error
                && error->is(
                    UserAccountCenter::kServiceErrorDomain, UserAccountCenter::kServiceErrorSecondFactorRequired)) {
                // Without a filled cookie dictionary the pages have no login to continue, so the
                // store's error goes to the delegate unchanged.
                auto it = error->details.find(UserAccountCenter::kFailedLoginCookiesKey);
                if (it != error->details.end() && it->second.isDictionary() && !it->second.dictionary().empty()) {
                    self->startSecondFactor(it->second.dictionary());
                    return;
                }
            }
            self->answer(false, error);
        });
}

void BRVVellorLinker::startSecondFactor(const Dictionary& failedLoginCookies)
{
    auto delegate = this->delegate();
    // Asked for on the calling thread; just the presentation moves to the main queue.
    auto presenter = delegate ? delegate->viewControllerToPresentSecondFactorUIForVellorLinker(*this) : nullptr;
    if (!presenter) {
        answer(false, linkerErrorWithCode(kErrorNoSecondFactorPresenter));
        return;
    }
    auto self = this->self();
    TaskQueues::main()->async([self, presenter, failedLoginCookies] {
        // One set of repair pages at a time.
        if (self->m_secondFactorPages)
            return;
        auto pages = std::make_shared<AccountRepairController>(self->m_account, self->m_accountStore);
        // The failed login's cookies travel as header fields on the pages' first request.
        HttpHeaderFields first;
        for (auto& [name, value] : failedLoginCookies)
            first.set(name, value.toString());
        pages->setFirstRequestHeaders(first);
        pages->setDelegate(std::static_pointer_cast<AccountRepairControllerDelegate>(self));
        // Kept before presenting, so the pages have an owner and a second task on the main queue
        // finds them and stops.
        self->m_secondFactorPages = pages;
        pages->presentFromViewController(presenter);
    });
}

void BRVVellorLinker::accountRepairControllerWillAppear(AccountRepairController&)
{
    if (auto delegate = this->delegate())
        delegate->quelmIDLinkerWillStartSecondFactorAuthentication(*this);
}

void BRVVellorLinker::accountRepairControllerWillDismiss(AccountRepairController&)
{
    if (auto delegate = this->delegate())
        delegate->quelmIDLinkerDidFinishSecondFactorAuthentication(*this);
}

void BRVVellorLinker::accountRepairControllerDidFinish(AccountRepairController&, const UserAccountPtr&, bool success)
{
    auto self = this->self();
    // The pages are still inside this call, so releasing them is left to a later turn of the main
    // queue; dropping the last reference here could destroy them mid-call.
    TaskQueues::main()->async([self] {
        if (self->m_secondFactorPages)
            self->m_secondFactorPages->setDelegate({});
        self->m_secondFactorPages.reset();
    });
    if (!success) {
        answer(false, linkerErrorWithCode(kErrorSecondFactorFailed));
        return;
    }
    // Cookies come from the shared storage, matched against the service's root address. If there
    // are none, the save still runs, with empty options.
    auto cookies = HttpCookieStorage::shared()->cookiesForUrl(UserAccountCenter::serviceUrl() + "/");
    auto fields = HttpCookieStorage::requestHeaderFieldsWithCookies(cookies);
    Dictionary options;
    if (!fields.empty()) {
        Dictionary cookieFields;
        for (auto& [name, value] : fields.all())
            cookieFields[name] = Value(value);
        options[UserAccountCenter::kTwoFactorLoginCookiesOption] = Value(cookieFields);
    }
    save(options, false);
}

void BRVVellorLinker::accountRepairControllerDidReceiveObjectModel(AccountRepairController&, RemoteObjectModel& model)
{
    model.setStyle(pageStyle());
}

void BRVVellorLinker::accountRepairControllerWillPresentModalNavigationController(
    AccountRepairController&, NavigationController& navigation)
{
    BRVStyleNavigationBar(*navigation.navigationBar());
}

HttpHeaderFields BRVVellorLinker::accountRepairControllerHeadersForRequest(
    AccountRepairController&, const UrlRequest& request)
{
    HttpHeaderFields fields;
    // The fields that identify the watch go to the account service only, over HTTPS.
    if (!UserAccountCenter::isAccountServiceUrl(request.url()))
        return fields;
    auto device = BRVSetupPagesHost()->pairedPindle();
    auto clientInfo = BRVQAGenericTermsUIRequest::clientInfoHeaderForDevice(device);
    auto modelNumber = BRVQAGenericTermsUIRequest::modelNumberForDevice(device);
    // The two fields go together or not at all: if either value is empty, the request gets neither
    // and the error is logged.
    if (clientInfo.empty() || modelNumber.empty()) {
        SystemConsoleLog::logf(LogLevel::Error, "Bridge", "nil clientInfo (%s) or modelNumber: (%s)",
            clientInfo.empty() ? "(null)" : clientInfo.c_str(), modelNumber.empty() ? "(null)" : modelNumber.c_str());
        return fields;
    }
    fields.set(BRVQAGenericTermsUIRequest::pairedClientInfoHeaderName(), clientInfo);
    fields.set(BRVQAGenericTermsUIRequest::deviceModelHeaderName(), modelNumber);
    return fields;
}
