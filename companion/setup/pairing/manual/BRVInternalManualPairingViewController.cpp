/*
 * Turns two typed values into a magic code string and passes it on as if it had been scanned. The
 * page registers itself by class name, and create() builds the form with the page as its delegate.
 * Done and Cancel then come back through pressedDone and pressedCancel, which lock the weak
 * pairing delegate before they use it.
 */
#include "companion/setup/pairing/manual/BRVInternalManualPairingViewController.h"

#include "companion/app/BRVApplicationSetupFlowHost.h"
#include "platform/runtime/PairingLog.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/TextField.h"
#include "platform/watch/PairingSupportConstants.h"
#include "platform/watch/PairingSupportKit.h"
#include "platform/watch/SetupChannelController.h"

using namespace vyra;

namespace {

// The capture page makes the page by name.
const bool s_registered = [] {
    // The initialiser of s_registered does the registering, so no explicit call is needed. The
    // factory passes no host, so a page made by name gets the current application host.
    ClassRegistry::shared().registerClass("BRVInternalManualPairingViewController",
        [] { return std::static_pointer_cast<Object>(BRVInternalManualPairingViewController::create()); });
    return true;
}();

}

std::shared_ptr<BRVInternalManualPairingViewController> BRVInternalManualPairingViewController::create(
    std::shared_ptr<BRVSetupFlowHost> host)
{
    if (!host)
        host = BRVApplicationSetupFlowHost::current();
    auto page = std::make_shared<BRVInternalManualPairingViewController>(std::move(host));
    // build() calls shared_from_this(), which works only once a shared_ptr owns the page, so this
    // can't move into the constructor.
    page->build();
    return page;
}

BRVInternalManualPairingViewController::BRVInternalManualPairingViewController(std::shared_ptr<BRVSetupFlowHost> host)
    : m_host(std::move(host))
{
}

void BRVInternalManualPairingViewController::build()
{
    m_manualView = BRVManualFlowView::create(Rect {});
    tappedManualMode();
}

void BRVInternalManualPairingViewController::tappedManualMode()
{
    // The cast goes down to this class and then up to the delegate interface, since the two bases
    // aren't related to each other. The form keeps only a weak pointer, so the page owning the
    // form makes no cycle.
    m_manualView->setDelegate(std::static_pointer_cast<BRVManualFlowViewDelegate>(
        std::static_pointer_cast<BRVInternalManualPairingViewController>(shared_from_this())));
}

void BRVInternalManualPairingViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    m_manualView->setFrame(view()->bounds());
    view()->addSubview(m_manualView);
}

std::string BRVInternalManualPairingViewController::magicCodeFromTypedValues(
    const std::string& bluetoothDataText, const std::string& name)
{
    // Text that is not hex gives no key; the registry then refuses the pairing and says why.
    auto data = PairingSupportKit::dataFromHexString(bluetoothDataText).value_or(Data {});
    return PairingSupportKit::magicCodeFromBluetoothDataAndName(
        data, name, PairingSupportConstants::kPairingVersionNumber, 0, 0);
}

void BRVInternalManualPairingViewController::pressedDone(BRVManualFlowView& view)
{
    // Without a host or a bridge controller the transaction is skipped, and the pairing still goes
    // on.
    if (auto channel = m_host ? m_host->bridgeController() : nullptr)
        channel->beginSetupTransaction();
    auto code = magicCodeFromTypedValues(view.btDataTextField()->text(), view.deviceNameTextField()->text());
    // The code carries the watch's out-of-band key: the log names the watch, not the code.
    PAIRING_LOG_WARNING("########### Code for (%s)", view.deviceNameTextField()->text().c_str());
    auto delegate = pairingDelegate();
    if (!delegate) {
        PAIRING_LOG_ERROR("########### Manual pairing done without a pairing delegate");
        return;
    }
    // The code has to be set first, because the processing call takes no argument and relies on it
    // being there. The local shared_ptr keeps the delegate alive through all three calls.
    delegate->setManualPairingScannedCode(code);
    delegate->processScannedCodeForManualPairing();
    delegate->doneManualPairing();
}

void BRVInternalManualPairingViewController::pressedCancel(BRVManualFlowView&)
{
    if (auto delegate = pairingDelegate())
        delegate->cancelledManualPairing();
}
