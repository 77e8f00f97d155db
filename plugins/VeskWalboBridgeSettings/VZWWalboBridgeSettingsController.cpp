/*
 * Runs the settings pane for the watch's payment cards by joining a pass settings controller,
 * which builds the rows, to a provisioning controller and a shared payment setup delegate.
 * didCreate() builds these three and subscribes to pass, default card and preference
 * notifications, whose handlers refresh the passes or reload the rows. Requests from the settings
 * controller come back through the settingsControllerRequests methods, which reload rows, start
 * the add-card preflight or show pages. didCreate() has to run before those handlers and requests,
 * because they use the members it sets without a null check.
 */
#include "VZWWalboBridgeSettingsController.h"

#include "VZWTindraProvisioningController.h"
#include "VZWWalboBundle.h"
#include "VZWWalboPaymentSetupDelegate.h"

#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ListAppearance.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/wallet/WalletAppearance.h"
#include "platform/wallet/WalletCompanionAgent.h"
#include "platform/wallet/WalletPassDetailViewController.h"
#include "platform/wallet/WalletPassService.h"

#include <limits>

using namespace vyra;

VZWWalboBridgeSettingsController::VZWWalboBridgeSettingsController() = default;

// The settings controller is null if didCreate() never ran, hence the test. Clearing its delegate
// and removing each observer token ends both routes by which calls reach this pane.
VZWWalboBridgeSettingsController::~VZWWalboBridgeSettingsController()
{
    if (m_settingsController)
        m_settingsController->setDelegate({});
    for (auto& token : m_observations)
        token->remove();
}

// Setup is here and not in the constructor because shared_from_this() works only once a shared_ptr
// owns the object.
void VZWWalboBridgeSettingsController::didCreate()
{
    auto self = std::static_pointer_cast<VZWWalboBridgeSettingsController>(shared_from_this());
    std::weak_ptr<VZWWalboBridgeSettingsController> weakSelf = self;
    // Registers a member function as the handler for one notification name and keeps the token for
    // the destructor. The callback holds only a weak pointer, so a subscription does not keep the
    // pane alive, and it is queued to main because the handlers touch the UI.
    auto observe = [&](std::string name, void (VZWWalboBridgeSettingsController::*handler)(const Notification&)) {
        m_observations.push_back(EventCenter::defaultCenter().observe(
            std::move(name),
            [weakSelf, handler](const Notification& notification) {
                // Locking gives a strong reference for the length of the call, so the pane cannot
                // be destroyed halfway through its own handler.
                if (auto pane = weakSelf.lock())
                    ((*pane).*handler)(notification);
            },
            nullptr, TaskQueues::main()));
    };
    observe(
        WalletPassService::kPaymentPassesChangedNotification, &VZWWalboBridgeSettingsController::handleDatabaseChanged);
    observe(WalletCompanionAgent::kDefaultCardChangedNotification,
        &VZWWalboBridgeSettingsController::handleDefaultCardChanged);
    // A lost agent connection takes the same path as a changed pass database: a full refresh of
    // the passes.
    observe(WalletCompanionAgent::kConnectionInvalidatedNotification,
        &VZWWalboBridgeSettingsController::handleDatabaseChanged);
    observe(WalletPassService::kPreferencesDidChangeNotification,
        &VZWWalboBridgeSettingsController::handlePreferencesChanged);
    observe(WalletPassService::syncedSettingsChangedNotificationName(),
        &VZWWalboBridgeSettingsController::handlePreferencesChanged);

    setAppearanceDefaultsOnce();
    // The order matters from here: the delegate is passed to the provisioning controller, which in
    // turn is passed to the settings controller as its data source.
    m_paymentSetupDelegate = VZWWalboPaymentSetupDelegate::sharedSetupDelegate();
    m_paymentSetupDelegate->loadWebService();
    m_provisioningController = VZWTindraProvisioningController::createWithPaymentSetupDelegate(m_paymentSetupDelegate);
    m_provisioningController->setAlertPresenter(std::weak_ptr<ViewController>(self));
    // The pane and the data source are handed over as weak pointers, so m_provisioningController
    // is what keeps the data source alive on this side.
    m_settingsController
        = std::make_shared<WalletPassSettingsController>(std::weak_ptr<WalletPassSettingsControllerDelegate>(self),
            std::weak_ptr<WalletPassSettingsDataSource>(m_provisioningController), kSettingsControllerContext);
    // The region's answer can change the title and the rows: show it once it is in.
    m_provisioningController->updateRegionSupportIfNecessary([weakSelf] {
        // The answer may arrive after the pane is gone, in which case it is dropped.
        auto pane = weakSelf.lock();
        if (!pane)
            return;
        pane->m_settingsController->refreshPasses();
        pane->setTitle(pane->localizedPaneTitle());
    });
}

// The colors are shared by the whole process, so a static flag applies them once however many
// panes are created.
void VZWWalboBridgeSettingsController::setAppearanceDefaultsOnce()
{
    static OnceFlag once;
    once.call([] {
        ListAppearance palette;
        WalletAppearance::LabelColors labels { palette.textColor, palette.altTextColor, palette.cellHighlightColor };
        WalletAppearance::setLabelColors(WalletAppearance::View::CardOptionCell, labels);
        WalletAppearance::setLabelColors(WalletAppearance::View::PassTableCell, labels);
        // The same struct is reused without its highlight color for the linked app view. Moving
        // this reset above the two cell calls would take the highlight away from them too.
        labels.highlight.reset();
        WalletAppearance::setLabelColors(WalletAppearance::View::LinkedAppView, labels);
        WalletAppearance::setDetailPageButtonTitleColor(palette.footerHyperlinkColor);
        WalletAppearance::setActivityIndicatorColor("VZWWalboBridgeSettingsController", palette.textColor);
        WalletAppearance::setActivityIndicatorColor("WalletPassDetailViewController", palette.textColor);
    });
}

// Points the shared string bundle at this pane's resources. It can be const because it changes
// VZWWalboBundle's state and no member of the pane.
void VZWWalboBridgeSettingsController::adoptBundle() const
{
    // With no path of its own, the pane leaves the current bundle as it is.
    if (bundleResourcePath().empty())
        return;
    auto current = VZWWalboBundle::bundle();
    // Replaces the bundle only when none is set or its path differs, so the repeated calls from
    // this file normally cost just a comparison.
    if (!current || current->bundlePath() != bundleResourcePath())
        VZWWalboBundle::setBundle(ResourceBundle::bundleWithHostPath(bundleResourcePath()));
}

void VZWWalboBridgeSettingsController::viewDidLoad()
{
    // Has to come before the localized back button title below, which is looked up in the adopted
    // bundle.
    adoptBundle();
    CompanionPaneController::viewDidLoad();
    // The pages this pane opens have titles of their own: a short way back leaves them room.
    navigationItem()->setBackBarButtonItem(
        std::make_shared<BarButtonItem>(VZWWalboBundle::localizedString("WALBO_BACK"), BarButtonItemStyle::Plain));
}

std::string VZWWalboBridgeSettingsController::localizedPaneTitle() const
{
    adoptBundle();
    // Before didCreate() there is no provisioning controller, so the title is then the one without
    // payments.
    bool supported = m_provisioningController && m_provisioningController->isRegistrationSupported();
    return VZWWalboBundle::localizedString(supported ? "WALBO_PANE_TITLE" : "WALBO_PANE_TITLE_NO_PAYMENTS");
}

// Rows appear only in full page mode. With registration unsupported, one existing payment pass is
// enough to keep them, so the card can still be managed; with no passes the group is empty.
SpecifierList VZWWalboBridgeSettingsController::applicationGroupSpecifiers()
{
    if (settingsMode() != kFullPage || !m_settingsController)
        return {};
    if (m_provisioningController->isRegistrationSupported())
        return m_settingsController->specifiers();
    if (!m_paymentSetupDelegate->paymentPasses().empty())
        return m_settingsController->specifiers();
    return {};
}

std::string VZWWalboBridgeSettingsController::localizedMirroringDetailFooter()
{
    // This text comes from the main bundle, not the pane's own, so adoptBundle() is not needed
    // first.
    return ResourceBundle::mainBundle()->localizedStringForKey(
        alertsShown() ? "SHOW_ALERTS_FOOTER" : "DONT_SHOW_ALERTS_FOOTER", {}, "Settings");
}

void VZWWalboBridgeSettingsController::viewWillAppear(bool animated)
{
    // Rows are rebuilt at each appearance, which picks up changes made while another page covered
    // the pane.
    reloadSpecifiers();
    CompanionPaneController::viewWillAppear(animated);
}

void VZWWalboBridgeSettingsController::settingsControllerRequestsAddCardPreflightWithCompletion(
    WalletPassSettingsController&, WalletPreflightCompletion completion)
{
    adoptBundle();
    // Only internal installs touch the logging settings. Doing it at each preflight means a
    // changed developer switch takes effect with the next card added.
    if (WalletPassService::isInternalInstall())
        setLoggingDefaults();
    m_provisioningController->preflightWithCompletion(std::move(completion));
}

void VZWWalboBridgeSettingsController::settingsControllerRequestsReloadSpecifier(
    WalletPassSettingsController&, const SpecifierPtr& row)
{
    reloadSpecifier(row);
}

void VZWWalboBridgeSettingsController::settingsControllerRequestsReloadSpecifiers(WalletPassSettingsController&)
{
    reloadSpecifiers();
}

// True only while this pane is the top page of its navigation stack. A request that arrives after
// the user has opened another page is therefore ignored. The callers also rely on it to prove that
// navigationController() is not null.
bool VZWWalboBridgeSettingsController::shouldPresentOrPushViewController() const
{
    auto navigation = navigationController();
    return navigation && navigation->topViewController().get() == this;
}

void VZWWalboBridgeSettingsController::settingsControllerRequestsPresentViewControllerAnimatedCompletion(
    WalletPassSettingsController&, const std::shared_ptr<ViewController>& viewController, bool animated,
    std::function<void()> completion)
{
    if (!shouldPresentOrPushViewController() || !viewController)
        return;
    // The split view is preferred as presenter; without one, the navigation controller is used,
    // which the check above has shown to exist.
    std::shared_ptr<ViewController> presenter = splitViewController();
    if (!presenter)
        presenter = navigationController();
    presenter->presentViewController(viewController, animated, std::move(completion));
}

void VZWWalboBridgeSettingsController::settingsControllerRequestsPushViewControllerAnimated(
    WalletPassSettingsController&, const std::shared_ptr<ViewController>& viewController, bool animated)
{
    if (!shouldPresentOrPushViewController() || !viewController)
        return;
    navigationController()->pushViewController(viewController, animated);
}

void VZWWalboBridgeSettingsController::settingsControllerRequestsDetailViewControllerForPassAnimated(
    WalletPassSettingsController&, const WalletPassPtr& pass, bool animated)
{
    if (!shouldPresentOrPushViewController() || !pass)
        return;
    // One shared delegate object serves the page three times: in its constructor, as the delete
    // handler and as the verification delegate.
    auto page = std::make_shared<WalletPassDetailViewController>(
        pass, m_paymentSetupDelegate->webService(), kPassDetailStyle, m_paymentSetupDelegate);
    page->setDeleteHandler(m_paymentSetupDelegate);
    page->setVerificationDelegate(m_paymentSetupDelegate);
    ListAppearance palette;
    page->setColors({ palette.textColor, palette.altTextColor, palette.buttonTextColor, Color::redColor(),
        palette.cellHighlightColor });
    navigationController()->pushViewController(page, animated);
}

// Copies the developer logging switch into the wallet's preference domains. With the switch off
// and logging off it returns early; with the switch off but logging still on it goes on and writes
// empty values over the earlier ones.
void VZWWalboBridgeSettingsController::setLoggingDefaults()
{
    auto developer = PrefsDomainStore::forDomain(kDeveloperSettingsDomain);
    bool wanted = developer->boolForKey(kDeveloperLoggingKey);
    if (!wanted) {
        // Logging an earlier preflight turned on is turned off again; otherwise nothing is written.
        bool on = PrefsDomainStore::forDomain(WalletPassService::kAnyApplicationDomain)
                      ->boolForKey(WalletPassService::kLoggingEnabledKey);
        if (!on)
            return;
    }
    // Sets all 64 bits. The signed cast keeps the bit pattern, so the stored number reads as -1.
    uint64_t allTopics = std::numeric_limits<uint64_t>::max();
    Value topics = wanted ? Value(static_cast<int64_t>(allTopics)) : Value();
    (void)WalletPassService::setDefaultsValues(WalletPassService::kAnyApplicationDomain,
        { { WalletPassService::kLoggingEnabledKey, wanted ? Value(true) : Value() },
            { WalletPassService::kLoggingTopicsKey, topics } },
        WalletPassService::kGlobalPreferencesChangedNotification);
    // Off is written as an empty Value, not as false, for these four keys as for the others here.
    Value flag = wanted ? Value(true) : Value();
    (void)WalletPassService::setDefaultsValues(WalletPassService::kPaymentCardDomain,
        { { WalletPassService::kLogAPDUKey, flag }, { WalletPassService::kLogAPIKey, flag },
            { WalletPassService::kLogTSMKey, flag }, { WalletPassService::kLogIPCKey, flag } },
        WalletPassService::kPaymentCardPreferencesChangedNotification);
    (void)WalletPassService::setManagedDefaults(
        { { WalletPassService::kSupportLogLevelKey, wanted ? Value(int64_t(7)) : Value() } },
        WalletPassService::kLoggingDefaultsChangedNotification);
}

// Serves two notifications, so the log line includes the name to tell them apart. The library
// change is posted only after the refresh has been requested.
void VZWWalboBridgeSettingsController::handleDatabaseChanged(const Notification& notification)
{
    WalletPassService::log(
        "Database changed, refreshing passes... (notification name = %s)", notification.name.c_str());
    m_settingsController->refreshPasses();
    EventCenter::defaultCenter().post(WalletPassService::kPassLibraryDidChangeNotification);
}

void VZWWalboBridgeSettingsController::handleDefaultCardChanged(const Notification&)
{
    WalletPassService::log("Refreshing default card...");
    m_settingsController->refreshDefaultCard();
}

void VZWWalboBridgeSettingsController::handlePreferencesChanged(const Notification&)
{
    // Both answers are fetched before the test, so the second controller is asked even when the
    // first already wants a reload, and the log shows both. With 0 and 1 the rows reload; with 0
    // and 0 nothing happens.
    bool delegateWants = m_paymentSetupDelegate->isSettingsControllerReloadNecessary();
    bool provisioningWants = m_provisioningController->isSettingsControllerReloadNecessary();
    WalletPassService::log("Preferences changed… delegate wants refresh %d, provisioning controller wants refresh %d",
        delegateWants, provisioningWants);
    if (delegateWants || provisioningWants)
        reloadSpecifiers();
}
