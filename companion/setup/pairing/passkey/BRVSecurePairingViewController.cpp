/*
 * Turns the watches found by the registry into a growing table and opens passkey entry for the
 * chosen row. Appearing starts discovery and a repeating timer; each tick appends unseen watches
 * to m_displayedDevices, which the row callbacks read. Disappearing or destruction stops both,
 * with m_discovering keeping the begin and end calls paired. Cancel goes from the bar button
 * through this controller to the flow around it.
 */
#include "companion/setup/pairing/passkey/BRVSecurePairingViewController.h"

#include "companion/app/BRVStyle.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "companion/setup/pairing/passkey/BRVPasskeyEntryViewController.h"
#include "companion/setup/pairing/passkey/BRVSecurePairingFlowViewController.h"
#include "companion/setup/pairing/passkey/BRVSecurePairingHeader.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/RunLoop.h"
#include "platform/runtime/RunLoopTimers.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/PairingSupportConstants.h"
#include "platform/watch/PairingSupportKit.h"

#include <set>

using namespace vyra;

namespace {

// Gives an empty name for a null device, which the polling then skips like a device that has no
// name yet.
std::string advertisedNameOf(const PairedWatchDevicePtr& device)
{
    return device ? device->valueForProperty(PairedWatchDevice::kAdvertisedName).string() : std::string();
}

}

std::shared_ptr<BRVSecurePairingViewController> BRVSecurePairingViewController::create(
    TableViewStyle style, std::shared_ptr<BRVSetupFlowHost> host)
{
    // build calls shared_from_this, which works only once a shared pointer owns the object, so it
    // can't run in the constructor.
    auto list = std::make_shared<BRVSecurePairingViewController>(style, std::move(host));
    list->build();
    return list;
}

BRVSecurePairingViewController::BRVSecurePairingViewController(
    TableViewStyle style, std::shared_ptr<BRVSetupFlowHost> host)
    : TableViewController(style)
    , m_host(std::move(host))
{
}

// Repeats the work of stopPolling for a list destroyed while still polling. That can happen
// because the timer's closure holds the list only weakly.
BRVSecurePairingViewController::~BRVSecurePairingViewController()
{
    if (m_tableUpdateTimer)
        m_tableUpdateTimer->invalidate();
    if (m_discovering)
        PairedWatchRegistry::sharedInstance()->endDiscovery();
    PAIRING_LOG_WARNING("########### Ended discovery (list torn down)");
}

void BRVSecurePairingViewController::build()
{
    m_headerView = std::make_shared<BRVSecurePairingHeader>(Rect {});
    std::weak_ptr<BRVSecurePairingViewController> weak
        = std::static_pointer_cast<BRVSecurePairingViewController>(shared_from_this());
    // The navigation item keeps this button, so a strong capture in the closure would let the
    // controller keep itself alive.
    auto cancel = std::make_shared<BarButtonItem>(
        BRVLocalizedString("CANCEL"), BarButtonItemStyle::Plain,
        [weak](BarButtonItem&) {
            if (auto self = weak.lock())
                self->controllerCancelled();
        },
        shared_from_this());
    navigationItem()->setRightBarButtonItem(cancel);
}

void BRVSecurePairingViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    auto table = tableView();
    table->registerCellFactory(kCellIdentifier, [](const std::string& identifier) {
        return std::make_shared<TableViewCell>(TableViewCellStyle::Default, identifier);
    });
    table->setSeparatorColor(CompanionPalette::separatorColor());
    table->setBackgroundColor(Color::clear());
    view()->setBackgroundColor(Color::clear());
    view()->setTintColor(BRVButtonTintColor());
}

void BRVSecurePairingViewController::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    PAIRING_LOG_WARNING("########### Beginning discovery of nearby watches");
    // A second appearance without a disappearance between must not begin discovery again, since
    // only one endDiscovery would follow.
    if (!m_discovering) {
        PairedWatchRegistry::sharedInstance()->beginDiscovery();
        m_discovering = true;
    }
    // A timer that is still set keeps running; a second one would poll twice as often and the
    // first could no longer be invalidated from here.
    if (m_tableUpdateTimer)
        return;
    std::weak_ptr<BRVSecurePairingViewController> weak
        = std::static_pointer_cast<BRVSecurePairingViewController>(shared_from_this());
    m_tableUpdateTimer = Timer::scheduled(kTableUpdateInterval, true,
        [weak](Timer&) {
            if (auto self = weak.lock())
                self->_reloadDataForUI();
        },
        TaskQueues::main(), { RunLoop::kCommonModes });
}

void BRVSecurePairingViewController::viewWillDisappear(bool animated)
{
    TableViewController::viewWillDisappear(animated);
    stopPolling("disappearance");
}

// Clears the timer and the flag as well as stopping the work, so the next viewWillAppear starts
// both afresh. The watches already listed are kept.
void BRVSecurePairingViewController::stopPolling(const char* reason)
{
    if (m_tableUpdateTimer)
        m_tableUpdateTimer->invalidate();
    m_tableUpdateTimer.reset();
    if (m_discovering)
        PairedWatchRegistry::sharedInstance()->endDiscovery();
    m_discovering = false;
    PAIRING_LOG_WARNING("########### Ended discovery (%s)", reason);
}

// Merges by advertised name and only ever appends, so the row numbers of listed watches stay
// valid. With A and B listed, a poll returning B, C, C adds C once. A name already listed keeps
// its first device object, even if the registry now returns another one for it.
void BRVSecurePairingViewController::_reloadDataForUI()
{
    auto fresh = PairedWatchRegistry::sharedInstance()->discoveredDevices();
    std::set<std::string> known;
    for (auto& device : m_displayedDevices)
        known.insert(advertisedNameOf(device));
    std::string freshNames;
    for (auto& device : fresh)
        freshNames += (freshNames.empty() ? "" : ", ") + advertisedNameOf(device);
    std::string knownNames;
    for (auto& name : known)
        knownNames += (knownNames.empty() ? "" : ", ") + name;
    PAIRING_LOG_WARNING("########### Get fresh list of devices from VR: (%s)", freshNames.c_str());
    PAIRING_LOG_WARNING("########### Known Devices: {(%s)}", knownNames.c_str());

    bool appended = false;
    for (auto& device : fresh) {
        auto name = advertisedNameOf(device);
        // A nameless device is not remembered, so a later poll can still add it once it has a
        // name.
        if (name.empty() || known.contains(name))
            continue;
        m_displayedDevices.push_back(device);
        // Catches a name that occurs twice within the same poll.
        known.insert(name);
        appended = true;
    }
    // Reloads only when a row was added, so an unchanged poll leaves the table alone. Devices
    // found before the view loads stay in the vector for the table to read later.
    if (appended && isViewLoaded())
        tableView()->reloadData();
}

// Does nothing when the list sits in some other navigation controller or in none.
void BRVSecurePairingViewController::controllerCancelled()
{
    if (auto flow = std::dynamic_pointer_cast<BRVSecurePairingFlowViewController>(navigationController()))
        flow->controllerCancelled();
}

// A device without a name entry in its advertising info still gets a title, with the second
// argument empty.
std::string BRVSecurePairingViewController::rowTitleForDevice(const PairedWatchDevicePtr& device)
{
    auto info = PairingSupportKit::advertisingInfoFromAdvertisedName(advertisedNameOf(device));
    auto found = info.find(PairingSupportConstants::kAdvertisingNameKey);
    std::string name = found != info.end() ? found->second.string() : std::string();
    return BRVLocalizedFormat("PINDLE_%@_%@", { BRVLocalizedString("HORVIK_ALL_STRING"), name });
}

// Reports one row even with no watches, so the table shows a blank placeholder. The cell and
// selection callbacks must therefore handle row 0 of an empty list.
long BRVSecurePairingViewController::tableViewNumberOfRowsInSection(TableView&, long)
{
    return std::max<long>(1, static_cast<long>(m_displayedDevices.size()));
}

std::shared_ptr<TableViewCell> BRVSecurePairingViewController::tableViewCellForRowAtIndexPath(
    TableView& table, const IndexPath& indexPath)
{
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell)
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kCellIdentifier);
    // The placeholder row must not index the empty vector; it gets no text and no disclosure
    // arrow.
    bool empty = m_displayedDevices.empty();
    cell->textLabel()->setText(
        empty ? std::string() : rowTitleForDevice(m_displayedDevices[static_cast<size_t>(indexPath.row)]));
    cell->setAccessoryType(empty ? TableViewCellAccessoryType::None : TableViewCellAccessoryType::DisclosureIndicator);
    cell->textLabel()->setTextColor(CompanionPalette::textColor());
    cell->setBackgroundColor(CompanionPalette::foregroundColor());
    cell->setTintColor(CompanionPalette::accessoryColor());
    auto selected = std::make_shared<View>(Rect {});
    selected->setBackgroundColor(CompanionPalette::cellHighlightColor());
    cell->setSelectedBackgroundView(selected);
    return cell;
}

std::shared_ptr<View> BRVSecurePairingViewController::tableViewViewForHeaderInSection(TableView&, long)
{
    return m_headerView;
}

double BRVSecurePairingViewController::tableViewHeightForHeaderInSection(TableView&, long)
{
    double width = isViewLoaded() ? view()->bounds().width() : 0;
    // The header measures itself from its own bounds, so it needs the table's width before
    // sizeThatFits. Before the view has loaded, that width is 0.
    m_headerView->setFrame({ 0, 0, width, m_headerView->frame().height() });
    Size size = m_headerView->sizeThatFits({ width, 0 });
    m_headerView->setFrame({ 0, 0, size.width, size.height });
    return size.height;
}

void BRVSecurePairingViewController::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    // Tapping the placeholder only clears its highlight. The range check also covers a row that
    // doesn't match the vector.
    if (m_displayedDevices.empty() || indexPath.row < 0
        || static_cast<size_t>(indexPath.row) >= m_displayedDevices.size())
        return;
    // Each choice makes a new entry page that replaces the stored one, so nothing typed for an
    // earlier watch carries over.
    m_passkeyEntryController
        = BRVPasskeyEntryViewController::create(m_displayedDevices[static_cast<size_t>(indexPath.row)], m_host);
    if (auto navigation = navigationController())
        navigation->pushViewController(m_passkeyEntryController, true);
}
