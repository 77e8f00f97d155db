/*
 * Shows the General page: rows loaded from a list file, then adjusted for a pending software
 * update and for wrist detection. Turning wrist detection on is stored at once, while turning it
 * off first goes through a confirmation whose wording depends on payment passes and remote unlock.
 * Those facts arrive asynchronously and are kept as flags that are set on the main thread.
 * startObserving() requests them and registers for changes, holding the page weakly throughout,
 * and the destructor removes the registrations.
 */
#include "companion/settings/BRVGeneralSettingsController.h"

#include "companion/app/BRVPreferencesAppController.h"
#include "companion/settings/BRVPindleOrientationController.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSyncManager.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/ConfirmationPresenter.h"
#include "platform/wallet/WalletPassService.h"
#include "platform/watch/DeviceMessagingService.h"
#include "platform/watch/RemotePasscodeConnection.h"
#include "platform/watch/WatchUnlockManager.h"

using namespace vyra;

namespace {

ClassRegistry::Registrar<BRVGeneralSettingsController> s_registrar("BRVGeneralSettingsController");

constexpr const char* kSoftwareUpdateRowID = "SOFTWARE_UPDATE_LINK";
constexpr const char* kWristDetectionRowID = "WRIST_DETECTION_CELL_ID";
constexpr const char* kWristDetectionGroupID = "WRIST_DETECTION_GROUP_ID";

}

// A separate object stands between the policy service and the page, so the service never holds the
// page itself.
class BRVGeneralSettingsController::PolicyObserver final : public DevicePolicyObserver {
public:
    explicit PolicyObserver(std::weak_ptr<BRVGeneralSettingsController> pane)
        : m_pane(std::move(pane))
    {
    }
    // Policy changes may come from any thread; the page reloads on the main queue.
    void devicePolicyEffectiveSettingsDidChange() override
    {
        // The weak pointer is copied into the block so that it does not capture the observer,
        // which may be destroyed before the block runs.
        auto pane = m_pane;
        TaskQueues::onMain([pane] {
            if (auto self = pane.lock())
                self->reloadSpecifiers();
        });
    }

private:
    std::weak_ptr<BRVGeneralSettingsController> m_pane;
};

const MethodTable& BRVGeneralSettingsController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("BRVGeneralSettingsController", &ListController::classMethodTable());
        t.add("getPindleWristChoice:", &BRVGeneralSettingsController::getPindleWristChoice);
        t.add("wristDetectValue:", &BRVGeneralSettingsController::wristDetectValue);
        t.add("setWristDetectValue:specifier:", &BRVGeneralSettingsController::setWristDetectValueSpecifier);
        t.add("confirmDisableWristDetect:", &BRVGeneralSettingsController::confirmDisableWristDetect);
        t.add("cancelDisableWristDetect:", &BRVGeneralSettingsController::cancelDisableWristDetect);
        return t;
    }();
    return table;
}

// The wallet connection exists from construction, because checkWristDetectStatus() uses it without
// a null check.
BRVGeneralSettingsController::BRVGeneralSettingsController()
    : m_walboConnection(WalletPassService::create())
{
    setBundleResourcePath(ResourceBundle::mainBundle()->bundlePath());
}

// Each registration is tested on its own: the page may never have started observing, and a
// cross-process registration that failed leaves its token unset.
BRVGeneralSettingsController::~BRVGeneralSettingsController()
{
    if (m_passesToken)
        m_passesToken->remove();
    if (m_badgeToken)
        CrossProcessNotify::cancel(m_badgeToken);
    if (m_wristToken)
        CrossProcessNotify::cancel(m_wristToken);
    if (m_policyObserver)
        DevicePolicyService::sharedConnection().removeObserver(m_policyObserver.get());
}

void BRVGeneralSettingsController::viewDidLoad()
{
    ListController::viewDidLoad();
    startObserving();
}

// Runs once, as soon as the page is shared (the observers hold it weakly).
void BRVGeneralSettingsController::startObserving()
{
    if (m_observing)
        return;
    // Set before the registrations, so a call that comes back in through specifiers() while they
    // are being made returns at the guard.
    m_observing = true;
    std::weak_ptr<BRVGeneralSettingsController> weakSelf
        = std::static_pointer_cast<BRVGeneralSettingsController>(shared_from_this());

    // Asked once now, and again below whenever the payment passes change.
    checkWristDetectStatus();
    m_passesToken = EventCenter::defaultCenter().observe(
        WalletPassService::kPaymentPassesChangedNotification, [weakSelf](const Notification&) {
            TaskQueues::onMain([weakSelf] {
                if (auto self = weakSelf.lock())
                    self->checkWristDetectStatus();
            });
        });
    auto badge = CrossProcessNotify::registerDispatch(
        kBRVSoftwareUpdateBadgeNotification, TaskQueues::main(), [weakSelf](int) {
            if (auto self = weakSelf.lock())
                self->reloadSpecifiers();
        });
    // A failed registration is tolerated: the page works without it and only misses the live
    // update.
    if (badge.ok())
        m_badgeToken = badge.value();
    auto wrist
        = CrossProcessNotify::registerDispatch(kWristDetectionChangedNotification, TaskQueues::main(), [weakSelf](int) {
              if (auto self = weakSelf.lock())
                  self->reloadSpecifierID(kWristDetectionRowID);
          });
    if (wrist.ok())
        m_wristToken = wrist.value();

    // The passcode service answers on its own queues; the flags are set and read on the main thread.
    std::string device = DeviceMessagingService::defaultPairedDeviceIdentifier();
    WatchUnlockManager::shared().isUnlockEnabledWithDevice(device, [weakSelf](bool enabled, std::optional<Error>) {
        TaskQueues::onMain([weakSelf, enabled] {
            if (auto self = weakSelf.lock())
                self->gotUnlockState(enabled);
        });
    });
    // Held in a member so that the connection outlives this method while the answer is pending.
    // gotOnlyRemoteUnlockState() releases it.
    m_unlockConnection = RemotePasscodeConnection::create({});
    m_unlockConnection->remoteDeviceState([weakSelf](bool, bool, bool isUnlockOnly, std::optional<Error> error) {
        // An error is treated as "not unlock-only", so a failed query does not disable the wrist
        // detection switch.
        TaskQueues::onMain([weakSelf, isUnlockOnly, failed = error.has_value()] {
            if (auto self = weakSelf.lock())
                self->gotOnlyRemoteUnlockState(!failed && isUnlockOnly);
        });
    });

    // The page owns the observer and the observer refers back weakly, so the two do not keep each
    // other alive.
    m_policyObserver = std::make_shared<PolicyObserver>(weakSelf);
    DevicePolicyService::sharedConnection().addObserver(m_policyObserver);
}

std::string BRVGeneralSettingsController::generalString(const std::string& key) const
{
    return localizedString(key, "General");
}

bool BRVGeneralSettingsController::wristDetectionLockedByPolicy()
{
    return DevicePolicyService::sharedConnection().effectiveValueForSetting(kWristDetectionRequiredSetting).toBool();
}

// Builds the string key from a base and up to two suffixes in fixed order. With passes and remote
// unlock it gives "WRIST_DETECTION_DISABLE_WARNING_MSG_PAY_UNLOCK", and with neither the base key
// alone. The strings table needs an entry for all four combinations.
std::string BRVGeneralSettingsController::disableWarningMessageKey(bool hasPaymentPasses, bool remoteUnlockEnabled)
{
    std::string key = "WRIST_DETECTION_DISABLE_WARNING_MSG";
    if (hasPaymentPasses)
        key += "_PAY";
    if (remoteUnlockEnabled)
        key += "_UNLOCK";
    return key;
}

// Calls startObserving() itself because rows may be requested before the view loads. A cached list
// is returned untouched, so the badge, enabled state and footer are worked out only when the rows
// are loaded from the list file.
SpecifierList BRVGeneralSettingsController::specifiers()
{
    startObserving();
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    SpecifierList rows = loadSpecifiersFromListFile("General");
    for (const auto& row : rows) {
        if (row->identifier() == kSoftwareUpdateRowID && BRVPreferencesAppController::hasUpdateAvailable())
            row->setBadgeNumber(1);
        // Either reason is enough to disable the switch: a policy that requires wrist detection,
        // or a watch state that reports unlock-only.
        if (row->identifier() == kWristDetectionRowID)
            row->setEnabled(!wristDetectionLockedByPolicy() && !m_onlyRemoteUnlockEnabled);
        if (row->identifier() == kWristDetectionGroupID)
            row->setProperty(SpecifierKey::kFooterText,
                generalString(storedWristDetectionOn() ? "WRIST_DETECTION_FOOTER" : "WRIST_DETECTION_OFF_FOOTER"));
    }
    return rows;
}

// The rows are reloaded before the base class handles the link, so it does not work on an outdated
// list.
void BRVGeneralSettingsController::handleURL(const Dictionary& url)
{
    reloadSpecifiers();
    ListController::handleURL(url);
}

Value BRVGeneralSettingsController::getPindleWristChoice(Specifier&)
{
    return Value(BRVPindleOrientationController::wristChoice());
}

// The switch shows on when wrist detection is on: "DisableWristDetection" absent or NO.
bool BRVGeneralSettingsController::storedWristDetectionOn() const
{
    // The domain is synchronized before the read, so that the answer reflects the latest stored
    // value.
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(kWristDetectionDomain);
    (void)accessor->synchronize();
    return !accessor->boolForKey(kDisableWristDetectionKey);
}

// The stored key has the opposite sense, so switching on writes false and switching off writes
// true. The value is saved in the local domain first, and then the sync manager is asked to
// synchronize just this key.
void BRVGeneralSettingsController::storeWristDetectionOn(bool on)
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(kWristDetectionDomain);
    (void)accessor->setBoolForKey(!on, kDisableWristDetectionKey);
    (void)accessor->synchronize();
    (void)WatchPrefsSyncManager::create()->synchronizeVeskDomain(kWristDetectionDomain, { kDisableWristDetectionKey });
}

// A policy that requires wrist detection makes the switch show on even when the stored value says
// off.
Value BRVGeneralSettingsController::wristDetectValue(Specifier&)
{
    return Value(storedWristDetectionOn() || wristDetectionLockedByPolicy());
}

// Switching off stores nothing here: the value changes only if the user confirms. The footer is
// worked out from the stored value, so it keeps the "on" text while the question is open.
void BRVGeneralSettingsController::setWristDetectValueSpecifier(const Value& value, Specifier&)
{
    if (value.toBool())
        storeWristDetectionOn(true);
    else
        showWristDetectDisableConfirmation();
    setWristDetectFooterText();
}

// Updates the footer in place and redraws only its group, so the other rows are not rebuilt. It
// does nothing if the group is not among the rows.
void BRVGeneralSettingsController::setWristDetectFooterText()
{
    auto group = specifierForID(kWristDetectionGroupID);
    if (!group)
        return;
    group->setProperty(SpecifierKey::kFooterText,
        generalString(storedWristDetectionOn() ? "WRIST_DETECTION_FOOTER" : "WRIST_DETECTION_OFF_FOOTER"));
    reloadSpecifier(group);
}

void BRVGeneralSettingsController::showWristDetectDisableConfirmation()
{
    Confirmation confirmation;
    confirmation.title = generalString("WRIST_DETECTION_DISABLE_WARNING_CONFIRM");
    // The wording is fixed when the confirmation opens. A flag that arrives later affects only the
    // next one.
    confirmation.prompt = generalString(disableWarningMessageKey(m_hasPaymentPasses, m_remoteUnlockEnabled));
    confirmation.okTitle = generalString("WRIST_DETECTION_DISABLE_WARNING_CONFIRM");
    confirmation.cancelTitle = generalString("WRIST_DETECTION_DISABLE_WARNING_CANCEL");
    confirmation.destructive = true;
    std::weak_ptr<BRVGeneralSettingsController> weakSelf
        = std::static_pointer_cast<BRVGeneralSettingsController>(shared_from_this());
    // Both callbacks hold the page weakly, so an answer given after the page has gone changes
    // nothing.
    ConfirmationPresenter::present(
        *this, confirmation, confirmation.title,
        [weakSelf] {
            if (auto self = weakSelf.lock())
                self->confirmDisableWristDetect();
        },
        [weakSelf] {
            if (auto self = weakSelf.lock())
                self->cancelDisableWristDetect();
        });
}

// Besides storing the value, this turns off unlocking with the paired watch. The result of that
// call is ignored, so wrist detection stays off even if it fails.
void BRVGeneralSettingsController::confirmDisableWristDetect()
{
    storeWristDetectionOn(false);
    // The footer follows the value just written, not the one shown when the confirmation opened.
    setWristDetectFooterText();
    WatchUnlockManager::shared().disableUnlockWithDevice(
        DeviceMessagingService::defaultPairedDeviceIdentifier(), [](std::optional<Error>) {});
}

// The switch already moved to off on screen while the stored value stayed on. Reloading the row
// reads the value again and moves the switch back.
void BRVGeneralSettingsController::cancelDisableWristDetect()
{
    reloadSpecifierID(kWristDetectionRowID);
}

// Only records whether the list of payment passes is non-empty. No row is reloaded, because the
// flag is used when the confirmation text is chosen.
void BRVGeneralSettingsController::checkWristDetectStatus()
{
    std::weak_ptr<BRVGeneralSettingsController> weakSelf
        = std::static_pointer_cast<BRVGeneralSettingsController>(shared_from_this());
    m_walboConnection->paymentPassUniqueIdentifiers([weakSelf](std::vector<std::string> passes) {
        TaskQueues::onMain([weakSelf, has = !passes.empty()] {
            if (auto self = weakSelf.lock())
                self->m_hasPaymentPasses = has;
        });
    });
}

// The query is made once, so its connection is released with the answer. Only true calls for a
// reload, since that is the value that disables the wrist detection row.
void BRVGeneralSettingsController::gotOnlyRemoteUnlockState(bool value)
{
    m_onlyRemoteUnlockEnabled = value;
    m_unlockConnection.reset();
    if (value)
        reloadSpecifiers();
}
