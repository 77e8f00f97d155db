/*
 * Fetches the terms for the paired watch and leads the user to agree or refuse. setDelegate()
 * starts a chain: wait for the watch's compatibility state, ask it for the warranty sentinel, fill
 * the phone's copy of its language and locale settings, request the online terms and, if they give
 * no page, ask the watch for its own. The setup flow is held until m_viewController is set, by the
 * loader callback or from the offline licence. The sentinel, online and offline answers arrive on
 * the main queue and are dropped unless the delegate still waits for this page.
 */
#include "companion/setup/pages/terms/BRVTermsConditionsController.h"

#include "companion/app/BRVBackupManager.h"
#include "companion/setup/flow/BRVGandleControllerClass.h"
#include "companion/setup/flow/BRVSetupPagesHost.h"
#include "companion/setup/pages/terms/BRVQAGenericTermsUIRequest.h"
#include "companion/setup/pages/terms/RUISetupBridgeTermsStyle.h"
#include "platform/account/UserAccountCenter.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/net/Url.h"
#include "platform/net/UrlSession.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/prefs/WatchGlobalPreferences.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/PairingSupportConstants.h"
#include "platform/watch/SetupChannelController.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

using namespace vyra;

BRV_REGISTER_GANDLE_CONTROLLER(BRVTermsConditionsController, "");

namespace {

constexpr double kLinkTimeout = 30;
constexpr const char* kGlobalDomain = WatchGlobalPreferences::kDomain;
constexpr const char* kLanguagesKey = WatchGlobalPreferences::kLanguagesKey;
constexpr const char* kLocaleKey = WatchGlobalPreferences::kLocaleKey;
constexpr const char* kDefaultLocale = WatchGlobalPreferences::kDefaultLocale;
constexpr const char* k12HourKey = WatchGlobalPreferences::kForce12HourKey;
constexpr const char* k24HourKey = WatchGlobalPreferences::kForce24HourKey;

std::string localized(const std::string& key)
{
    return ResourceBundle::mainBundle()->localizedStringForKey(key, "", "Localizable");
}

// A part that is absent stays nullopt. Two nullopts compare equal but nullopt differs from a
// value, so "zh_TW" and "zh_Hant_TW" do not agree.
struct LocaleComponents {
    std::optional<std::string> language, script, country, variant;
};

// "zh_Hant_TW_POSIX" or "en-GB": language first, then an optional four-letter script, an optional country
// (two letters or three digits), and whatever follows as the variant. Keywords after "@" do not count.
LocaleComponents localeComponents(std::string identifier)
{
    if (auto at = identifier.find('@'); at != std::string::npos)
        identifier.resize(at);
    std::vector<std::string> parts;
    std::string part;
    for (char c : identifier) {
        if (c == '_' || c == '-') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    // The last piece has no separator after it and is added here. This also means that parts has
    // at least one entry: an empty identifier gives one empty piece.
    parts.push_back(part);
    LocaleComponents components;
    size_t index = 0;
    auto lowered = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    // An empty first piece leaves the language unset, but the index moves on regardless, so "_US"
    // still yields the country "us".
    if (index < parts.size() && !parts[index].empty())
        components.language = lowered(parts[index]);
    ++index;
    // all_of is true for an empty string, so the size tests below are what keep an empty piece
    // from passing as a script or country.
    auto isAlpha = [](const std::string& text) {
        return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalpha(c); });
    };
    auto isDigits = [](const std::string& text) {
        return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
    };
    // The index advances just when a piece is accepted. In "zh_Hant_TW_POSIX", "Hant" becomes the
    // script, "TW" the country and "POSIX" the variant. In "en-GB", "GB" is not four letters long,
    // so the same piece is tried as a country next.
    if (index < parts.size() && parts[index].size() == 4 && isAlpha(parts[index]))
        components.script = lowered(parts[index++]);
    if (index < parts.size()
        && ((parts[index].size() == 2 && isAlpha(parts[index]))
            || (parts[index].size() == 3 && isDigits(parts[index]))))
        components.country = lowered(parts[index++]);
    // The remaining pieces are joined with underscores: "en_US_A_B" gives "a_b". Empty pieces at
    // the front add nothing, so "en__POSIX" has no country and the variant "posix".
    std::string variant;
    for (; index < parts.size(); ++index)
        variant += (variant.empty() ? "" : "_") + lowered(parts[index]);
    if (!variant.empty())
        components.variant = variant;
    return components;
}

}

BRVTermsConditionsController::BRVTermsConditionsController() = default;

// self() cannot be used here, because shared_from_this() no longer works during destruction.
// Handlers that are already queued hold weak pointers and find nothing to lock.
BRVTermsConditionsController::~BRVTermsConditionsController()
{
    stopObservingAll();
    if (m_loader)
        m_loader->cancel();
}

// Needs the page to be owned by a shared_ptr, so the constructor must not call this either.
std::shared_ptr<BRVTermsConditionsController> BRVTermsConditionsController::self()
{
    return std::static_pointer_cast<BRVTermsConditionsController>(shared_from_this());
}

// Compares the parsed parts, not the text: "en-GB" and "en_gb" both give "en" and "gb" and agree,
// while "en_GB" and "en_US" differ in the country.
bool BRVTermsConditionsController::localesAgree(const std::string& a, const std::string& b)
{
    auto left = localeComponents(a);
    auto right = localeComponents(b);
    return left.language == right.language && left.script == right.script && left.country == right.country
        && left.variant == right.variant;
}

// Ends the compatibility observation and those for the watch's answers. It may be called
// repeatedly, since the tokens are dropped once removed.
void BRVTermsConditionsController::stopObservingAll()
{
    if (m_compatibilityObservation)
        m_compatibilityObservation->remove();
    m_compatibilityObservation.reset();
    for (auto& token : m_observations)
        token->remove();
    m_observations.clear();
}

// True while the delegate's pending controller is this very object; without a delegate the answer
// is false. The function name and line come from the caller, so the log shows which callback was
// ignored.
bool BRVTermsConditionsController::stillWaitedFor(const char* function, int line) const
{
    auto delegate = this->delegate();
    if (delegate && delegate->nextControllerAfterHold().get() == this)
        return true;
    PAIRING_LOG_WARNING("########### %d %s: Ignoring callback because no longer top controller", line, function);
    return false;
}

void BRVTermsConditionsController::releaseHold()
{
    if (auto delegate = this->delegate())
        delegate->gandleControllerReleaseHold(self());
}

// Found through the first page instead of being stored. It is null while there is no
// m_viewController, so callers test the result.
std::shared_ptr<NavigationController> BRVTermsConditionsController::navigation() const
{
    return m_viewController ? m_viewController->navigationController() : nullptr;
}

// MARK: - Start

void BRVTermsConditionsController::setDelegate(std::weak_ptr<BRVGandleControllerDelegate> delegate)
{
    // Stored before anything is started, because the steps below end in stillWaitedFor() and
    // releaseHold(), which both ask the delegate.
    m_delegate = std::move(delegate);
    auto registry = PairedWatchRegistry::sharedInstance();
    // The application object moves a configured watch on to the normal state at once: a page that starts after
    // that has missed state 3 for good and would wait for ever.
    auto state = registry->compatibilityState();
    if (state == PairedWatchRegistry::kCompatibilityStateConfigure
        || state == PairedWatchRegistry::kCompatibilityStateNormal) {
        queryPindleForShowWarrantySentinel();
        return;
    }
    PAIRING_LOG_WARNING("########### Terms Controller has begun observing for Compatibility State Changes");
    std::weak_ptr<BRVTermsConditionsController> weak = self();
    // The registry posts on its own queue; the page's work belongs on the main queue.
    m_compatibilityObservation = EventCenter::defaultCenter().observe(
        PairedWatchRegistry::kDeviceDidEnterCompatibilityStateNotification,
        [weak](const Notification& notification) {
            auto self = weak.lock();
            if (!self)
                return;
            // A notification without the state key counts as state 0.
            auto state = notification.userInfo.count(PairedWatchRegistry::kCompatibilityStateKey)
                ? notification.userInfo.at(PairedWatchRegistry::kCompatibilityStateKey).toInteger()
                : 0;
            PAIRING_LOG_WARNING(
                "########### Terms Controller: Entered Compatibility State: %d", static_cast<int>(state));
            // An empty m_compatibilityObservation means that an earlier notification or
            // stopObservingAll() has already ended the wait. The test keeps a second notification
            // that was already queued from starting a second query.
            if (state != PairedWatchRegistry::kCompatibilityStateConfigure || !self->m_compatibilityObservation)
                return;
            self->m_compatibilityObservation->remove();
            self->m_compatibilityObservation.reset();
            self->queryPindleForShowWarrantySentinel();
        },
        nullptr, TaskQueues::main());
}

// Asks the watch for the sentinel. The answer comes back as a notification, not as a return value,
// so the observer is registered before the query is sent; the other way round, a quick answer
// could be missed.
void BRVTermsConditionsController::queryPindleForShowWarrantySentinel()
{
    // Stays nullopt when there is no active backup, and the query is sent all the same.
    std::optional<std::string> backupName;
    if (auto backup = BRVBackupManager::sharedBackupManager()->activeBackup())
        backupName = backup->name;
    std::weak_ptr<BRVTermsConditionsController> weak = self();
    m_observations.push_back(EventCenter::defaultCenter().observe(
        PairingSupportConstants::kWarrantySentinelResponseNotification,
        [weak](const Notification& notification) {
            if (auto self = weak.lock())
                self->warrantySentinelResponse(notification);
        },
        nullptr, TaskQueues::main()));
    if (auto channel = BRVSetupPagesHost()->bridgeController())
        channel->queryWarrantySentinelWithBackupName(backupName);
}

void BRVTermsConditionsController::warrantySentinelResponse(const Notification& notification)
{
    // Comes before the stillWaitedFor() test so that an answer which is then ignored ends the
    // observation too.
    stopObservingAll();
    if (!stillWaitedFor(__func__, __LINE__))
        return;
    auto& info = notification.userInfo;
    auto value = [&](const char* key) { return info.count(key) ? info.at(key) : Value(); };
    // This flag later decides whether the warranty is requested with the terms, whether link
    // requests carry the warranty field and whether agreeing deletes the sentinel.
    m_warrantySentinelExists = value(PairingSupportConstants::kSentinelExistsKey).toBool();

    auto device = BRVSetupPagesHost()->pairedPindle();
    if (device) {
        auto accessor = WatchPrefsDomainAccessor::create(kGlobalDomain, device->pairingID(),
            device->valueForProperty(PairedWatchDevice::kLocalPairingDataStorePath).toString());
        // Anything other than an array is replaced by a null Value, so a value of the wrong type
        // is not stored under the languages key.
        auto languages = value(PairingSupportConstants::kLanguagesKey);
        (void)accessor->setObjectForKey(languages.isArray() ? languages : Value(), kLanguagesKey);
        // kDefaultLocale is the fallback for the watch's locale, and the same string is stored and
        // then compared with the phone's locale below.
        auto watchLocale = value(PairingSupportConstants::kLocaleKey).toString(kDefaultLocale);
        (void)accessor->setObjectForKey(Value(watchLocale), kLocaleKey);
        // The forced 12-hour and 24-hour settings are carried over just when both sides use the
        // same locale. A phone set to "en_GB" passes them to a watch on "en-GB" but not to one on
        // "en_US".
        if (localesAgree(watchLocale, LocaleServices::currentLocaleIdentifier())) {
            auto global = PrefsDomainStore::forDomain(kGlobalDomain);
            (void)global->synchronize();
            for (auto* key : { k12HourKey, k24HourKey }) {
                auto phoneValue = global->objectForKey(key);
                // A setting the phone does not have is skipped, so the value already held for the
                // watch is not overwritten with null.
                if (!phoneValue.isNull())
                    (void)accessor->setObjectForKey(phoneValue, key);
            }
        }
        // The phone's copy only: the language and region settings push these keys to the watch.
        (void)accessor->synchronize();
    } else {
        PAIRING_LOG_ERROR("########### %d %s: No paired watch for its global preferences", __LINE__, __func__);
    }
    // Reached without a paired watch as well: the preferences are skipped, but the terms are still
    // requested.
    requestOnlineTermsAndConditions();
}

// MARK: - Online and offline terms

void BRVTermsConditionsController::requestOnlineTermsAndConditions()
{
    auto device = BRVSetupPagesHost()->pairedPindle();
    auto request = std::make_shared<BRVQAGenericTermsUIRequest>(device, m_warrantySentinelExists);
    PAIRING_LOG_WARNING(
        "########### Requesting online T&Cs for device: (%s)", device ? device->pairingID().c_str() : "(null)");
    std::weak_ptr<BRVTermsConditionsController> weak = self();
    request->performRequestWithHandler(
        [weak](std::optional<HttpUrlResponse> response, Data body, std::optional<Error> error) {
            PAIRING_LOG_WARNING("########### Online T&Cs request callback called with response (%ld); error: (%s)",
                response ? response->statusCode : 0L, error ? error->description().c_str() : "(null)");
            // Moves the work to the main queue, where the loader and the pages are handled. The
            // response, body and error are moved into the block because the handler's parameters
            // do not outlive the handler.
            TaskQueues::main()->async(
                [weak, response = std::move(response), body = std::move(body), error = std::move(error)] {
                    if (auto self = weak.lock())
                        self->handleOnlineTermsAndConditionsResponseError(response, body, error);
                });
        });
}

void BRVTermsConditionsController::handleOnlineTermsAndConditionsResponseError(
    const std::optional<HttpUrlResponse>& response, const Data& body, const std::optional<Error>& error)
{
    // The user may have left the page while the request was running; in that case neither the
    // online nor the offline terms are pursued.
    if (!stillWaitedFor(__func__, __LINE__))
        return;
    // Only a successful answer with terms in it counts; anything else is the offline road.
    if (error || !response || !response->isSuccess() || body.empty()) {
        retrieveOfflineTerms();
        return;
    }
    // Besides keeping the markup, a value here marks the terms as online, which
    // objectModelPressedButtonAttributes() uses to choose the agree dialog.
    m_onlineTerms = body;
    auto configuration = UserAccountCenter::cachedUrlConfiguration();
    // The test that follows depends on the loader reporting to its delegate before loadMarkup()
    // returns: loaderDidReceiveObjectModelActionSignal() is what sets m_viewController.
    loadMarkup(body, configuration ? configuration->genericTermsUrl : std::string());
    if (!m_viewController) {
        // The terms service answered with nothing to show: the watch's own terms stand in.
        PAIRING_LOG_ERROR("########### %d %s: Online T&Cs hold no page", __LINE__, __func__);
        // If this stayed set, the agree button of the offline page would take the online branch
        // and look for its dialog texts in the markup's client info.
        m_onlineTerms.reset();
        retrieveOfflineTerms();
        return;
    }
    releaseHold();
}

// Replaces any loader in use, so a previous load can no longer report to this page. The delegate
// is set before loading starts because the result may arrive during the call.
void BRVTermsConditionsController::loadMarkup(const Data& markup, const std::string& baseUrl)
{
    dropLoader();
    m_loader = RemotePageLoader::create();
    m_loader->setDelegate(std::static_pointer_cast<RemotePageLoaderDelegate>(self()));
    m_loader->loadXMLUIWithDataBaseURL(markup, baseUrl);
}

// The fallback when the online terms fail or show nothing. As with the sentinel, the observer has
// to be in place before the query goes out.
void BRVTermsConditionsController::retrieveOfflineTerms()
{
    std::weak_ptr<BRVTermsConditionsController> weak = self();
    m_observations.push_back(EventCenter::defaultCenter().observe(
        PairingSupportConstants::kOfflineTermsResponseNotification,
        [weak](const Notification& notification) {
            if (auto self = weak.lock())
                self->offlineTermsResponse(notification);
        },
        nullptr, TaskQueues::main()));
    PAIRING_LOG_WARNING("########### Requesting offline terms");
    if (auto channel = BRVSetupPagesHost()->bridgeController())
        channel->queryOfflineTerms();
}

void BRVTermsConditionsController::offlineTermsResponse(const Notification& notification)
{
    stopObservingAll();
    if (!stillWaitedFor(__func__, __LINE__))
        return;
    PAIRING_LOG_WARNING("########### Handling offline terms response");
    auto data = [&](const char* key) {
        auto it = notification.userInfo.find(key);
        // A key that is missing or holds something other than data gives empty data, so the tests
        // below need no separate case for it.
        return it != notification.userInfo.end() && it->second.isData() ? it->second.data() : Data();
    };
    // The licence and the warranty are kept because their pages are built later, when they are
    // first asked for.
    m_offlineLicense = data(PairingSupportConstants::kLicenseKey);
    m_offlineMultiterms = data(PairingSupportConstants::kMultitermsKey);
    m_offlineWarranty = data(PairingSupportConstants::kWarrantyKey);
    if (!m_offlineMultiterms.empty()) {
        auto bundle = ResourceBundle::mainBundle();
        loadMarkup(m_offlineMultiterms, "file://" + bundle->bundlePath().string() + "/");
    }
    // Markup that holds no page falls back to the licence itself.
    if (!m_viewController)
        m_viewController = offlineLicenseController();
    // m_viewController is set on both paths by now, so the delegate can show a page as soon as the
    // hold ends.
    releaseHold();
}

// Built on the first call with the licence stored at that time, then reused.
// removeFromNavHierarchyOf() relies on this, since it finds the page by comparing pointers. The
// delegate set here brings the page's agree or disagree back to this controller.
std::shared_ptr<GandleSimpleTCController> BRVTermsConditionsController::offlineLicenseController()
{
    if (!m_offlineLicenseVC) {
        m_offlineLicenseVC
            = std::make_shared<GandleSimpleTCController>(localized("TERMS_AND_CONDITIONS"), m_offlineLicense);
        m_offlineLicenseVC->setDelegate(std::static_pointer_cast<GandleTCSubControllerDelegate>(self()));
    }
    return m_offlineLicenseVC;
}

std::shared_ptr<GandleSimpleTCController> BRVTermsConditionsController::offlineWarrantyController()
{
    if (!m_offlineWarrantyVC) {
        m_offlineWarrantyVC = std::make_shared<GandleSimpleTCController>(localized("WARRANTY"), m_offlineWarranty);
        m_offlineWarrantyVC->setDelegate(std::static_pointer_cast<GandleTCSubControllerDelegate>(self()));
    }
    return m_offlineWarrantyVC;
}

// Takes the first page and the two offline pages out of the stack wherever they sit, and leaves
// other pages in their order. The work is done on a copy that is set once without animation, so
// the navigation controller changes in a single step.
void BRVTermsConditionsController::removeFromNavHierarchyOf(const std::shared_ptr<NavigationController>& navigation)
{
    if (!navigation)
        return;
    auto stack = navigation->viewControllers();
    std::erase_if(stack, [&](const std::shared_ptr<ViewController>& controller) {
        return controller == m_offlineLicenseVC || controller == m_offlineWarrantyVC || controller == m_viewController;
    });
    navigation->setViewControllers(std::move(stack), false);
}

// MARK: - Remote pages

void BRVTermsConditionsController::dropLoader()
{
    // The delegate is cleared before cancelling, so a cancelled load cannot call back into this
    // page.
    if (m_loader) {
        m_loader->setDelegate({});
        m_loader->cancel();
    }
    m_loader.reset();
}

// Does nothing when no page is marked as loading, so the success and failure callbacks can both
// call it for loads that were not started by a link.
void BRVTermsConditionsController::stopLoadingPage()
{
    if (m_loadingPage)
        m_loadingPage->stopActivityIndicator();
    m_loadingPage.reset();
}

void BRVTermsConditionsController::loaderDidReceiveObjectModelActionSignal(
    RemotePageLoader&, RemoteObjectModel& modelRef, RemotePageActionSignal signal)
{
    // The stored pointers need shared ownership, which is recovered from the reference that the
    // loader passes.
    auto model = std::static_pointer_cast<RemoteObjectModel>(modelRef.shared_from_this());
    bool suppliedViewController = false;
    auto pages = model->defaultPages();
    // A model without pages is not adopted here, but its signal is still acted on below, so an
    // answer can consist of a pop alone.
    if (!pages.empty()) {
        m_objectModel = model;
        model->setDelegate(std::static_pointer_cast<RemoteObjectModelDelegate>(self()));
        model->setStyle(std::make_shared<RUISetupBridgeTermsStyle>());
        // The first page is not presented here: it is kept for the setup flow to show once the
        // hold is released. Since the model does not present it, the model is told that the page
        // is displayed.
        if (!m_viewController) {
            m_viewController = pages.front();
            m_firstObjectModel = model;
            model->noteDisplayedPage(pages.front());
            suppliedViewController = true;
        }
    }
    // On the first load suppliedViewController is true, so a Present signal does nothing more. On
    // a later load, such as a followed link, Present shows the model and puts it on the
    // m_objectModels stack, and a Pop takes the newest one off again.
    if (signal == RemotePageActionSignal::Pop) {
        _popObjectModelAnimated(true);
    } else if (signal == RemotePageActionSignal::Present && !suppliedViewController) {
        model->presentInParentViewControllerAnimated(true);
        m_objectModels.push_back(model);
    }
    // Done after the model has been taken over, because resetting m_loader may release the loader
    // that this callback came from.
    dropLoader();
    stopLoadingPage();
}

// Leaves the visible page as it is and stops its indicator. If the failed load was for the first
// page, m_viewController stays null and the code that called loadMarkup() falls back.
void BRVTermsConditionsController::loaderDidFailWithError(RemotePageLoader&, const Error& error)
{
    PAIRING_LOG_ERROR(
        "########### %d %s: Remote page load failed (%s)", __LINE__, __func__, error.description().c_str());
    stopLoadingPage();
    dropLoader();
}

// Models present their pages in the navigation stack that holds the first page.
std::shared_ptr<ViewController> BRVTermsConditionsController::parentViewControllerForObjectModel(RemoteObjectModel&)
{
    return navigation();
}

void BRVTermsConditionsController::objectModelPressedButtonAttributes(
    RemoteObjectModel& model, const std::string& name, RemotePage&)
{
    // Gives up a link load still in progress, so that its page cannot appear on top of the dialog
    // or page opened by the button.
    dropLoader();
    bool online = m_onlineTerms.has_value();
    if (name == "agree") {
        // Offline markup takes the same path as the agree button of the plain licence page. The
        // callee ignores the controller argument and uses just the boolean.
        if (!online) {
            gandleTCSubControllerDidFinishWithAgree(*offlineLicenseController(), true);
            return;
        }
        // The online dialog takes its texts from the markup's client info; a missing key gives an
        // empty string.
        auto& info = model.clientInfo();
        auto text = [&](const char* key) { return info.count(key) ? info.at(key).toString() : std::string(); };
        showConfirmationAlert(
            text("agreeDialogTitle"), text("agreeDialogText"), text("agreeDialogCancel"), text("agreeDialogOK"));
    } else if (name == "disagree") {
        // Refusing goes straight to the host without a confirmation, for online and offline terms
        // alike.
        BRVSetupPagesHost()->disagreeToTerms();
    } else if (name == "VyraTerms" || name == "VyraWarranty") {
        auto page = name == "VyraTerms" ? offlineLicenseController() : offlineWarrantyController();
        if (auto nav = navigation())
            nav->pushViewController(page, true);
    }
}

void BRVTermsConditionsController::objectModelPressedLinkHttpMethod(
    RemoteObjectModel& model, const std::string& url, const std::string& method)
{
    // A URL that cannot be parsed skips the duplicate test. Otherwise, tapping a link again while
    // it is still loading is ignored, and a different link replaces the load in progress.
    auto target = Url::parse(url);
    if (m_loader && target) {
        auto inFlight = Url::parse(m_loader->url());
        if (inFlight && *inFlight == *target)
            return;
    }
    // One page shows the loading indicator at a time: a new link takes it over.
    stopLoadingPage();
    m_loadingPage = model.visiblePage();
    if (m_loadingPage)
        m_loadingPage->startActivityIndicator();
    dropLoader();

    UrlRequest request(url, UrlRequestCachePolicy::ReloadIgnoringLocalCacheData, kLinkTimeout);
    // The method is compared without regard to case, so "post" and "POST" both match. A post
    // without postback data is sent as an ordinary request with no body.
    if (strcasecmp(method.c_str(), "post") == 0 && !model.postbackData().empty()) {
        request.setHttpBody(model.postbackData());
        request.setHttpMethod("POST");
        request.setValueForHttpHeaderField("application/x-plist", "Content-Type");
    }
    // The fields that identify the phone and the watch go to the account and terms services only, and only
    // over HTTPS, whatever the markup links to.
    if (UserAccountCenter::isAccountServiceUrl(url)) {
        // This request is not built by BRVQAGenericTermsUIRequest::urlRequest(), so the same watch
        // fields are added by hand. Without a paired watch the two helpers return empty strings.
        auto device = BRVSetupPagesHost()->pairedPindle();
        if (m_warrantySentinelExists)
            request.setValueForHttpHeaderField("true", BRVQAGenericTermsUIRequest::showWarrantyHeaderName());
        request.setValueForHttpHeaderField(UserAccountCenter::deviceClientInfoHeader(), "X-Vuv-Client-Info");
        request.setValueForHttpHeaderField(BRVQAGenericTermsUIRequest::clientInfoHeaderForDevice(device),
            BRVQAGenericTermsUIRequest::pairedClientInfoHeaderName());
        request.setValueForHttpHeaderField(BRVQAGenericTermsUIRequest::modelNumberForDevice(device),
            BRVQAGenericTermsUIRequest::deviceModelHeaderName());
    }
    m_loader = RemotePageLoader::create();
    m_loader->setDelegate(std::static_pointer_cast<RemotePageLoaderDelegate>(self()));
    m_loader->loadRequest(std::move(request));
}

// Removes the pages of the most recently presented model. The first model is not on this stack, so
// its page stays.
void BRVTermsConditionsController::_popObjectModelAnimated(bool animated)
{
    // A pop with nothing presented on top of the first model has nothing to take away.
    if (m_objectModels.empty())
        return;
    auto model = m_objectModels.back();
    auto nav = navigation();
    auto& pages = model->displayedPages();
    // Goes from the last page to the first and pops a page just while it is on top. With three
    // pages, those at index 2 and 1 go without animation and the one at index 0 may be animated,
    // so the user sees one transition. The decrement inside the condition lets the unsigned index
    // stop at zero.
    for (size_t i = pages.size(); i-- > 0;) {
        if (nav && nav->topViewController() == pages[i])
            nav->popViewControllerAnimated(animated && i == 0);
    }
    m_objectModels.pop_back();
}

// MARK: - Agreeing

void BRVTermsConditionsController::gandleTCSubControllerDidFinishWithAgree(GandleSimpleTCController&, bool agree)
{
    if (!agree) {
        BRVSetupPagesHost()->disagreeToTerms();
        return;
    }
    // Agreeing here does not finish the page yet: the confirmation comes first, with texts from
    // the app's own strings.
    showConfirmationAlert(
        localized("AGREE_DIALOG_TITLE"), localized("AGREE_DIALOG_TEXT"), localized("CANCEL"), localized("AGREE"));
}

void BRVTermsConditionsController::showConfirmationAlert(
    const std::string& title, const std::string& message, const std::string& cancel, const std::string& ok)
{
    auto alert = AlertController::create(title, message);
    std::weak_ptr<BRVTermsConditionsController> weak = self();
    // The alert owns its actions, so capturing it strongly in them would form a cycle and keep it
    // alive.
    std::weak_ptr<AlertController> weakAlert = alert;
    alert->addAction(AlertAction::create(cancel, AlertActionStyle::Cancel, [weak, weakAlert](AlertAction&) {
        auto self = weak.lock();
        // Clears the member just when it still refers to this alert, so cancelling an old alert
        // does not forget a newer one.
        if (self && self->m_tcConfirmationAlert == weakAlert.lock())
            self->m_tcConfirmationAlert.reset();
    }));
    alert->addAction(AlertAction::create(ok, AlertActionStyle::Default, [weak, weakAlert](AlertAction&) {
        auto self = weak.lock();
        // An alert that a newer one has replaced must not finish the page.
        if (!self || self->m_tcConfirmationAlert != weakAlert.lock())
            return;
        self->m_tcConfirmationAlert.reset();
        // The sentinel is deleted after the user has confirmed, so cancelling the dialog leaves it
        // in place. Without a channel this step is skipped and the page still finishes.
        if (self->m_warrantySentinelExists) {
            if (auto channel = BRVSetupPagesHost()->bridgeController())
                channel->deleteWarrantySentinel();
        }
        if (auto delegate = self->delegate())
            delegate->gandleControllerDone(self);
    }));
    // Stored before presenting, since both actions compare against this member to tell whether
    // their alert is current.
    m_tcConfirmationAlert = alert;
    auto nav = navigation();
    // The page on top presents the alert, which may be a licence or warranty page pushed over the
    // first one. Without a navigation controller the first page does it, and with neither nothing
    // is shown.
    std::shared_ptr<ViewController> presenter = nav ? nav->topViewController() : m_viewController;
    if (presenter)
        presenter->presentViewController(alert, true);
}
