/*
 * Takes a request to download or install the tracked update through a passcode check and then the
 * licence text, and only then tells the manager and changes the pane's state. Both requests share
 * that gate and differ in the action they hand to it. The gate is asynchronous: the next step
 * waits in m_devicePasscodeCompletion while the PIN sheet is up and in m_termsAcceptanceAction
 * while the licence is up. A refusal, or a sheet that cannot be shown, ends the request and gives
 * the install row back. An install whose update carries a denial never enters the gate.
 */
#include "companion/setup/update/BRVSoftwareUpdateController.h"

#include "companion/setup/update/BRVSoftwareUpdateControllerInternal.h"
#include "companion/setup/update/BRVSoftwareUpdateTitleCell.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/system/PasscodeKeyBag.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/CompanionPaneController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SoftwareUpdateTableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/WebView.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/WatchUnlockManager.h"

using namespace vyra;
using namespace BRVSoftwareUpdateControllerInternal;

namespace {

constexpr int64_t kPINModeCheckExisting = PinEntryController::kCheckPIN;

}

// MARK: - Download and install

void BRVSoftwareUpdateController::downloadAndInstall()
{
    if (!m_update)
        return;
    // The action can run long after this call returns, once the unlock answer and both sheets are
    // done, so it holds the pane weakly and does nothing if the pane is gone by then.
    auto weak = weakSelf();
    presentTermsIfNecessaryWithAcceptanceAction([weak] {
        if (auto self = weak.lock())
            self->downloadTermsAccepted();
    });
}

// Skips the passcode and terms gate and leaves the pane's state as it is; the row just spins,
// disabled, while the manager takes the download up again.
void BRVSoftwareUpdateController::resumeDownload()
{
    if (!m_update || !m_kvdManager)
        return;
    PAIRING_LOG_WARNING("%s - Resuming the download of (%s)", __func__, describe(m_update).c_str());
    setInstallRow(false, true);
    m_kvdManager->resumeDownload(*m_update);
}

void BRVSoftwareUpdateController::install()
{
    if (!m_update)
        return;
    // Three outcomes: no denial goes through the gate to _reallyInstall, a denial of either known
    // form goes to the alert with its reason bits, and any other denial is only logged.
    const auto& denial = m_update->denialReasons;
    if (!denial) {
        auto weak = weakSelf();
        presentTermsIfNecessaryWithAcceptanceAction([weak] {
            if (auto self = weak.lock())
                self->_reallyInstall();
        });
        return;
    }
    if (isServiceError(*denial, WatchUpdateManager::kErrorInstallationDenied)) {
        auto it = denial->details.find(WatchUpdateManager::kDenialReasonsKey);
        // A denial without the reasons entry counts as 0, meaning no reason bit is set. Outside
        // the two waiting states 0 shows no alert.
        auto bits = it == denial->details.end() ? 0 : it->second.toInteger();
        presentAlertForPomrayDenialCondition(static_cast<uint64_t>(bits));
        return;
    }
    // In this domain the error code itself is the set of reason bits, so there is no details entry
    // to look up.
    if (denial->domain == WatchUpdateManager::kAdmissionControlDenialDomain) {
        presentAlertForPomrayDenialCondition(static_cast<uint64_t>(static_cast<int64_t>(denial->code)));
        return;
    }
    PAIRING_LOG_WARNING("%s - Not installing: (%s)", __func__, denial->description().c_str());
}

void BRVSoftwareUpdateController::downloadTermsAccepted()
{
    PAIRING_LOG_WARNING("%s - Starting the download of (%s)", __func__, describe(m_update).c_str());
    // Checked again although downloadAndInstall did so, because the update may have been dropped
    // while the prompts were up.
    if (!m_update || !m_kvdManager)
        return;
    m_kvdManager->userDidAcceptTermsAndConditionsForUpdate(*m_update);
    m_kvdManager->startDownload(*m_update);
    // The bar is set to zero before the state changes, so the downloading rows don't start out
    // with the progress of an earlier download.
    m_titleCell->setProgress(0);
    transitionToState(WatchUpdateManager::kStateDownloading);
}

// The last step of install(), run after the gate. Acceptance is reported to the manager before the
// install request, also when the update had no licence text to show.
void BRVSoftwareUpdateController::_reallyInstall()
{
    PAIRING_LOG_WARNING("%s - Installing (%s)", __func__, describe(m_update).c_str());
    if (!m_update || !m_kvdManager)
        return;
    m_kvdManager->userDidAcceptTermsAndConditionsForUpdate(*m_update);
    m_kvdManager->installUpdate(*m_update);
    transitionToState(WatchUpdateManager::kStateInstalling);
}

// Runs the action at once if the terms were already accepted or there is no licence, otherwise
// keeps it for _termsAgree. The row is disabled and spinning from the first moment, which keeps a
// second press from starting a parallel request while the unlock state is looked up.
void BRVSoftwareUpdateController::presentTermsIfNecessaryWithAcceptanceAction(std::function<void()> action)
{
    setInstallRow(false, true);
    auto weak = weakSelf();
    presentPasscodePromptIfNecessaryWithHandler([weak, action](bool passed) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!passed) {
            self->setInstallRow(true, false);
            return;
        }
        // The conditional yields a temporary that this reference keeps alive to the end of the
        // closure, so the text stays valid even if m_update changes meanwhile. With no update it
        // is empty and the action runs, which then finds no update and returns.
        const auto& license = self->m_update ? self->m_update->documentation.licenseAgreement : Data {};
        if ((self->m_update && self->m_update->userDidAcceptTermsAndConditions) || license.empty()) {
            self->setInstallRow(false, false);
            action();
            return;
        }
        // Stored before the sheet goes up, since the Agree button finds its action only through
        // this member.
        self->m_termsAcceptanceAction = action;

        auto terms = std::make_shared<ViewController>();
        terms->setTitle(self->localized("TERMS_AND_CONDITIONS"));
        auto text = std::make_shared<TextView>();
        text->setText(WebView::plainTextFromHTML(std::string(license.begin(), license.end())));
        text->setFont(Font::systemFont(13));
        text->setAutoresizingMask(AutoresizingMask::kFlexibleWidth | AutoresizingMask::kFlexibleHeight);
        text->setEditable(false);
        text->setTextColor(CompanionPalette::textColor());
        text->setTintColor(CompanionPalette::tintColor());
        text->setBackgroundColor(CompanionPalette::backgroundColor());
        terms->setView(text);
        // The licence starts below the bar rather than under it.
        terms->setEdgesForExtendedLayout(RectEdge::kNone);
        auto navigation = NavigationController::createWithRootViewController(terms);
        CompanionPalette::styleNavigationBar(*navigation->navigationBar());
        // The buttons belong to a sheet the pane presents, so they capture the pane weakly to
        // avoid a retain cycle.
        auto disagree = std::make_shared<BarButtonItem>(
            self->localized("DISAGREE"), BarButtonItemStyle::Plain, [weak](BarButtonItem&) {
                if (auto self = weak.lock())
                    self->_termsDisagree();
            });
        auto agree = std::make_shared<BarButtonItem>(
            self->localized("AGREE"), BarButtonItemStyle::Done, [weak](BarButtonItem&) {
                if (auto self = weak.lock())
                    self->_termsAgree();
            });
        auto space = std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace);
        for (auto& item : { disagree, agree })
            item->setTintColor(CompanionPalette::tintColor());
        // The flexible space takes the spare width and pushes the two buttons to opposite ends of
        // the toolbar.
        terms->setToolbarItems({ disagree, space, agree });
        navigation->setToolbarHidden(false);
        navigation->toolbar()->setBarStyle(BarStyle::Black);
        navigation->toolbar()->setTranslucent(true);
        navigation->toolbar()->setTintColor(CompanionPalette::tintColor());
        navigation->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
        if (!self->presentViewControllerAnimatedCompletion(navigation, true)) {
            // Not shown: nothing will ever agree or disagree, so the row comes back now.
            self->m_termsAcceptanceAction = nullptr;
            self->resetInstallButtonEnabledStateAndReloadSpecifier(true);
            self->displayInstallButtonSpinnerReloadSpecifier(false, true);
        }
    });
}

void BRVSoftwareUpdateController::_termsAgree()
{
    dismissViewController(true);
    // Moved to a local and the member cleared before the call, so anything the action stores there
    // is not wiped afterwards and a second tap on Agree finds nothing to run.
    auto action = std::move(m_termsAcceptanceAction);
    m_termsAcceptanceAction = nullptr;
    if (action)
        action();
}

// Drops the waiting action without touching the pane's state, so the next press goes through the
// whole gate again.
void BRVSoftwareUpdateController::_termsDisagree()
{
    m_termsAcceptanceAction = nullptr;
    resetInstallButtonEnabledStateAndReloadSpecifier(true);
    displayInstallButtonSpinnerReloadSpecifier(false, true);
    dismissViewController(true);
}

// Answers true directly, before returning, when the phone has no passcode; otherwise the answer
// comes later on the main queue. If the pane is gone by then the handler is not called at all.
void BRVSoftwareUpdateController::presentPasscodePromptIfNecessaryWithHandler(std::function<void(bool)> handler)
{
    if (!PasscodeKeyBag::shared().isPasscodeSet()) {
        handler(true);
        return;
    }
    PAIRING_LOG_WARNING("%s - Checking auto-unlock", __func__);
    auto paired = PairedWatchRegistry::sharedInstance()->pairedDevices();
    // Asks about the first paired watch only; with none paired the identifier is empty.
    std::string identifier = paired.empty() ? std::string() : paired.front()->pairingID();
    auto weak = weakSelf();
    WatchUnlockManager::shared().unlockStateForDevice(
        identifier, [weak, handler](bool unlockWithPhone, bool watchHasPasscode, std::optional<Error> error) {
            TaskQueues::main()->async([weak, handler, unlockWithPhone, watchHasPasscode, error] {
                auto self = weak.lock();
                if (!self)
                    return;
                if (error) {
                    PAIRING_LOG_WARNING(
                        "presentPasscodePromptIfNecessaryWithHandler - error: (%s)", error->description().c_str());
                    // The refusal is handed to the alert to report; if the alert cannot be shown
                    // it is reported here, as otherwise the row would keep spinning.
                    auto alert = CompanionPaneController::watchUnreachableAlert([handler] { handler(false); });
                    if (!self->presentViewControllerAnimatedCompletion(alert, true))
                        handler(false);
                    return;
                }
                PAIRING_LOG_WARNING("presentPasscodePromptIfNecessaryWithHandler - unlock with phone: %d, watch "
                                    "passcode: %d",
                    unlockWithPhone ? 1 : 0, watchHasPasscode ? 1 : 0);
                // The phone's passcode is skipped only when the watch has a passcode of its own
                // and does not unlock with the phone. A watch with no passcode, or one the phone
                // unlocks, needs the prompt.
                if (unlockWithPhone || !watchHasPasscode)
                    self->presentPasscodePromptWithCompletionHandler(handler);
                else
                    handler(true);
            });
        });
}

void BRVSoftwareUpdateController::presentPasscodePromptWithCompletionHandler(std::function<void(bool)> handler)
{
    m_didEnterDevicePasscode = false;
    auto weak = weakSelf();
    // Wraps the handler so that a refusal enables the install row before the caller hears of it.
    m_devicePasscodeCompletion = [weak, handler](bool passed) {
        if (!passed) {
            if (auto self = weak.lock())
                self->resetInstallButtonEnabledStateAndReloadSpecifier(true);
        }
        handler(passed);
    };
    // The sheet is built from the install row's specifier, so its controller class, pane class and
    // mode must be set before createPINSheet.
    m_installButtonSpecifier->setStringProperty(
        PinEntryController::kCustomControllerClassKey, "BRVSoftwareUpdatePINController");
    m_installButtonSpecifier->setEditPaneClass(PinEntryController::kPaneClassName);
    m_installButtonSpecifier->setProperty(PinEntryController::kModeKey, kPINModeCheckExisting);
    auto sheet = PinEntryController::createPINSheet(*this, m_installButtonSpecifier);
    if (!presentViewControllerAnimatedCompletion(sheet, true)) {
        // Not shown: the sheet never reports, so the refusal is reported here.
        auto completion = std::move(m_devicePasscodeCompletion);
        m_devicePasscodeCompletion = nullptr;
        if (completion)
            completion(false);
        return;
    }
    CompanionPalette::styleNavigationBar(*sheet->navigationBar());
}

// Only notes that a PIN was accepted; the PIN itself is not kept. The result is delivered when the
// sheet is dismissed.
void BRVSoftwareUpdateController::didAcceptEnteredPIN(const std::string&)
{
    m_didEnterDevicePasscode = true;
}

// The one place where a shown sheet reports. After an accepted PIN the flag is true and the
// completion gets true; a sheet dismissed without one leaves it false, which counts as a refusal.
void BRVSoftwareUpdateController::pinEntryControllerDidDismiss(PinEntryController&)
{
    // Completion and flag are both taken and reset before the call, so a prompt started from
    // inside the completion begins with clean state.
    auto completion = std::move(m_devicePasscodeCompletion);
    m_devicePasscodeCompletion = nullptr;
    bool passed = m_didEnterDevicePasscode;
    m_didEnterDevicePasscode = false;
    if (completion)
        completion(passed);
}

void BRVSoftwareUpdateController::presentAlertForPomrayDenialCondition(uint64_t reasons)
{
    // In either waiting state the alert appears whatever the bits are, even 0. In other states it
    // needs the battery bit, and without it the call does nothing.
    bool waiting = m_kvdState == WatchUpdateManager::kStateWaitingToInstall
        || m_kvdState == WatchUpdateManager::kStateDownloadedWaitingForAdmission;
    if (!waiting && !(reasons & WatchUpdateManager::kDenialReasonBatteryLow))
        return;
    auto alert = AlertController::create(
        localized("INSTALLATION_PAUSED"), localized("INSTALLATION_PAUSED_BATTERY"), AlertControllerStyle::Alert);
    alert->addAction(AlertAction::create(localized("OK"), AlertActionStyle::Default));
    presentViewControllerAnimatedCompletion(alert, true);
}
