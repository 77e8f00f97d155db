/*
 * Shows the paired watch with an unpair button and runs the unpairing. The button leads through
 * confirmUnpairing() to confirmedUnpair(), which locks the button, marks the app as resetting and
 * hands the device to the registry; the registry's completion then reaches unpairDidBegin() on the
 * main queue, which either undoes that state or moves on to the unpairing screen. Separately,
 * registry status events and the app's return to the foreground both end in
 * enableDisableUnpairButton(). Callbacks hold the pane weakly, so a late one does nothing once the
 * pane is gone.
 */
#include "companion/settings/BRVPairingController.h"

#include "companion/app/BRVPreferencesAppController.h"
#include "companion/settings/BRVPairingTableCell.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/store/HealthRecordStore.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CompanionPaneController.h"
#include "platform/ui/ConfirmationPresenter.h"

using namespace vyra;

namespace {

ClassRegistry::Registrar<BRVPairingController> s_registrar("BRVPairingController");

constexpr const char* kUnpairRowID = "unpair";

// Replaces the first "%@" only: "Unpair %@?" with "My Watch" finds the placeholder at index 7 and
// gives "Unpair My Watch?". A format without a placeholder is returned unchanged.
std::string fillFormat(std::string format, const std::string& text)
{
    if (auto at = format.find("%@"); at != std::string::npos)
        format.replace(at, 2, text);
    return format;
}

}

const MethodTable& BRVPairingController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("BRVPairingController", &ListController::classMethodTable());
        // The unpair button refers to this method by the same string, so the two must change
        // together.
        t.add("confirmUnpairing", &BRVPairingController::confirmUnpairing);
        return t;
    }();
    return table;
}

BRVPairingController::BRVPairingController()
    : m_veskRegistry(PairedWatchRegistry::sharedInstance())
{
    setBundleResourcePath(ResourceBundle::mainBundle()->bundlePath());
    // The first device of the registry is taken once and kept for the life of the pane. With an
    // empty list m_device stays null, and the places that show its name use an empty string.
    auto devices = m_veskRegistry->allDevices();
    if (!devices.empty())
        m_device = devices.front();
    // What the watch holds of the health data is pulled to the phone before it may be erased.
    HealthRecordStore::create()->forceWatchPullSync();
}

BRVPairingController::~BRVPairingController()
{
    // Either token is null if the pane was destroyed before its rows were first requested, since
    // startObserving() runs from specifiers().
    if (m_statusToken)
        m_statusToken->remove();
    if (m_resumeToken)
        m_resumeToken->remove();
}

// The registry posts its events on its own queue: the handlers run on the main queue, where the rows live.
void BRVPairingController::startObserving()
{
    // specifiers() may run many times; this check keeps it from registering a second pair of
    // observers. Both tokens are set in the same call, so testing one is enough.
    if (m_statusToken)
        return;
    // shared_from_this() needs an owning shared pointer, which does not exist yet in the
    // constructor; that is why observing starts with the first rows.
    std::weak_ptr<BRVPairingController> weakSelf = std::static_pointer_cast<BRVPairingController>(shared_from_this());
    m_statusToken = EventCenter::defaultCenter().observe(
        PairedWatchRegistry::kStatusDidChangeNotification,
        [weakSelf](const Notification& event) {
            if (auto self = weakSelf.lock())
                self->veskRegistryStatusChanged(&event);
        },
        nullptr, TaskQueues::main());
    m_resumeToken = EventCenter::defaultCenter().observe(
        kApplicationWillEnterForegroundNotification,
        [weakSelf](const Notification&) {
            if (auto self = weakSelf.lock())
                self->applicationResumed();
        },
        nullptr, TaskQueues::main());
}

std::string BRVPairingController::pairing(const std::string& key) const
{
    return localizedString(key, "Pairing");
}

SpecifierList BRVPairingController::specifiers()
{
    // Placed before the cache check, so observing and the title do not depend on whether rows have
    // been built.
    startObserving();
    setTitle(pairing("TITLE"));
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    auto self = std::dynamic_pointer_cast<MethodTarget>(shared_from_this());
    auto watchRow = Specifier::create(m_device ? m_device->valueForProperty(PairedWatchDevice::kName).toString() : "",
        self, {}, {}, {}, CellType::TitleValue);
    watchRow->setIdentifier("PairedPindle");
    // The cell reads this back with a cast to the exact pointer type, so the stored type and the
    // key must match what BRVPairingTableCell expects.
    watchRow->setAnyProperty(BRVPairingTableCell::kDeviceKey, m_device);
    watchRow->setCellClass("BRVPairingTableCell");
    watchRow->setProperty(SpecifierKey::kHeight, Value(50.0));
    auto unpair = Specifier::buttonSpecifier(pairing("UNPAIR"), self, "confirmUnpairing");
    unpair->setIdentifier(kUnpairRowID);
    unpair->setCellClass("BRVLeftAlignedDeleteButtonCell");
    // The same two conditions as in enableDisableUnpairButton(), which keeps the button up to date
    // after the rows exist; change both together.
    unpair->setEnabled(!m_veskRegistry->pairedDevices().empty() && m_veskRegistry->status() == kReadyStatus);
    return { Specifier::groupSpecifierWithIdentifier("PairingGroup", pairing("PINDLE_HEADER")), watchRow,
        Specifier::groupSpecifierWithIdentifier("UnpairGroup"), unpair };
}

void BRVPairingController::confirmUnpairing()
{
    Confirmation confirmation;
    std::string name = m_device ? m_device->valueForProperty(PairedWatchDevice::kName).toString() : "";
    confirmation.title = fillFormat(pairing("UNPAIR_CONFIRMATION_TITLE"), name);
    confirmation.prompt = pairing("UNPAIR_CONFIRMATION_DESCRIPTION");
    confirmation.okTitle = pairing("UNPAIR_CONFIRMATION_BUTTON");
    confirmation.cancelTitle = pairing("CANCEL");
    confirmation.destructive = true;
    // Held weakly so that an open confirmation does not keep the pane alive; if the pane is gone
    // when the user confirms, nothing is unpaired.
    std::weak_ptr<BRVPairingController> weakSelf = std::static_pointer_cast<BRVPairingController>(shared_from_this());
    ConfirmationPresenter::present(
        *this, confirmation, confirmation.title,
        [weakSelf] {
            if (auto self = weakSelf.lock())
                self->confirmedUnpair();
        },
        [] {});
}

void BRVPairingController::confirmedUnpair()
{
    auto app = BRVPreferencesAppController::shared();
    // The unpairing pages are portrait only.
    if (app)
        app->setStatusBarOrientation(InterfaceOrientation::Portrait);
    if (app)
        app->setIsResetting(true);
    // Disabled before the request goes out, so a second tap cannot start another unpairing while
    // the first is running.
    if (auto row = specifierForID(kUnpairRowID)) {
        row->setEnabled(false);
        reloadSpecifier(row);
    }
    PAIRING_LOG_WARNING("########### Unpairing from device: %s", m_device ? m_device->pairingID().c_str() : "(none)");
    std::weak_ptr<BRVPairingController> weakSelf = std::static_pointer_cast<BRVPairingController>(shared_from_this());
    // The completion captures the registry strongly, so it can log the status even after the pane
    // has been destroyed.
    auto registry = m_veskRegistry;
    m_veskRegistry->unpairDeviceShouldObliterate(m_device, true, [weakSelf, registry](std::optional<Error> error) {
        PAIRING_LOG_WARNING("########### %d %s - VR Status: %lu", 195, "unpairDeviceShouldObliterate",
            static_cast<unsigned long>(registry->status()));
        if (error)
            PAIRING_LOG_ERROR("########### Unpair failed with error: %s", error->description().c_str());
        else
            PAIRING_LOG_WARNING("########### Unpair succeeded!");
        // The alert, the rows and the app's screens belong to the main queue, so the result is
        // passed there along with a copy of the error.
        TaskQueues::main()->async([weakSelf, error] {
            if (auto self = weakSelf.lock())
                self->unpairDidBegin(error);
        });
    });
}

void BRVPairingController::unpairDidBegin(const std::optional<Error>& error)
{
    auto app = BRVPreferencesAppController::shared();
    if (error) {
        // The watch stays paired: keep its badge, leave the reset and let the user try again when the registry
        // allows it.
        if (app)
            app->setIsResetting(false);
        CompanionPaneController::presentWatchUnreachableAlert(*this);
        // confirmedUnpair() switched the button off. Its state is worked out again from the
        // current status rather than simply switched on, so it stays off if the registry is not
        // ready.
        enableDisableUnpairButton(m_veskRegistry->status());
        return;
    }
    if (!app)
        return;
    app->clearBridgeSettingsTabBarItemBadge();
    app->presentUnpairingControllerAnimated(true);
}

void BRVPairingController::veskRegistryStatusChanged(const Notification* event)
{
    // The registry's current status is the default; a status carried by the event replaces it, so
    // the handler acts on the value that was announced.
    uint32_t status = m_veskRegistry->status();
    if (event) {
        if (auto it = event->userInfo.find(PairedWatchRegistry::kStatusKey); it != event->userInfo.end())
            status = static_cast<uint32_t>(it->second.toInteger());
    }
    PAIRING_LOG_WARNING("########### VR Status Changed to %d", static_cast<int>(status));
    // A status of 0 leaves the button as it is. With a watch paired, 2 (kReadyStatus) enables it
    // and any other non-zero value disables it.
    if (status != 0)
        enableDisableUnpairButton(status);
}

void BRVPairingController::applicationResumed()
{
    // Status may have changed while the app was in the background, so it is read afresh; the null
    // event selects that path.
    veskRegistryStatusChanged(nullptr);
}

void BRVPairingController::enableDisableUnpairButton(uint32_t status)
{
    // A status event can arrive when no such row is there to update; the next build of the rows
    // works out the state itself.
    auto row = specifierForID(kUnpairRowID);
    if (!row)
        return;
    row->setEnabled(!m_veskRegistry->pairedDevices().empty() && status == kReadyStatus);
    reloadSpecifier(row, true);
}
