/*
 * Runs the passcode page for a paired watch: rows are built from flags that mirror the watch's
 * state, and taps start actions that the watch completes later. Answers from the connection,
 * wallet and unlock services are moved to the main queue before they change those flags. While an
 * activity flag is up, the rows are disabled. An action is recorded and sent by startRemoteAction,
 * which may also change settings for it; completion keeps those changes, failure or cancelling
 * undoes them, and finishRemoteAction then clears the flag and takes the instruction screen down.
 */
#include "plugins/KelvoranSettings/KVSPasscodeSettingsListController.h"

#include "platform/foundation/BundleClassFactory.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/system/DevicePolicyService.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/CompanionPaneController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/wallet/WalletPassService.h"
#include "platform/watch/DeviceMessagingService.h"
#include "platform/watch/WatchPasscodeService.h"
#include "platform/watch/WatchUnlockManager.h"

using namespace vyra;

namespace {

constexpr const char* kSystemSettingsDomain = "com.quelm.vesksystemsettings";
constexpr const char* kSimplePasscodeKey = "simple-passcode";
constexpr const char* kEraseDataKey = "erase-data-enabled";
constexpr const char* kMerrowDomain = "com.quelm.Merrow";
// The sense is inverted: true means wrist detection is off.
constexpr const char* kDisableWristDetectionKey = "DisableWristDetection";
constexpr const char* kWristDetectionChangedNotification = "MRWDisableWristDetectionChangedNotification";

// A snapshot of the phone's policy and passcode state. An empty minimumLength means that the
// policy sets no number, which is not the same as a minimum of 0.
struct PolicyState {
    bool alphanumericRequired = false;
    bool phoneHasPasscode = false;
    bool passcodeRequired = false;
    std::optional<int64_t> minimumLength;
};

// Asks the policy service again at each call, so callers see a policy that changed while the page
// was open. Only an explicit yes counts as a requirement; any other answer reads as not required.
PolicyState policyState()
{
    auto& policy = DevicePolicyService::sharedConnection();
    PolicyState state;
    state.alphanumericRequired
        = policy.boolRestrictionForFeature(DevicePolicyService::kFeatureRequireAlphanumericPasscode)
        == DevicePolicyService::kBoolYes;
    state.phoneHasPasscode = policy.isPasscodeSet();
    state.passcodeRequired = policy.boolRestrictionForFeature(DevicePolicyService::kFeatureRequirePasscode)
        == DevicePolicyService::kBoolYes;
    Value minimum = policy.valueRestrictionForFeature(DevicePolicyService::kValueMinimumPasscodeLength);
    if (minimum.isNumber())
        state.minimumLength = minimum.toInteger();
    return state;
}

// A page inside containers presents through the outermost one.
std::shared_ptr<ViewController> presenterOf(ViewController& page)
{
    // startRemoteAction and finishRemoteAction both look for the presented screen here. If they
    // used different controllers, the instruction screen put up by one would not be found and
    // dismissed by the other.
    auto presenter = std::static_pointer_cast<ViewController>(page.shared_from_this());
    while (auto parent = presenter->parentViewController())
        presenter = parent;
    return presenter;
}

// The screen on top of everything the page shows (alerts go there).
std::shared_ptr<ViewController> topmost(ViewController& page)
{
    auto top = presenterOf(page);
    // Follows the chain to its end, so the result presents nothing itself and is free to show an
    // alert.
    while (auto presented = top->presentedViewController())
        top = presented;
    return top;
}

}

// Only the sync manager is made here. The connection needs a weak pointer to the page, and
// shared_from_this does not work until a shared pointer owns the object, so that part waits for
// didCreate.
KVSPasscodeSettingsListController::KVSPasscodeSettingsListController()
    : m_syncManager(WatchPrefsSyncManager::create())
{
}

// The order matters: the connection must exist before checkPindleLockState uses it, and the fields
// get their starting values before any check raises an activity flag. updateLockoutState queues
// its read on the main queue ahead of the lock check's reply, which looks at the lockout flag to
// decide whether to prompt.
void KVSPasscodeSettingsListController::didCreate()
{
    auto self = std::static_pointer_cast<KVSPasscodeSettingsListController>(shared_from_this());
    std::weak_ptr<KVSPasscodeSettingsListController> weakSelf = self;
    m_connection = RemotePasscodeConnection::create(std::weak_ptr<RemotePasscodeConnectionDelegate>(self));
    m_pindleHasPasscodeSet = false;
    m_pindleHasPaymentPasses = false;
    m_activityFlags = 0;

    updateSimplePasscodeState();
    updateLockoutState();
    checkPindleLockState();
    checkHasPaymentPasses();
    updateUnlockState();

    // Leaving the foreground ends a running action as a cancel would, so a changed passcode type
    // or wrist detection setting is put back.
    m_resignActiveToken = EventCenter::defaultCenter().observe(
        kApplicationWillResignActiveNotification,
        [weakSelf](const Notification&) {
            if (auto page = weakSelf.lock())
                page->cancelRemoteAction();
        },
        nullptr, TaskQueues::main());
    // The raw page pointer only identifies the observer, for removal in the destructor. The
    // callback reaches the page through the weak pointer, so a notification that arrives after the
    // page is gone does nothing.
    auto observe = [this, weakSelf](const char* name, void (KVSPasscodeSettingsListController::*note)()) {
        (void)CrossProcessNotify::addObserver(
            this, name, [weakSelf, note](auto&, const void*, const std::string&, const void*, const Dictionary&) {
                if (auto page = weakSelf.lock())
                    ((*page).*note)();
            });
    };
    observe(WatchPasscodeService::kLockoutStateDidChangeNotification,
        &KVSPasscodeSettingsListController::noteLockoutStateChanged);
    observe(WatchPasscodeService::kSimplePasscodeChangedNotification,
        &KVSPasscodeSettingsListController::noteSimplePasscodeStateChanged);
    observe(WatchUnlockManager::kUnlockStateDidChangeNotification,
        &KVSPasscodeSettingsListController::noteUnlockStateChanged);
}

// Observers are removed by the same pointer that registered them. The connection may be null when
// didCreate never ran, hence the test; clearing its delegate stops further reports to this page.
KVSPasscodeSettingsListController::~KVSPasscodeSettingsListController()
{
    CrossProcessNotify::removeObserver(this);
    if (m_resignActiveToken)
        m_resignActiveToken->remove();
    m_unlockPairingAssertion.reset();
    if (m_connection)
        m_connection->setDelegate({});
}

// Rows and confirmations name their actions by these strings, so a name changed here must change
// there too: "confirmDisablePasscode:" and the two "_enableAutoUnlock" names are repeated in the
// confirmations below. The static local is built once, on first use, and chains to the parent's
// table.
const MethodTable& KVSPasscodeSettingsListController::classMethodTable()
{
    using C = KVSPasscodeSettingsListController;
    static const MethodTable table = [] {
        MethodTable t("KVSPasscodeSettingsListController", &ListController::classMethodTable());
        t.add("togglePasscode:", &C::togglePasscode);
        t.add("confirmDisablePasscode:", &C::confirmDisablePasscode);
        t.add("changePasscode", &C::changePasscode);
        t.add("endLockout:", &C::endLockout);
        t.add("simplePasscodeEnabledValue", &C::simplePasscodeEnabledValue);
        t.add("setSimplePasscodeEnabledValue:", &C::setSimplePasscodeEnabledValue);
        t.add("autoUnlockEnabledValue", &C::autoUnlockEnabledValue);
        t.add("setAutoUnlockEnabledValue:", &C::setAutoUnlockEnabledValue);
        t.add("eraseDataEnabledValue", &C::eraseDataEnabledValue);
        t.add("setEraseDataEnabledValue:", &C::setEraseDataEnabledValue);
        t.add("_enableAutoUnlockConfirmed:", &C::enableAutoUnlockConfirmed);
        t.add("_enableAutoUnlockCanceled:", &C::enableAutoUnlockCanceled);
        return t;
    }();
    return table;
}

// Queues the task even when called on the main thread, so its effects come after the current call
// returns. The weak pointer keeps a queued task from prolonging the page's life: if the page is
// gone by then, the task is dropped.
void KVSPasscodeSettingsListController::onMainWithPage(std::function<void(KVSPasscodeSettingsListController&)> task)
{
    std::weak_ptr<KVSPasscodeSettingsListController> weakSelf
        = std::static_pointer_cast<KVSPasscodeSettingsListController>(shared_from_this());
    TaskQueues::main()->async([weakSelf, task = std::move(task)] {
        if (auto page = weakSelf.lock())
            task(*page);
    });
}

// A locked or locked-out watch counts as busy even with no request running, which disables the
// action rows until its state changes.
bool KVSPasscodeSettingsListController::isBusy() const
{
    return m_activityFlags != 0 || m_pindleIsInLockout || m_pindleIsLocked;
}

// The bound is exclusive. With below at 5, a minimum of 4 still allows a simple passcode and a
// minimum of 5 does not; no minimum allows it too.
bool KVSPasscodeSettingsListController::minimumLengthAllowsSimple(int64_t below) const
{
    auto minimum = policyState().minimumLength;
    return !minimum || *minimum < below;
}

SpecifierList KVSPasscodeSettingsListController::specifiers()
{
    // An empty cached list counts as not built yet, so the rows are loaded again in that case.
    if (hasCachedSpecifiers() && !cachedSpecifiers().empty())
        return cachedSpecifiers();
    auto rows = loadSpecifiersFromListFile("PasscodeSettings");
    bool busy = isBusy();
    auto policy = policyState();
    SpecifierList kept;
    for (auto& row : rows) {
        const std::string id = row->identifier();
        if (id == "TOGGLE_PASSCODE_ID") {
            // Policy only blocks turning the passcode off. With a passcode required and none set,
            // the row stays enabled so that one can be created; once it is set, the same policy
            // disables the row.
            row->setEnabled(
                !busy && (!m_pindleHasPasscodeSet || (!policy.passcodeRequired && !policy.alphanumericRequired)));
            row->setName(text(!m_pindleHasPasscodeSet ? "PASSCODE_ENABLE"
                    : m_pindleIsUnlockOnly            ? "PASSCODE_DISABLE_UNLOCK_ONLY"
                                                      : "PASSCODE_DISABLE"));
        } else if (id == "CHANGE_PASSCODE_ID") {
            row->setEnabled(!busy && !policy.alphanumericRequired && m_pindleHasPasscodeSet);
            row->setName(text(m_pindleIsUnlockOnly ? "PASSCODE_CHANGE_UNLOCK_ONLY" : "PASSCODE_CHANGE"));
        } else if (id == "END_LOCKOUT_GROUP_ID" || id == "END_LOCKOUT_BUTTON_ID") {
            // The lockout rows are left out altogether instead of being disabled, so they show
            // only while there is a lockout to end.
            if (!m_pindleIsInLockout)
                continue;
        } else if (id == "SIMPLE_PASSCODE_SWITCH_ID") {
            row->setEnabled(!busy && m_pindleHasPasscodeSet && !m_pindleIsUnlockOnly && minimumLengthAllowsSimple(5));
        } else if (id == "AUTO_UNLOCK_SWITCH_ID") {
            // Unlocking with the phone needs a passcode on both devices. The group's footer,
            // chosen below, tells the user when the phone's is the one lacking.
            row->setEnabled(!busy && m_pindleHasPasscodeSet && policy.phoneHasPasscode && !policy.alphanumericRequired
                && !m_pindleIsUnlockOnly);
        } else if (id == "AUTO_UNLOCK_GROUP_ID") {
            row->setFooterText(text(
                policy.phoneHasPasscode ? "AUTO_UNLOCK_DESCRIPTION" : "AUTO_UNLOCK_COMPANION_NO_PASSCODE_DESCRIPTION"));
        } else if (id == "ERASE_DATA_SWITCH_ID") {
            row->setEnabled(!busy && m_pindleHasPasscodeSet);
        }
        kept.push_back(row);
    }
    // The filtered list is cached, not the loaded one, so lookups by identifier do not find a
    // dropped lockout row.
    setCachedSpecifiers(kept);
    return kept;
}

// The flags are read when the task runs, not when it is queued. Two quick changes therefore both
// draw the final state, and the spinner cannot be left over from the first.
void KVSPasscodeSettingsListController::reloadUI()
{
    onMainWithPage([](KVSPasscodeSettingsListController& page) {
        if (page.m_activityFlags != 0) {
            auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::White);
            spinner->startAnimating();
            page.navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(spinner));
        } else {
            page.navigationItem()->setRightBarButtonItem(nullptr);
        }
        page.reloadSpecifiers();
    });
}

// Reloads only when the page passes between idle and busy. Going from 0 to 1 reloads, 1 to 3 and 3
// to 2 do not, and 2 to 0 reloads again, so overlapping checks do not rebuild the rows one after
// another.
void KVSPasscodeSettingsListController::setActivityFlags(int flags)
{
    bool wasBusy = m_activityFlags != 0;
    m_activityFlags = flags;
    if (wasBusy != (flags != 0))
        reloadUI();
}

// Values of the switches.

Value KVSPasscodeSettingsListController::simplePasscodeEnabledValue()
{
    // Shows off when policy demands 5 digits or more, even if the stored wish is on. The wish
    // itself is left alone and shows again if the policy is relaxed.
    return m_wantsSimplePasscode && minimumLengthAllowsSimple(5);
}

// Changing the type means entering a new passcode on the watch, so the switch starts a change
// action. The wish is stored first because startRemoteAction reads it to tell the watch which type
// to ask for. An unchanged value returns early and starts nothing.
void KVSPasscodeSettingsListController::setSimplePasscodeEnabledValue(const Value& value)
{
    bool wanted = value.toBool();
    if (wanted == m_wantsSimplePasscode)
        return;
    storeAndSyncSimplePasscodeEnabled(wanted);
    // Set before the action starts, so that a refusal, failure or cancel finds it and puts the old
    // type back.
    m_justChangedWantsSimplePasscode = true;
    // An action that could not start leaves the watch's type as it was: so does the setting.
    if (!startRemoteAction(KVSRemotePasscodeActionChange))
        resetSimplePasscodeChangeIfNeeded();
}

Value KVSPasscodeSettingsListController::autoUnlockEnabledValue()
{
    if (!policyState().phoneHasPasscode)
        return false;
    // While the enabling action is running the switch reads as on, although the watch has not
    // confirmed yet. Otherwise a reload in that time would flip it back under the user's finger.
    bool enabling
        = (m_activityFlags & KVSActivityFlagRemoteAction) && m_pendingAction == KVSRemotePasscodeActionEnableUnlock;
    return (m_pindleHasPasscodeSet && m_devicesArePairedForUnlocking) || enabling;
}

void KVSPasscodeSettingsListController::setAutoUnlockEnabledValue(const Value& value)
{
    // Turning off needs no work on the watch's screen: the pairing is removed and the field
    // cleared at once, with no pending action.
    if (!value.toBool()) {
        m_connection->removeUnlockPairing();
        m_devicesArePairedForUnlocking = false;
        return;
    }
    auto row = specifierForID("AUTO_UNLOCK_SWITCH_ID");
    if (!row)
        return;
    auto merrow = WatchPrefsDomainAccessor::createForActiveWatch(kMerrowDomain);
    // Enabling switches wrist detection on. If it is on already there is nothing to agree to; if
    // the user had turned it off, the confirmation asks first.
    if (!merrow->boolForKey(kDisableWristDetectionKey)) {
        enableAutoUnlockConfirmed(*row);
        return;
    }
    Confirmation confirmation;
    confirmation.title = text("AUTO_UNLOCK_CONFIRMATION_OK");
    confirmation.prompt = text("AUTO_UNLOCK_CONFIRMATION_BODY");
    confirmation.okTitle = text("AUTO_UNLOCK_CONFIRMATION_OK");
    confirmation.cancelTitle = text("AUTO_UNLOCK_CONFIRMATION_CANCEL");
    confirmation.confirmAction = "_enableAutoUnlockConfirmed:";
    confirmation.cancelAction = "_enableAutoUnlockCanceled:";
    row->setConfirmation(confirmation);
    showConfirmationViewForSpecifier(row);
}

void KVSPasscodeSettingsListController::enableAutoUnlockConfirmed(Specifier&)
{
    startRemoteAction(KVSRemotePasscodeActionEnableUnlock);
}

// The user's tap has already moved the switch, so the row is reloaded to show the getter's value
// again.
void KVSPasscodeSettingsListController::enableAutoUnlockCanceled(Specifier&)
{
    reloadSpecifierID("AUTO_UNLOCK_SWITCH_ID", true);
}

Value KVSPasscodeSettingsListController::eraseDataEnabledValue()
{
    auto settings = WatchPrefsDomainAccessor::createForActiveWatch(kSystemSettingsDomain);
    (void)settings->synchronize();
    return settings->boolForKey(kEraseDataKey);
}

void KVSPasscodeSettingsListController::setEraseDataEnabledValue(const Value& value)
{
    // Written and synchronized before the push, so the watch is sent the new value. Only this key
    // is named, which leaves the domain's other settings, such as the passcode type, out of the
    // push.
    auto settings = WatchPrefsDomainAccessor::createForActiveWatch(kSystemSettingsDomain);
    (void)settings->setBoolForKey(value.toBool(), kEraseDataKey);
    (void)settings->synchronize();
    (void)m_syncManager->synchronizeVeskDomain(kSystemSettingsDomain, { kEraseDataKey });
}

// Changes the field, the stored value and the watch together. Both the switch and the undo go
// through here, so the three do not drift apart.
void KVSPasscodeSettingsListController::storeAndSyncSimplePasscodeEnabled(bool enabled)
{
    m_wantsSimplePasscode = enabled;
    auto settings = WatchPrefsDomainAccessor::createForActiveWatch(kSystemSettingsDomain);
    (void)settings->setBoolForKey(enabled, kSimplePasscodeKey);
    (void)settings->synchronize();
    (void)m_syncManager->synchronizeVeskDomain(kSystemSettingsDomain, { kSimplePasscodeKey });
}

// Buttons.

void KVSPasscodeSettingsListController::togglePasscode(Specifier& row)
{
    if (!m_pindleHasPasscodeSet) {
        startRemoteAction(KVSRemotePasscodeActionCreate);
        return;
    }
    auto specifier = std::static_pointer_cast<Specifier>(row.shared_from_this());
    // This field is false until checkHasPaymentPasses has its answer, but the row cannot be tapped
    // in that time because the running check counts as busy. With passes on the watch, a warning
    // comes first and its confirm button leads to the same method as here.
    if (!m_pindleHasPaymentPasses) {
        confirmDisablePasscode(row);
        return;
    }
    Confirmation confirmation;
    confirmation.title
        = text(m_pindleIsUnlockOnly ? "PASSCODE_DISABLE_WARNING_TITLE_UNLOCK_ONLY" : "PASSCODE_DISABLE_WARNING_TITLE");
    confirmation.prompt
        = text(m_pindleIsUnlockOnly ? "PASSCODE_DISABLE_WARNING_BODY_UNLOCK_ONLY" : "PASSCODE_DISABLE_WARNING_BODY");
    confirmation.okTitle = text("PASSCODE_DISABLE_WARNING_CONFIRM");
    confirmation.cancelTitle = text("PASSCODE_DISABLE_WARNING_CANCEL");
    confirmation.destructive = true;
    confirmation.confirmAction = "confirmDisablePasscode:";
    specifier->setConfirmation(confirmation);
    showConfirmationViewForSpecifier(specifier);
}

void KVSPasscodeSettingsListController::confirmDisablePasscode(Specifier&)
{
    // Tested again because the watch can report a removed passcode while the warning is still on
    // screen.
    if (m_pindleHasPasscodeSet)
        startRemoteAction(KVSRemotePasscodeActionRemove);
}

void KVSPasscodeSettingsListController::changePasscode()
{
    if (m_pindleHasPasscodeSet)
        startRemoteAction(KVSRemotePasscodeActionChange);
}

// Runs outside the remote action machinery: no pending action, no activity flag and no instruction
// screen. The lockout flag falls only on success, and the reload then drops the lockout rows.
void KVSPasscodeSettingsListController::endLockout(Specifier&)
{
    std::weak_ptr<KVSPasscodeSettingsListController> weakSelf
        = std::static_pointer_cast<KVSPasscodeSettingsListController>(shared_from_this());
    m_connection->removeLockout([weakSelf](bool success, std::optional<Error> error) {
        TaskQueues::main()->async([weakSelf, success, error] {
            auto page = weakSelf.lock();
            if (!page)
                return;
            if (success) {
                page->m_pindleIsInLockout = false;
                page->reloadSpecifiers();
            } else if (error) {
                page->handleError(*error);
            }
        });
    });
}

// Remote actions.

bool KVSPasscodeSettingsListController::startRemoteAction(int32_t action)
{
    if (presenterOf(*this)->presentedViewController())
        return false;
    m_pendingAction = action;
    addActivityFlag(KVSActivityFlagRemoteAction);
    // The screen can differ from the action. For an unlock-only watch, removing shows no
    // instructions, with Cancel standing for "no screen", and changing shows those for creating a
    // passcode. The watch is still sent the original action.
    int32_t screen = action;
    if (m_pindleIsUnlockOnly) {
        if (action == KVSRemotePasscodeActionRemove)
            screen = KVSRemotePasscodeActionCancel;
        else if (action == KVSRemotePasscodeActionChange)
            screen = KVSRemotePasscodeActionCreate;
    }
    if (screen != KVSRemotePasscodeActionCancel) {
        auto remote = KVSRemotePasscodeViewController::createWithAction(screen, bundle());
        remote->setPasscodeDelegate(std::weak_ptr<KVSRemotePasscodeViewControllerDelegate>(
            std::static_pointer_cast<KVSPasscodeSettingsListController>(shared_from_this())));
        presentViewController(remote, true);
    }
    // The type is 1 for a simple passcode and 2 for any other; cancelling sends 0.
    m_connection->performActionWithPasscodeType(action, m_wantsSimplePasscode ? 1 : 2);
    if (action != KVSRemotePasscodeActionEnableUnlock)
        return true;
    m_unlockPairingAssertion.reset();
    // A refused assertion is not held; the action runs all the same.
    m_unlockPairingAssertion
        = PasscodeKeyBag::shared().createDeviceLockAssertion(PasscodeKeyBag::AssertionKind::RemoteProfile, 15);
    auto merrow = WatchPrefsDomainAccessor::createForActiveWatch(kMerrowDomain);
    (void)merrow->synchronize();
    // The old setting is remembered before it is overwritten, because a failed or cancelled action
    // has to bring it back.
    m_wristDetectionDisabledBefore = merrow->boolForKey(kDisableWristDetectionKey);
    writeWristDetectionDisabled(false);
    return true;
}

// The notification goes out last, so a listener that reads the setting in response finds the new
// value already stored.
void KVSPasscodeSettingsListController::writeWristDetectionDisabled(bool disabled)
{
    auto merrow = WatchPrefsDomainAccessor::createForActiveWatch(kMerrowDomain);
    (void)merrow->setBoolForKey(disabled, kDisableWristDetectionKey);
    (void)merrow->synchronize();
    (void)m_syncManager->synchronizeVeskDomain(kMerrowDomain, { kDisableWristDetectionKey });
    (void)CrossProcessNotify::post(kWristDetectionChangedNotification);
}

void KVSPasscodeSettingsListController::remotePasscodeActionCompletedWithSuccessError(
    RemotePasscodeConnection&, bool success, const std::optional<Error>& error)
{
    onMainWithPage([success, error](KVSPasscodeSettingsListController& page) {
        if (success) {
            // The fields follow the action that was pending, without waiting for the watch to
            // report its state. Removing the passcode also ends the pairing for unlocking and the
            // unlock-only state, as neither holds without a passcode.
            switch (page.m_pendingAction) {
            case KVSRemotePasscodeActionCreate:
                page.m_pindleHasPasscodeSet = true;
                break;
            case KVSRemotePasscodeActionChange:
                page.m_pindleIsUnlockOnly = false;
                break;
            case KVSRemotePasscodeActionRemove:
                page.m_pindleHasPasscodeSet = false;
                page.m_devicesArePairedForUnlocking = false;
                page.m_pindleIsUnlockOnly = false;
                break;
            case KVSRemotePasscodeActionEnableUnlock:
                page.m_devicesArePairedForUnlocking = true;
                break;
            default:
                break;
            }
            // Success makes the wrist detection change final. If the saved value stayed, a later
            // cancel would turn detection off again.
            page.m_wristDetectionDisabledBefore.reset();
        } else {
            page.undoFailedRemoteAction();
        }
        // Cleared on success too, so that the new passcode type is kept. After a failure the undo
        // has already used and cleared it.
        page.m_justChangedWantsSimplePasscode = false;
        // The error shows once the instruction screen is gone, so it is not dismissed with it.
        std::weak_ptr<KVSPasscodeSettingsListController> weakPage
            = std::static_pointer_cast<KVSPasscodeSettingsListController>(page.shared_from_this());
        page.finishRemoteAction([weakPage, success, error] {
            auto shown = weakPage.lock();
            if (shown && !success && error)
                shown->handleError(*error);
        });
    });
}

// Both steps do nothing unless the action changed their setting, so this can be called for any
// action, or for none.
void KVSPasscodeSettingsListController::undoFailedRemoteAction()
{
    // The watch kept its passcode type and its wrist detection: so do the settings that were changed for it.
    resetSimplePasscodeChangeIfNeeded();
    restoreWristDetectionIfNeeded();
}

// The given function runs once: at once when no instruction screen is up, otherwise after the
// dismissal. The pending action is not cleared, because an error shown afterwards picks its title
// by it.
void KVSPasscodeSettingsListController::finishRemoteAction(std::function<void()> then)
{
    removeActivityFlag(KVSActivityFlagRemoteAction);
    if (m_pendingAction == KVSRemotePasscodeActionEnableUnlock)
        m_unlockPairingAssertion.reset();
    auto presenter = presenterOf(*this);
    // The type test keeps another presented screen, such as the unlock prompt, from being
    // dismissed in place of the instructions.
    if (!std::dynamic_pointer_cast<KVSRemotePasscodeViewController>(presenter->presentedViewController())) {
        if (then)
            then();
        return;
    }
    presenter->dismissViewController(true, std::move(then));
}

void KVSPasscodeSettingsListController::remotePasscodeViewControllerDidCancel(
    KVSRemotePasscodeInstructionViewController&)
{
    cancelRemoteAction();
}

// Serves both the instruction screen's cancel button and the app leaving the foreground. No reply
// is awaited: the settings are put back and the page is freed straight away.
void KVSPasscodeSettingsListController::cancelRemoteAction()
{
    undoFailedRemoteAction();
    m_connection->performActionWithPasscodeType(KVSRemotePasscodeActionCancel, 0);
    finishRemoteAction();
}

void KVSPasscodeSettingsListController::resetSimplePasscodeChangeIfNeeded()
{
    if (!m_justChangedWantsSimplePasscode)
        return;
    // Inverting gives the old value because the flag is raised only after a real change: on became
    // off, so not-off restores on. Clearing the flag afterwards keeps a second call from inverting
    // again.
    storeAndSyncSimplePasscodeEnabled(!m_wantsSimplePasscode);
    m_justChangedWantsSimplePasscode = false;
}

// The saved value has three states: empty when no action touched the setting, false when detection
// was on already, true when it had been turned off. Only the last needs a write. It is emptied
// first, so repeated calls restore once.
void KVSPasscodeSettingsListController::restoreWristDetectionIfNeeded()
{
    auto before = m_wristDetectionDisabledBefore;
    m_wristDetectionDisabledBefore.reset();
    if (before && *before)
        writeWristDetectionDisabled(true);
}

// State checks. Every reply is applied on the main queue, where the page reads its fields.

void KVSPasscodeSettingsListController::checkPindleLockState()
{
    addActivityFlag(KVSActivityFlagCheckingLockState);
    std::weak_ptr<KVSPasscodeSettingsListController> weakSelf
        = std::static_pointer_cast<KVSPasscodeSettingsListController>(shared_from_this());
    m_connection->remoteDeviceState(
        [weakSelf](bool hasPasscode, bool isLocked, bool isUnlockOnly, std::optional<Error> error) {
            TaskQueues::main()->async([weakSelf, hasPasscode, isLocked, isUnlockOnly, error] {
                auto page = weakSelf.lock();
                if (!page)
                    return;
                if (error) {
                    page->handleError(*error);
                    // An unanswered check must not keep the page busy for good.
                    page->removeActivityFlag(KVSActivityFlagCheckingLockState);
                    return;
                }
                page->m_pindleHasPasscodeSet = hasPasscode;
                page->m_pindleIsLocked = isLocked;
                page->m_pindleIsUnlockOnly = isUnlockOnly;
                // During a lockout the prompt is left out, since the page then offers its own row
                // to end it.
                if (!isLocked || page->m_pindleIsInLockout) {
                    page->removeActivityFlag(KVSActivityFlagCheckingLockState);
                    return;
                }
                std::weak_ptr<KVSPasscodeSettingsListController> weakPage = page;
                // The page owns this handler, so a strong pointer inside it would form a cycle and
                // the page would not be destroyed while it waits.
                page->m_checkPindleUnlockedCompletionHandler = [weakPage] {
                    if (auto unlocked = weakPage.lock())
                        unlocked->removeActivityFlag(KVSActivityFlagCheckingLockState);
                };
                page->promptForPindleUnlock();
            });
        });
}

void KVSPasscodeSettingsListController::checkHasPaymentPasses()
{
    addActivityFlag(KVSActivityFlagCheckingPaymentPasses);
    std::weak_ptr<KVSPasscodeSettingsListController> weakSelf
        = std::static_pointer_cast<KVSPasscodeSettingsListController>(shared_from_this());
    auto agent = WalletPassService::create();
    // The callback holds the service object, so it lives until the answer comes. Only the number
    // of passes is carried over to the main queue, as the page needs to know just whether there
    // are any.
    agent->paymentPassUniqueIdentifiers([weakSelf, agent](std::vector<std::string> passes) {
        TaskQueues::main()->async([weakSelf, count = passes.size()] {
            if (auto page = weakSelf.lock()) {
                page->m_pindleHasPaymentPasses = count != 0;
                page->removeActivityFlag(KVSActivityFlagCheckingPaymentPasses);
            }
        });
    });
}

// Here the callback holds the page itself, which therefore lives at least until the answer has
// been applied. An error of the unlock manager's own domain shows nothing, because handleError
// returns early on it, and the flag is lowered in either case.
void KVSPasscodeSettingsListController::updateUnlockState()
{
    addActivityFlag(KVSActivityFlagCheckingUnlockState);
    auto self = std::static_pointer_cast<KVSPasscodeSettingsListController>(shared_from_this());
    WatchUnlockManager::shared().isUnlockEnabledWithDevice(
        DeviceMessagingService::defaultPairedDeviceIdentifier(), [self](bool enabled, std::optional<Error> error) {
            TaskQueues::main()->async([self, enabled, error] {
                self->m_devicesArePairedForUnlocking = enabled;
                if (error)
                    self->handleError(*error);
                self->removeActivityFlag(KVSActivityFlagCheckingUnlockState);
            });
        });
}

// The flag is read inside the queued task, so it reflects the setting at that moment, and the rows
// are reloaded each time because the lockout rows may have to come or go.
void KVSPasscodeSettingsListController::updateLockoutState()
{
    onMainWithPage([](KVSPasscodeSettingsListController& page) {
        page.m_pindleIsInLockout = PrefsDomainStore::forDomain(WatchPasscodeService::kLockoutDomain)
                                       ->boolForKey(WatchPasscodeService::kInLockoutKey);
        page.reloadSpecifiers();
    });
}

void KVSPasscodeSettingsListController::updateSimplePasscodeState()
{
    auto settings = WatchPrefsDomainAccessor::createForActiveWatch(kSystemSettingsDomain);
    (void)settings->synchronize();
    bool valid = false;
    bool simple = settings->boolForKey(kSimplePasscodeKey, &valid);
    // With no stored value the passcode type counts as simple, so a watch that has never stored it
    // shows the switch's wish as on.
    if (!valid)
        simple = true;
    // Reloads only for a real change. The page's own switch sets the field before storing, so a
    // notification caused by that store finds an equal value and rebuilds nothing.
    auto apply = [simple](KVSPasscodeSettingsListController& page) {
        if (simple == page.m_wantsSimplePasscode)
            return;
        page.m_wantsSimplePasscode = simple;
        page.reloadSpecifiers();
    };
    // At creation the page takes the value at once, so its first rows show it.
    if (!hasCachedSpecifiers() && TaskQueues::isMainThread()) {
        m_wantsSimplePasscode = simple;
        return;
    }
    onMainWithPage(apply);
}

void KVSPasscodeSettingsListController::remoteWatchStateDidChange(
    RemotePasscodeConnection&, bool hasPasscode, bool isLocked, bool isUnlockOnly)
{
    onMainWithPage([hasPasscode, isLocked, isUnlockOnly](KVSPasscodeSettingsListController& page) {
        // An unlocked watch can be neither waiting for the prompt nor locked out, so both are
        // ended before the reported state is compared.
        if (!isLocked) {
            page.dismissUnlockPrompt();
            page.m_pindleIsInLockout = false;
        }
        // Rows are rebuilt only if one of the three values differs, so a repeated report with the
        // same state leaves the list as it is.
        if (hasPasscode != page.m_pindleHasPasscodeSet || isLocked != page.m_pindleIsLocked
            || isUnlockOnly != page.m_pindleIsUnlockOnly) {
            page.m_pindleHasPasscodeSet = hasPasscode;
            page.m_pindleIsLocked = isLocked;
            page.m_pindleIsUnlockOnly = isUnlockOnly;
            page.reloadSpecifiers();
        }
        if (!isLocked && page.m_checkPindleUnlockedCompletionHandler) {
            // Moved out and cleared before the call, so each wait is ended once, and a handler set
            // during the call would not be wiped afterwards. A moved-from std::function has no
            // specified content, hence the explicit null.
            auto handler = std::move(page.m_checkPindleUnlockedCompletionHandler);
            page.m_checkPindleUnlockedCompletionHandler = nullptr;
            handler();
        }
    });
}

// Errors and prompts, on the main queue.

void KVSPasscodeSettingsListController::handleError(const Error& error)
{
    if (error.domain == RemotePasscodeConnection::kUnlockingErrorDomain) {
        if (error.code == RemotePasscodeConnection::kErrorBusy) {
            const char* title = nullptr;
            switch (m_pendingAction) {
            case KVSRemotePasscodeActionCreate:
                title = "BUSY_TITLE_PASSCODE_ENABLE";
                break;
            case KVSRemotePasscodeActionChange:
                title = "BUSY_TITLE_PASSCODE_CHANGE";
                break;
            case KVSRemotePasscodeActionRemove:
                title
                    = m_pindleIsUnlockOnly ? "BUSY_TITLE_PASSCODE_DISABLE_UNLOCK_ONLY" : "BUSY_TITLE_PASSCODE_DISABLE";
                break;
            case KVSRemotePasscodeActionEnableUnlock:
                title = "BUSY_TITLE_UNLOCK_ENABLE";
                break;
            default:
                // With no action that has a title, a busy answer is not shown.
                return;
            }
            auto alert = AlertController::create(text(title), text("BUSY_TEXT"), AlertControllerStyle::Alert);
            alert->addAction(AlertAction::create(text("BUSY_OK_BUTTON"), AlertActionStyle::Cancel));
            topmost(*this)->presentViewController(alert, true);
        } else if (error.code == RemotePasscodeConnection::kErrorWatchLocked) {
            promptForPindleUnlock();
        }
        return;
    }
    if (error.domain == WatchUnlockManager::kErrorDomain)
        return;
    std::weak_ptr<KVSPasscodeSettingsListController> weakSelf
        = std::static_pointer_cast<KVSPasscodeSettingsListController>(shared_from_this());
    // Presented on the topmost screen, because the page may already be covered by another alert or
    // by the instructions.
    topmost(*this)->presentViewController(CompanionPaneController::watchUnreachableAlert([weakSelf] {
        if (auto page = weakSelf.lock()) {
            if (auto navigation = page->navigationController())
                navigation->popViewControllerAnimated(true);
        }
    }),
        true);
}

void KVSPasscodeSettingsListController::promptForPindleUnlock()
{
    std::weak_ptr<KVSPasscodeSettingsListController> weakSelf
        = std::static_pointer_cast<KVSPasscodeSettingsListController>(shared_from_this());
    auto alert = AlertController::create(
        text("ALERT_NEED_UNLOCK_TITLE"), text("ALERT_NEED_UNLOCK_TEXT"), AlertControllerStyle::Alert);
    // The user's tap closes the page; the watch unlocking dismisses the prompt without it.
    alert->addAction(
        AlertAction::create(text("ALERT_NEED_UNLOCK_CANCEL"), AlertActionStyle::Cancel, [weakSelf](AlertAction&) {
            if (auto page = weakSelf.lock()) {
                if (auto navigation = page->navigationController())
                    navigation->popViewControllerAnimated(true);
            }
        }));
    // Kept so that dismissUnlockPrompt can take down this very alert when the watch reports itself
    // unlocked.
    m_awaitingUnlockAlertView = alert;
    topmost(*this)->presentViewController(alert, true);
}

// Asks the prompt for its own presenter, since topmost may have put it on a screen other than this
// page. If it has none, it is not on screen and nothing happens.
void KVSPasscodeSettingsListController::dismissUnlockPrompt()
{
    if (!m_awaitingUnlockAlertView)
        return;
    if (auto presenting = m_awaitingUnlockAlertView->presentingViewController())
        presenting->dismissViewController(true);
}

VYRA_BUNDLE_CLASSES(VYRA_BUNDLE_CLASS(KVSPasscodeSettingsListController));
